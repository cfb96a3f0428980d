#include "app/convert/convert_report.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/system.h"
#include "util/text_encoding.h"

namespace zarnok::convert {
namespace {

using nlohmann::json;

constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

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

void WriteOptions(util::JsonWriter& out, const ReportOptions& options) {
    out.BeginObject();
    out.Key("format").String(options.format);
    out.Key("includeLods").Bool(options.includeLods);
    out.Key("alpha").String(options.alpha);
    out.Key("strictTextures").Bool(options.strictTextures);
    out.Key("smoothNormals").Bool(options.smoothNormals);
    out.EndObject();
}

FileResult FileResultFrom(const json& j, PathStyle style) {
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
    if (const std::string from = OptionalString(j, "renamedFrom"); !from.empty())
        result.renamedFrom = DecodePath(from, style);
    result.objects = j.at("objects").get<std::int64_t>();
    result.polygons = j.at("polygons").get<std::int64_t>();
    for (const json& file : j.at("filesRead"))
        result.filesRead.push_back({path(file.at("path")), file.at("outcome").get<std::string>()});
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
    for (const json& dependency : j.at("dependencies")) {
        FileStamp stamp;
        stamp.path = path(dependency.at("path"));
        stamp.exists = dependency.at("exists").get<bool>();
        stamp.modified = dependency.at("modified").get<std::int64_t>();
        stamp.size = dependency.at("size").get<std::uint64_t>();
        result.dependencies.push_back(std::move(stamp));
    }
    if (const std::string thumbnail = OptionalString(j, "thumbnail"); !thumbnail.empty())
        result.thumbnail = DecodePath(thumbnail, style);
    result.seconds = j.at("seconds").get<double>();
    return result;
}

}  // namespace

std::string EncodePath(const std::string& path, PathStyle style) {
    if (style == PathStyle::Text)
        return util::PathToUtf8(path);
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || c == '%') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string DecodePath(const std::string& text, PathStyle style) {
    if (style == PathStyle::Text)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

FileStamp FileStamp::Of(const std::string& path) {
    FileStamp stamp;
    stamp.path = path;
    const std::optional<FileStatus> info = StatusOf(path);
    if (!info)
        return stamp;
    stamp.exists = true;
    stamp.modified = info->modified;
    stamp.size = info->size;
    return stamp;
}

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
    out.Key("renamedFrom");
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
    for (const FileStamp& stamp : result.dependencies) {
        out.BeginObject();
        out.Key("path").String(path(stamp.path));
        out.Key("exists").Bool(stamp.exists);
        out.Key("modified").Int(stamp.modified);
        out.Key("size").UInt(stamp.size);
        out.EndObject();
    }
    out.EndArray();
    out.Key("thumbnail");
    WriteOptional(out, result.thumbnail.empty() ? "" : path(result.thumbnail));
    out.Key("seconds").Float(static_cast<float>(result.seconds));
    out.EndObject();
}

util::Result<FileResult> ParseFileResult(const std::string& text, PathStyle style) {
    try {
        return FileResultFrom(json::parse(text), style);
    } catch (const json::exception& error) {
        return util::Fail(util::ErrorKind::Invalid,
                          std::string("bad file result: ") + error.what());
    }
}

std::string ReportToJson(const ConvertReport& report) {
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
    out.Key("seconds").Float(static_cast<float>(report.seconds));
    out.Key("interrupted").Bool(report.interrupted);
    out.EndObject();
    out.EndObject();
    return out.Take() + "\n";
}

util::Result<ConvertReport> ReadReport(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return util::Fail(util::ErrorKind::NotFound, path + ": no report");
    std::stringstream text;
    text << in.rdbuf();
    try {
        const json j = json::parse(text.str());
        if (j.at("format") != kReportFormat || j.at("version") != kReportVersion)
            return util::Fail(util::ErrorKind::Invalid, path + ": a report of another version");
        ConvertReport report;
        const json& o = j.at("options");
        report.options.format = o.at("format").get<std::string>();
        report.options.includeLods = o.at("includeLods").get<bool>();
        report.options.alpha = o.at("alpha").get<std::string>();
        report.options.strictTextures = o.at("strictTextures").get<bool>();
        report.options.smoothNormals = o.at("smoothNormals").get<bool>();
        for (const json& file : j.at("files"))
            report.files.push_back(FileResultFrom(file, PathStyle::Text));
        return report;
    } catch (const json::exception& error) {
        return util::Fail(util::ErrorKind::Invalid, path + ": damaged report: " + error.what());
    }
}

}  // namespace zarnok::convert
