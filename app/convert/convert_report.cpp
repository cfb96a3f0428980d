/*
 * Reads and writes the convert report as JSON: WriteOptions and WriteFileResult emit options and
 * entries through util::JsonWriter, and OptionsFrom and FileResultFrom read them back through
 * nlohmann::json under the same keys. Paths pass through EncodePath and DecodePath so that bytes
 * which are not valid UTF-8 survive inside a JSON string. ReportToJson builds a whole report with
 * totals. ReadReport checks the file's kind and size before ReportFromText parses it, keeping only
 * entries that pass FollowsTheRules against the output folder. OptionsLine, EntryLine and their
 * FromLine partners carry the same data as one JSON object per line.
 */
#include "app/convert/convert_report.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>

#include "app/system/system.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::convert {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr char kHex[] = "0123456789ABCDEF";

// Gives 0 to 15 for a hex digit of either case and -1 for any other character, which lets
// PercentDecoded tell an escape from a literal '%'.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Empty text is written as null, and OptionalString reads null or an absent key back as empty, so
// empty and null come back the same.
void WriteOptional(util::JsonWriter& out, const std::string& text) {
    if (text.empty())
        out.Null();
    else
        out.String(text);
}

std::string OptionalString(const json& j, const char* key) {
    const auto it = j.find(key);
    return it == j.end() || it->is_null() ? std::string() : it->get<std::string>();
}

