#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/import_settings.h"
#include "util/json_writer.h"
#include "util/result.h"

namespace zarnok::convert {

// The report's format; readers check it before trusting anything else in the file. The schema
// is app/convert/convert_report.schema.json.
inline constexpr const char* kReportFormat = "zarnok-convert-report";
inline constexpr int kReportVersion = 2;

// How paths are written. Text, for the report: a path that is valid UTF-8 and does not begin
// with '%' as it is; any other path as '%' and then the path with '%' and each byte that is not
// part of valid UTF-8 written %XX, so that the raw bytes of every name come back. Exact, for
// the pipe between the program and its workers: '%' and bytes past ASCII percent-encoded.
enum class PathStyle { Text, Exact };

std::string EncodePath(const std::string& path, PathStyle style);
std::string DecodePath(const std::string& text, PathStyle style);

// A file the import read, or tried to, and what became of it ("read", "missing", ...).
struct FileRead {
    std::string path;
    std::string outcome;
};

// A texture a model's materials asked for.
struct TextureUse {
    std::string file;  // the path it resolved to
    bool found = false;
    bool decoded = false;
    std::string reason;  // why not found or not decoded; empty otherwise
    std::string png;     // the shared PNG it became, when the run shares them
};

// A file as it was when a conversion used it: a later run compares it with the file as it is.
struct FileStamp {
    std::string path;
    bool exists = false;
    std::int64_t modified = 0;  // nanoseconds since 1970
    std::uint64_t size = 0;

    static FileStamp Of(const std::string& path);
    bool operator==(const FileStamp&) const = default;
};

inline constexpr const char* kConverted = "converted";
inline constexpr const char* kUpToDate = "up-to-date";
inline constexpr const char* kFailed = "failed";

// What became of one input file.
struct FileResult {
    std::string input;
    std::string relative;              // below its INPUT directory, '/' separated
    std::vector<std::string> outputs;  // the main output first
    std::string status;                // kConverted, kUpToDate or kFailed
    std::string cause;                 // why it failed; empty otherwise
    std::string partly;        // why a file converted without some of its meshes; empty otherwise
    std::string renamedFrom;   // the output another input took
    std::int64_t objects = 0;  // the import summary's two numbers
    std::int64_t polygons = 0;
    std::vector<FileRead> filesRead;
    std::vector<std::string> meshFilesMissing;  // referenced mesh files that could not be opened
    std::vector<TextureUse> textures;
    // Every file whose change makes the outputs out of date: the input, the files the import
    // read or looked for, and the textures, found or not (one that appears is a change too).
    std::vector<FileStamp> dependencies;
    std::string thumbnail;         // its picture, when the run draws them (also among the outputs)
    std::string thumbnailProblem;  // why it has none although the run draws them
    double seconds = 0;
};

void WriteFileResult(util::JsonWriter& json, const FileResult& result, PathStyle style);
util::Result<FileResult> ParseFileResult(const std::string& text, PathStyle style);

// The options that decide what a conversion writes: a later run with other values converts
// everything again.
struct ReportOptions {
    std::string format;
    core::ImportSettings import;  // its plug-in folder made absolute
    // What made the outputs: the program's executable and each library of the plug-in folder,
    // as they were (the program has no version number of its own; a rebuilt one has another
    // stamp).
    FileStamp program;
    std::vector<FileStamp> plugins;
    bool compress = false;  // .glb meshes packed (--compress)

    bool operator==(const ReportOptions&) const = default;
};

// The stamps of the plug-in libraries in `directory`, in name order.
std::vector<FileStamp> PluginStamps(const std::string& directory);

struct ConvertReport {
    ReportOptions options;
    std::vector<FileResult> files;
    std::size_t texturesMissing = 0;   // distinct texture files missing or not decodable
    std::size_t meshFilesMissing = 0;  // distinct referenced mesh files that could not be opened
    double seconds = 0;
    bool interrupted = false;
};

std::string ReportToJson(const ConvertReport& report);

// The largest report read by default, and how much larger it may be for each file of a run.
inline constexpr std::uint64_t kReportSizeLimit = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kReportBytesPerFile = std::uint64_t{16} << 10;

// A report written by an earlier run into `outDir`. An error (NotFound when there is none,
// otherwise a one-line reason) when it is not a regular file (a FIFO or device in its place is
// not opened for reading, so it cannot hang or grow), is larger than `sizeLimit`, is damaged,
// of another format or version, or needs more memory than there is.
//
// What it returns can be trusted as far as this goes: every entry follows the schema's rules
// (a known status, no cause unless failed, counts and times not negative, at least one output),
// and every path the run writes (outputs, thumbnail, texture PNGs) is absolute and, once
// lexically normal (as it is returned), lies strictly below `outDir`, a texture's PNG strictly
// below `outDir`/textures. An entry that breaks any of these is left out, as if absent, so its
// file converts again. Paths are not checked against links inside `outDir`.
util::Result<ConvertReport> ReadReport(const std::string& path, const std::filesystem::path& outDir,
                                       std::uint64_t sizeLimit = kReportSizeLimit);
// The same for a report's text already read.
util::Result<ConvertReport> ReportFromText(std::string_view text,
                                           const std::filesystem::path& outDir);

// One line of a journal (convert_journal.h): the first holds the report's format, version and
// options, each other one entry, as the report writes them. Read back under the report's own
// rules; nothing for a line that breaks them.
std::string OptionsLine(const ReportOptions& options);
std::string EntryLine(const FileResult& file);
std::optional<ReportOptions> OptionsFromLine(std::string_view line);
std::optional<FileResult> EntryFromLine(std::string_view line, const std::filesystem::path& outDir);

}  // namespace zarnok::convert
