/*
 * Turns each message of the program–worker conversation into a single-line JSON object, and parses
 * such a line back into a WorkerMessage. Paths are encoded and decoded with the same Exact style
 * on both sides. Writers build objects with util::JsonWriter, while the parser uses nlohmann::json
 * and tells kinds apart by which key is present, checked in a fixed order. Any JSON error in a
 * line comes back as an Invalid error rather than an exception.
 */
#include "app/convert/worker_messages.h"

#include <nlohmann/json.hpp>

#include "util/json_writer.h"

namespace zarnok::convert {
namespace {

using nlohmann::json;

std::string Exact(const std::string& path) {
    return EncodePath(path, PathStyle::Exact);
}

std::string FromExact(const json& value) {
    return DecodePath(value.get<std::string>(), PathStyle::Exact);
}

// The outcome's fields go into the enclosing object, not a nested one, so OutcomeFrom reads them
// from the message's top level.
void WriteOutcome(util::JsonWriter& out, const TextureOutcome& outcome) {
    out.Key("decoded").Bool(outcome.decoded);
    out.Key("reason").String(outcome.reason);
    out.Key("width").UInt(outcome.width);
    out.Key("height").UInt(outcome.height);
    out.Key("transparent").Bool(outcome.transparent);
}

// Each at() throws a json exception on a missing field, and get() throws one on a wrong type;
// ParseWorkerMessage turns either into an Invalid error.
TextureOutcome OutcomeFrom(const json& j) {
    TextureOutcome outcome;
    outcome.decoded = j.at("decoded").get<bool>();
    outcome.reason = j.at("reason").get<std::string>();
    outcome.width = j.at("width").get<std::uint32_t>();
    outcome.height = j.at("height").get<std::uint32_t>();
    outcome.transparent = j.at("transparent").get<bool>();
    return outcome;
}

}  // namespace

// The thumbnail key is always written, even when the path is empty, because the parser reads it
// with at() and would otherwise fail.
std::string JobMessage(const JobRequest& job) {
    util::JsonWriter out;
    out.BeginObject().Key("job").BeginObject();
    out.Key("input").String(Exact(job.input));
    out.Key("output").String(Exact(job.output));
    out.Key("thumbnail").String(Exact(job.thumbnail));
    out.EndObject().EndObject();
    return out.Take();
}

std::string TextureQueryMessage(const std::string& file) {
    util::JsonWriter out;
    out.BeginObject().Key("texture").String(Exact(file)).EndObject();
    return out.Take();
}

std::string TextureAnswerMessage(const TextureAnswer& answer) {
    util::JsonWriter out;
    out.BeginObject();
    out.Key("texture").String(Exact(answer.file));
    out.Key("png").String(Exact(answer.png));
    out.Key("decode").Bool(answer.decode);
    // An outcome goes only with a refusal. With decode true, the worker writes the PNG itself and
    // reports its outcome later in a TextureDone message.
    if (!answer.decode)
        WriteOutcome(out, answer.outcome);
    out.EndObject();
    return out.Take();
}

std::string TextureDoneMessage(const std::string& file, const TextureOutcome& outcome) {
    util::JsonWriter out;
    out.BeginObject();
    out.Key("textureDone").String(Exact(file));
    WriteOutcome(out, outcome);
    out.EndObject();
    return out.Take();
}

std::string ResultMessage(const FileResult& result) {
    util::JsonWriter out;
    out.BeginObject().Key("result");
    WriteFileResult(out, result, PathStyle::Exact);
    out.EndObject();
    return out.Take();
}

std::string WarningMessage(const std::string& message) {
    util::JsonWriter out;
    out.BeginObject().Key("warning").String(message).EndObject();
    return out.Take();
}

std::string FatalMessage(const std::string& message) {
    util::JsonWriter out;
    out.BeginObject().Key("fatal").String(message).EndObject();
    return out.Take();
}

util::Result<WorkerMessage> ParseWorkerMessage(const std::string& line) {
    try {
        const json j = json::parse(line);
        WorkerMessage message;
        // The first key found in this order decides the kind, so a line carrying both "job" and
        // "result" is read as a job.
        if (const auto job = j.find("job"); job != j.end()) {
            message.kind = WorkerMessage::Kind::Job;
            message.job = {FromExact(job->at("input")), FromExact(job->at("output")),
                           FromExact(job->at("thumbnail"))};
        } else if (const auto done = j.find("textureDone"); done != j.end()) {
            message.kind = WorkerMessage::Kind::TextureDone;
            message.texture = FromExact(*done);
            message.outcome = OutcomeFrom(j);
        } else if (const auto texture = j.find("texture"); texture != j.end()) {
            // A query and an answer both carry "texture"; only the answer has "decode", whatever
            // its value, so its presence alone picks TextureAnswer.
            if (j.contains("decode")) {
                message.kind = WorkerMessage::Kind::TextureAnswer;
                message.answer.file = FromExact(*texture);
                message.answer.png = FromExact(j.at("png"));
                message.answer.decode = j.at("decode").get<bool>();
                if (!message.answer.decode)
                    message.answer.outcome = OutcomeFrom(j);
            } else {
                message.kind = WorkerMessage::Kind::TextureQuery;
                message.texture = FromExact(*texture);
            }
        } else if (const auto result = j.find("result"); result != j.end()) {
            message.kind = WorkerMessage::Kind::Result;
            // The result object is dumped back to text so that ParseFileResult, the report's own
            // reader, parses it; its error is passed back unchanged.
            util::Result<FileResult> parsed = ParseFileResult(result->dump(), PathStyle::Exact);
            if (!parsed)
                return parsed.GetError();
            message.result = std::move(parsed).Value();
        } else if (const auto warning = j.find("warning"); warning != j.end()) {
            message.kind = WorkerMessage::Kind::Warning;
            message.text = warning->get<std::string>();
        } else if (const auto fatal = j.find("fatal"); fatal != j.end()) {
            message.kind = WorkerMessage::Kind::Fatal;
            message.text = fatal->get<std::string>();
        } else {
            // An object with none of the known keys, such as {"x":1}, is refused, and the whole
            // line is quoted in the error.
            return util::Fail(util::ErrorKind::Invalid, "a message of no known kind: " + line);
        }
        return message;
    } catch (const json::exception& error) {
        return util::Fail(util::ErrorKind::Invalid,
                          std::string("a damaged message: ") + error.what());
    }
}

}  // namespace zarnok::convert