// Writes the byte as '%' and two upper-case hex digits, high half first: 0xC3 becomes "%C3".
void AppendEscaped(std::string& out, unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// Only a '%' followed by two hex digits is decoded. Any other '%' is copied, so "a%2Fb" gives
// "a/b" while "50%" and "%4" stay as they are.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Skips the two digits just used; the loop's ++i then moves past the second one.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The key names here are the ones StampFrom reads with at(), so the two must change together.
void WriteStamp(util::JsonWriter& out, const FileStamp& stamp, PathStyle style) {
    out.BeginObject();
    out.Key("path").String(EncodePath(stamp.path, style));
    out.Key("exists").Bool(stamp.exists);
    out.Key("modified").Int(stamp.modified);
    out.Key("size").UInt(stamp.size);
    out.EndObject();
}

// The value of a whole-number field. Another number (a fraction, one past 64 bits, a negative
// one where `needUnsigned`) sets `broken` and reads as 0: converting it could overflow. What is no
// number at all is of the wrong type, which refuses the report as a whole.
template <class T>
T WholeNumber(const json& value, bool needUnsigned, bool& broken) {
    if (!value.is_number())
        return value.get<T>();  // throws the type error
    // For example, 1.5 is neither integer nor unsigned. A value past 64 bits is parsed as a float,
    // and -3 is an integer but not unsigned, so with needUnsigned it is refused too. Each of these
    // sets `broken` and reads as 0.
    const bool whole = needUnsigned ? value.is_number_unsigned() : value.is_number_integer();
    broken = broken || !whole;
    return whole ? value.get<T>() : T{};
}

// A stamp as written; `broken` is set when its time or size is not a whole number, or its size
// is negative.
FileStamp StampFrom(const json& j, PathStyle style, bool& broken) {
    FileStamp stamp;
    stamp.path = DecodePath(j.at("path").get<std::string>(), style);
    stamp.exists = j.at("exists").get<bool>();
    stamp.modified = WholeNumber<std::int64_t>(j.at("modified"), false, broken);
    stamp.size = WholeNumber<std::uint64_t>(j.at("size"), true, broken);
    return stamp;
}

// Program and plug-in stamps are always written in Text style, whatever style the entries use.
void WriteOptions(util::JsonWriter& out, const ReportOptions& options) {
    out.BeginObject();
    out.Key("format").String(options.format);
    out.Key("compress").Bool(options.compress);
    out.Key("includeLods").Bool(options.import.includeLods);
    out.Key("alpha").String(options.import.alpha);
    out.Key("strictTextures").Bool(options.import.strict);
    out.Key("smoothNormals").Bool(options.import.smoothNormals);
    out.Key("program");
    WriteStamp(out, options.program, PathStyle::Text);
    out.Key("pluginDir").String(EncodePath(options.import.pluginDir, PathStyle::Text));
    out.Key("contentRoot").String(EncodePath(options.import.contentRoot, PathStyle::Text));
    out.Key("plugins").BeginArray();
    for (const FileStamp& plugin : options.plugins)
        WriteStamp(out, plugin, PathStyle::Text);
    out.EndArray();
    out.EndObject();
}

ReportOptions OptionsFrom(const json& o) {
    ReportOptions options;
    // at() throws json::out_of_range on a missing key, so every option except compress and
    // contentRoot is required and its absence refuses the whole report.
    options.format = o.at("format").get<std::string>();
    // Reports written before the option existed packed nothing.
    options.compress = o.value("compress", false);
    options.import.includeLods = o.at("includeLods").get<bool>();
    options.import.alpha = o.at("alpha").get<std::string>();
    options.import.strict = o.at("strictTextures").get<bool>();
    options.import.smoothNormals = o.at("smoothNormals").get<bool>();
    // A negative size compares unequal with every real stamp, which is all it needs to do.
    bool ignored = false;
    options.program = StampFrom(o.at("program"), PathStyle::Text, ignored);
    options.import.pluginDir = DecodePath(o.at("pluginDir").get<std::string>(), PathStyle::Text);
    // Reports written before the option existed had no content root of their own.
    if (o.contains("contentRoot"))
        options.import.contentRoot =
            DecodePath(o.at("contentRoot").get<std::string>(), PathStyle::Text);
    // Plug-in stamps keep the order they were written in; PluginStamps produces them sorted.
    for (const json& plugin : o.at("plugins"))
        options.plugins.push_back(StampFrom(plugin, PathStyle::Text, ignored));
    return options;
}

// A file result as written; `broken` is set when a count or size is negative (the types are
// checked by the json library, which throws).
FileResult FileResultFrom(const json& j, PathStyle style, bool& broken) {
    // Every path field of an entry is decoded with the same style as the entry.
    const auto path = [style](const json& value) {
        return DecodePath(value.get<std::string>(), style);
    };
    FileResult result;
    result.input = path(j.at("input"));
    result.relative = path(j.at("relative"));
    for (const json& output : j.at("outputs"))
        result.outputs.push_back(path(output));
    result.status = j.at("status").get<std::string>();
    result.cause = OptionalString(j, "cause");
    // Reports written before files could convert partly have no such key.
    if (j.contains("partly"))
        result.partly = OptionalString(j, "partly");
    // A null or absent renamedFrom leaves the field empty rather than decoding an empty string.
    if (const std::string from = OptionalString(j, "renamedFrom"); !from.empty())
        result.renamedFrom = DecodePath(from, style);
    // The counts are signed, but needUnsigned is passed, so a negative count sets `broken` instead
    // of being stored.
    result.objects = WholeNumber<std::int64_t>(j.at("objects"), true, broken);
    result.polygons = WholeNumber<std::int64_t>(j.at("polygons"), true, broken);
    for (const json& file : j.at("filesRead"))
        result.filesRead.push_back({path(file.at("path")), file.at("outcome").get<std::string>()});
    // Reports written before missing mesh files were counted have no such key.
    if (j.contains("meshFilesMissing")) {
        for (const json& file : j.at("meshFilesMissing"))
            result.meshFilesMissing.push_back(path(file));
    }
    for (const json& texture : j.at("textures")) {
        TextureUse use;
        use.file = path(texture.at("file"));
        use.found = texture.at("found").get<bool>();
        use.decoded = texture.at("decoded").get<bool>();
        use.reason = OptionalString(texture, "reason");
        if (const std::string png = OptionalString(texture, "png"); !png.empty())
            use.png = DecodePath(png, style);
        result.textures.push_back(std::move(use));
    }
    for (const json& dependency : j.at("dependencies"))
        result.dependencies.push_back(StampFrom(dependency, style, broken));
    if (const std::string thumbnail = OptionalString(j, "thumbnail"); !thumbnail.empty())
        result.thumbnail = DecodePath(thumbnail, style);
    result.thumbnailProblem = OptionalString(j, "thumbnailProblem");
    // Read as a double with no range check; FollowsTheRules bounds it.
    result.seconds = j.at("seconds").get<double>();
    return result;
}

// Whether `path` is absolute and, lexically normal, strictly below `base` (itself lexically
// normal); if so, it is made lexically normal. A NUL would cut the path short where the
// system reads it, after the check, so a path holding one is refused.
bool MadeInside(std::string& path, const fs::path& base) {
    if (path.find('\0') != std::string::npos)
        return false;
    const fs::path given = util::PathFromUtf8(path);
    if (!given.is_absolute())
        return false;
    const fs::path normal = given.lexically_normal();
    const fs::path relative = normal.lexically_relative(base);
    // The relative path is empty when the roots differ, "." when the path is `base` itself, and
    // starts with ".." when outside it. For example, with base /out, /out/a/../b.glb normalizes to
    // /out/b.glb (relative "b.glb", accepted). /out/../etc/x gives "../etc/x" and is refused.
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return false;
    // The path is rewritten in place to its normal form, which is why FollowsTheRules takes the
    // entry by non-const reference.
    path = normal.string();
    return true;
}

// The schema's rules for an entry, and every path the run writes below OUTDIR (texture PNGs
// below OUTDIR/textures).
bool FollowsTheRules(FileResult& file, const fs::path& outDir) {
    // Each of these checks refuses the entry alone; ReportFromText and EntryFromLine drop it and
    // keep reading.
    if (file.status != kConverted && file.status != kUpToDate && file.status != kFailed)
        return false;
    // A cause belongs only to a failed entry, and `partly` only to one that did not fail.
    if (file.status != kFailed && !file.cause.empty())
        return false;
    if (file.status == kFailed && !file.partly.empty())
        return false;
    // Seconds are written in single precision: a time past a year is no time a file took.
    constexpr double kLongestSeconds = 365.0 * 24 * 3600;
    // An entry must name at least one output, since the report indexes earlier entries by their
    // main output.
    if (file.objects < 0 || file.polygons < 0 || !std::isfinite(file.seconds) || file.seconds < 0 ||
        file.seconds > kLongestSeconds || file.outputs.empty())
        return false;
    // These paths are not required to lie below OUTDIR, only to hold no NUL.
    for (const std::string* path : {&file.input, &file.relative, &file.renamedFrom}) {
        if (path->find('\0') != std::string::npos)
            return false;
    }
    for (std::string& output : file.outputs) {
        if (!MadeInside(output, outDir))
            return false;
    }
    if (!file.thumbnail.empty() && !MadeInside(file.thumbnail, outDir))
        return false;
    // Texture PNGs must lie below OUTDIR/textures, a narrower base than the outputs and thumbnail
    // get.
    const fs::path textures = outDir / "textures";
    for (TextureUse& texture : file.textures) {
        if (texture.file.find('\0') != std::string::npos ||
            (!texture.png.empty() && !MadeInside(texture.png, textures)))
            return false;
    }
    for (const FileRead& read : file.filesRead) {
        if (read.path.find('\0') != std::string::npos)
            return false;
    }
    for (const FileStamp& stamp : file.dependencies) {
        if (stamp.path.find('\0') != std::string::npos)
            return false;
    }
    return true;
}

}  // namespace

