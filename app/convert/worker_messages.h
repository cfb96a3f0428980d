#pragma once

#include <cstdint>
#include <string>

#include "app/convert/convert_report.h"
#include "util/result.h"

// The conversation between `zarnok convert` and its workers, one JSON object a line, paths
// carried exactly (PathStyle::Exact):
//   program -> worker  {"job": {"input", "output"}}
//   worker -> program  {"texture": FILE}                      may a texture be decoded here?
//   program -> worker  {"texture": FILE, "png", "decode": true}          yes: decode, write png
//                      {"texture": FILE, "png", "decode": false, outcome} no: it is done
//   worker -> program  {"textureDone": FILE, outcome}          after decoding and writing png
//   worker -> program  {"result": FileResult}                  the job is done
//   worker -> program  {"warning": MESSAGE}                    something to tell the user once
//   worker -> program  {"fatal": MESSAGE}                      the worker cannot work at all
namespace zarnok::convert {

// What decoding a texture gave, for the workers that use it without decoding it.
struct TextureOutcome {
    bool decoded = false;
    std::string reason;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool transparent = false;
};

struct JobRequest {
    std::string input;
    std::string output;
    std::string thumbnail;  // where its picture goes; empty for none
};

struct TextureAnswer {
    std::string file;
    std::string png;  // where the shared PNG is, or is to be written
    bool decode = false;
    TextureOutcome outcome;  // when not to decode
};

struct WorkerMessage {
    enum class Kind { Job, TextureQuery, TextureAnswer, TextureDone, Result, Warning, Fatal };
    Kind kind = Kind::Fatal;
    JobRequest job;
    std::string texture;     // TextureQuery, TextureDone
    TextureAnswer answer;    // TextureAnswer
    TextureOutcome outcome;  // TextureDone
    FileResult result;       // Result
    std::string text;        // Warning, Fatal
};

std::string JobMessage(const JobRequest& job);
std::string TextureQueryMessage(const std::string& file);
std::string TextureAnswerMessage(const TextureAnswer& answer);
std::string TextureDoneMessage(const std::string& file, const TextureOutcome& outcome);
std::string ResultMessage(const FileResult& result);
std::string WarningMessage(const std::string& message);
std::string FatalMessage(const std::string& message);

util::Result<WorkerMessage> ParseWorkerMessage(const std::string& line);

}  // namespace zarnok::convert