// Lists the entries of `directory` with the plug-in extension. They are sorted so that the stamps'
// order does not depend on the order of directory iteration. A directory that cannot be opened
// sets `error` and leaves the iterator at its end, giving no stamps.
std::vector<FileStamp> PluginStamps(const std::string& directory) {
    // The plug-in libraries' extension, as the program loads them.
    constexpr std::string_view kPluginExtension = ".dli";
    std::vector<std::string> paths;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(util::PathFromUtf8(directory), error)) {
        if (entry.path().extension() == kPluginExtension)
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<FileStamp> stamps;
    for (const std::string& path : paths)
        stamps.push_back(FileStamp::Of(path));
    return stamps;
}

// In Text style, a path that is valid UTF-8 and does not start with '%' is written unchanged. Any
// other path gets a leading '%' marking it as encoded; then each '%', and each byte that does not
// start a valid UTF-8 sequence, is escaped, while valid sequences are copied whole. For example,
// "%a" becomes "%%25a", and DecodePath drops the first '%' and decodes "%25a" back to "%a".
std::string EncodePath(const std::string& path, PathStyle style) {
    std::string out;
    out.reserve(path.size());
    if (style == PathStyle::Text) {
        if (!path.starts_with('%') && util::IsValidUtf8(path))
            return path;
        out += '%';
        for (std::size_t i = 0; i < path.size();) {
            const std::size_t length =
                path[i] == '%' ? 0 : util::Utf8SequenceLength(std::string_view(path).substr(i));
            // A length of 0 is forced for '%' so that it is always escaped; for other bytes it
            // means no valid sequence starts there.
            if (length == 0) {
                AppendEscaped(out, static_cast<unsigned char>(path[i++]));
            } else {
                out.append(path, i, length);
                i += length;
            }
        }
        return out;
    }
    // The other style escapes every byte from 0x80 up and every '%', so its output is plain ASCII,
    // and DecodePath decodes all of it.
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || c == '%')
            AppendEscaped(out, byte);
        else
            out += c;
    }
    return out;
}

// In Text style only a leading '%' marks an encoded path; without one the text is the path itself.
std::string DecodePath(const std::string& text, PathStyle style) {
    if (style == PathStyle::Text)
        return text.starts_with('%') ? PercentDecoded(std::string_view(text).substr(1)) : text;
    return PercentDecoded(text);
}

// When StatusOf gives nothing, `exists` stays false and `modified` and `size` keep their defaults,
// so the stamp still records the path.
FileStamp FileStamp::Of(const std::string& path) {
    FileStamp stamp;
    stamp.path = path;
    const std::optional<system::FileStatus> info = system::StatusOf(path);
    if (!info)
        return stamp;
    stamp.exists = true;
    stamp.modified = info->modified;
    stamp.size = info->size;
    return stamp;
}

// Every key is written, with null for empty optional fields, so FileResultFrom finds all the keys
// it requires; its contains() checks matter only for older reports.
void WriteFileResult(util::JsonWriter& out, const FileResult& result, PathStyle style) {
    const auto path = [style](const std::string& p) { return EncodePath(p, style); };
    out.BeginObject();
    out.Key("input").String(path(result.input));
    out.Key("relative").String(path(result.relative));
    out.Key("outputs").BeginArray();
    for (const std::string& output : result.outputs)
        out.String(path(output));
    out.EndArray();
    out.Key("status").String(result.status);
    out.Key("cause");
    WriteOptional(out, result.cause);
    out.Key("partly");
    WriteOptional(out, result.partly);
    out.Key("renamedFrom");
    // An empty renamedFrom, thumbnail or PNG is written as null, not encoded.
    WriteOptional(out, result.renamedFrom.empty() ? "" : path(result.renamedFrom));
    out.Key("objects").Int(result.objects);
    out.Key("polygons").Int(result.polygons);
    out.Key("filesRead").BeginArray();
    for (const FileRead& file : result.filesRead) {
        out.BeginObject();
        out.Key("path").String(path(file.path));
        out.Key("outcome").String(file.outcome);
        out.EndObject();
    }
    out.EndArray();
    out.Key("meshFilesMissing").BeginArray();
    for (const std::string& file : result.meshFilesMissing)
        out.String(path(file));
    out.EndArray();
    out.Key("textures").BeginArray();
    for (const TextureUse& texture : result.textures) {
        out.BeginObject();
        out.Key("file").String(path(texture.file));
        out.Key("found").Bool(texture.found);
        out.Key("decoded").Bool(texture.decoded);
        out.Key("reason");
        WriteOptional(out, texture.reason);
        out.Key("png");
        WriteOptional(out, texture.png.empty() ? "" : path(texture.png));
        out.EndObject();
    }
    out.EndArray();
    out.Key("dependencies").BeginArray();
    for (const FileStamp& stamp : result.dependencies)
        WriteStamp(out, stamp, style);
    out.EndArray();
    out.Key("thumbnail");
    WriteOptional(out, result.thumbnail.empty() ? "" : path(result.thumbnail));
    out.Key("thumbnailProblem");
    WriteOptional(out, result.thumbnailProblem);
    // Narrowed to float, which is why FollowsTheRules refuses absurdly large times.
    out.Key("seconds").Float(static_cast<float>(result.seconds));
    out.EndObject();
}

// Parses one entry without FollowsTheRules, so its outputs are neither checked against OUTDIR nor
// normalized. A negative count or any JSON error gives an Invalid failure.
util::Result<FileResult> ParseFileResult(const std::string& text, PathStyle style) {
    try {
        bool broken = false;
        FileResult result = FileResultFrom(json::parse(text), style, broken);
        if (broken)
            return util::Fail(util::ErrorKind::Invalid, "bad file result: a negative count");
        return result;
    } catch (const json::exception& error) {
        return util::Fail(util::ErrorKind::Invalid,
                          std::string("bad file result: ") + error.what());
    }
}

std::string ReportToJson(const ConvertReport& report) {
    // The totals by status are counted from the entries here. An entry with any other status
    // counts only toward "files"; the missing-texture and mesh-file numbers are taken from the
    // report as given.
    std::size_t converted = 0, upToDate = 0, failed = 0;
    for (const FileResult& file : report.files) {
        converted += file.status == kConverted;
        upToDate += file.status == kUpToDate;
        failed += file.status == kFailed;
    }
    util::JsonWriter out;
    out.BeginObject();
    out.Key("format").String(kReportFormat);
    out.Key("version").Int(kReportVersion);
    out.Key("options");
    WriteOptions(out, report.options);
    out.Key("files").BeginArray();
    for (const FileResult& file : report.files)
        WriteFileResult(out, file, PathStyle::Text);
    out.EndArray();
    out.Key("totals").BeginObject();
    out.Key("files").UInt(report.files.size());
    out.Key("converted").UInt(converted);
    out.Key("upToDate").UInt(upToDate);
    out.Key("failed").UInt(failed);
    out.Key("texturesMissing").UInt(report.texturesMissing);
    out.Key("meshFilesMissing").UInt(report.meshFilesMissing);
    out.Key("seconds").Float(static_cast<float>(report.seconds));
    out.Key("interrupted").Bool(report.interrupted);
    out.EndObject();
    out.EndObject();
    // The trailing newline ends the file's last line.
    return out.Take() + "\n";
}

util::Result<ConvertReport> ReportFromText(std::string_view text, const fs::path& outDir) {
    std::error_code error;
    // Entry paths are checked against this absolute, normal form of OUTDIR. If fs::absolute fails
    // or gives an empty path, the report is refused.
    const fs::path base = fs::absolute(outDir, error).lexically_normal();
    if (error || base.empty())
        return util::Fail(util::ErrorKind::Invalid, "no output folder to check it against");
    try {
        // Each entry is checked and kept as it ends, and dropped from the parsed tree, so that
        // reading holds one entry's tree at a time beside what is kept.
        std::vector<FileResult> files;
        std::string topKey;
        const json::parser_callback_t entries = [&](int depth, json::parse_event_t event,
                                                    json& parsed) {
            // Remembers the last key at the top level, so only objects ending directly inside
            // "files" are taken as entries.
            if (depth == 1 && event == json::parse_event_t::key)
                topKey = parsed.get<std::string>();
            if (depth != 2 || event != json::parse_event_t::object_end || topKey != "files")
                return true;
            bool broken = false;
            FileResult file = FileResultFrom(parsed, PathStyle::Text, broken);
            if (!broken && FollowsTheRules(file, base))
                files.push_back(std::move(file));
            // Returning false drops the finished object from the tree. A broken entry, or one
            // breaking the rules, is skipped silently, while a missing key or wrong type throws
            // and refuses the whole report.
            return false;
        };
        const json j = json::parse(text.begin(), text.end(), entries);
        // Format and version are checked only after the whole text is parsed, so an entry from
        // another version that fails to parse is reported as damage.
        if (j.at("format") != kReportFormat || j.at("version") != kReportVersion)
            return util::Fail(util::ErrorKind::Invalid,
                              "written by another version of the program");
        // Since every object in "files" was dropped, an array that still holds something had an
        // element that was not an object.
        if (!j.at("files").is_array() || !j.at("files").empty())
            return util::Fail(util::ErrorKind::Invalid, "damaged: its files are not entries");
        ConvertReport report;
        report.options = OptionsFrom(j.at("options"));
        report.files = std::move(files);
        return report;
    } catch (const json::parse_error& bad) {
        return util::Fail(util::ErrorKind::Invalid,
                          "damaged: not JSON at byte " + std::to_string(bad.byte));
    } catch (const json::exception& bad) {
        return util::Fail(util::ErrorKind::Invalid, std::string("damaged: ") + bad.what());
    } catch (const std::bad_alloc&) {
        return util::Fail(util::ErrorKind::TooLarge, "not enough memory to read it");
    }
}

util::Result<ConvertReport> ReadReport(const std::string& path, const fs::path& outDir,
                                       std::uint64_t sizeLimit) {
    // Only a regular file is opened: a FIFO would hang the open or the read, a device (a link
    // to /dev/zero) never end.
    std::error_code error;
    // fs::status follows symbolic links, so a link to a regular file is accepted.
    const fs::file_status status = fs::status(util::PathFromUtf8(path), error);
    if (status.type() == fs::file_type::not_found)
        return util::Fail(util::ErrorKind::NotFound, "no report");
    if (error)
        return util::Fail(util::ErrorKind::NotReadable, error.message());
    if (status.type() != fs::file_type::regular)
        return util::Fail(util::ErrorKind::NotReadable, "not a regular file");
    const std::uintmax_t size = fs::file_size(util::PathFromUtf8(path), error);
    if (error)
        return util::Fail(util::ErrorKind::NotReadable, error.message());
    if (size > sizeLimit) {
        // The limit is shown in MiB when it is an exact multiple of 2^20, otherwise in bytes:
        // 8388608 reads "larger than 8 MiB", 1000 reads "larger than 1000 bytes".
        const bool inMib = sizeLimit % (std::uint64_t{1} << 20) == 0;
        return util::Fail(util::ErrorKind::TooLarge,
                          "larger than " + std::to_string(inMib ? sizeLimit >> 20 : sizeLimit) +
                              (inMib ? " MiB" : " bytes"));
    }
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return util::Fail(util::ErrorKind::NotReadable, "cannot be opened");
        // One byte more than it had, to see a file that grew since (read no further).
        std::string text(static_cast<std::size_t>(size) + 1, '\0');
        // Reaching the end early sets eofbit and failbit, not badbit, so a file that shrank is
        // read normally and cut to what arrived.
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad())
            return util::Fail(util::ErrorKind::NotReadable, "cannot be read");
        if (static_cast<std::uint64_t>(in.gcount()) > size)
            return util::Fail(util::ErrorKind::NotReadable, "changed while it was read");
        // gcount is at most `size` here, so the text holds exactly the bytes read.
        text.resize(static_cast<std::size_t>(in.gcount()));
        return ReportFromText(text, outDir);
    } catch (const std::bad_alloc&) {
        return util::Fail(util::ErrorKind::TooLarge, "not enough memory to read it");
    }
}

// Writes the same format, version and options as a full report's header, as one line with no
// newline and no entries.
std::string OptionsLine(const ReportOptions& options) {
    util::JsonWriter out;
    out.BeginObject();
    out.Key("format").String(kReportFormat);
    out.Key("version").Int(kReportVersion);
    out.Key("options");
    WriteOptions(out, options);
    out.EndObject();
    return out.Take();
}

std::string EntryLine(const FileResult& file) {
    util::JsonWriter out;
    WriteFileResult(out, file, PathStyle::Text);
    return out.Take();
}

// Any JSON error, missing key, or other format or version gives nullopt rather than a message.
std::optional<ReportOptions> OptionsFromLine(std::string_view line) {
    try {
        const json j = json::parse(line.begin(), line.end());
        if (j.at("format") != kReportFormat || j.at("version") != kReportVersion)
            return std::nullopt;
        return OptionsFrom(j.at("options"));
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// Applies the same checks as ReportFromText to one entry, computing OUTDIR's normal form again on
// each call. Any failure gives nullopt.
std::optional<FileResult> EntryFromLine(std::string_view line, const fs::path& outDir) {
    std::error_code error;
    const fs::path base = fs::absolute(outDir, error).lexically_normal();
    if (error || base.empty())
        return std::nullopt;
    try {
        bool broken = false;
        FileResult file =
            FileResultFrom(json::parse(line.begin(), line.end()), PathStyle::Text, broken);
        if (broken || !FollowsTheRules(file, base))
            return std::nullopt;
        return file;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

}  // namespace zarnok::convert
