#include "app/export/output_names.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::exporting {
namespace {

void AppendEscaped(std::string& out, std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// File systems take names of up to 255 bytes; a side file's name leaves room for a suffix that
// makes it unique, an extension, and what the temporary file it is first written to adds.
// A longer one is cut and ends in '~' and a 16-digit hash.
constexpr std::size_t kMaxSideFileName = 200;
constexpr std::string_view kHashTail = "~0123456789abcdef";

// Length of the UTF-8 sequence that a lead byte announces; 0 for a byte that cannot lead one.
std::size_t SequenceLength(std::uint8_t lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// ASCII that a side file's name keeps: not a control, not white space other than a space, not
// reserved by a file system, not the escape itself, and not '#' (a comment in OBJ and MTL, a
// fragment in a URI). A space is kept, but not as the first character, which an OBJ or MTL
// statement would take for the space before its argument.
bool KeptInFileName(char c, bool first) {
    const auto byte = static_cast<std::uint8_t>(c);
    return (byte > ' ' || (byte == ' ' && !first)) && byte != 0x7F &&
           std::string_view("%#/\\:*?\"<>|").find(c) == std::string_view::npos;
}

}  // namespace

bool IsDeviceName(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    if (base.size() < 3)
        return false;
    const std::string prefix = util::AsciiLower(base.substr(0, 3));
    const std::string_view rest = base.substr(3);
    if (rest.empty())
        return prefix == "con" || prefix == "prn" || prefix == "aux" || prefix == "nul";
    if (prefix != "com" && prefix != "lpt")
        return false;
    // A digit 1 to 9, or the superscripts 1, 2 and 3 (U+00B9, U+00B2, U+00B3) in UTF-8.
    return (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '9') || rest == "\xC2\xB9" ||
           rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

std::string EscapeDeviceName(std::string_view name) {
    if (!IsDeviceName(name))
        return std::string(name);
    std::string out;
    AppendEscaped(out, static_cast<std::uint8_t>(name[0]));
    out += name.substr(1);
    return out;
}

std::string SideFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t cut = std::string::npos;  // where a name too long is cut: a whole character
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<std::uint8_t>(name[i]);
        const std::size_t length = SequenceLength(lead);
        const std::string_view sequence = name.substr(i, length);
        const bool c1Control =
            lead == 0xC2 && sequence.size() == 2 && static_cast<std::uint8_t>(sequence[1]) < 0xA0;
        const bool kept = length == 1 ? KeptInFileName(name[i], out.empty())
                                      : length > 1 && sequence.size() == length &&
                                            util::IsValidUtf8(sequence) && !c1Control;
        const std::size_t before = out.size();
        if (kept) {
            out += sequence;
            i += length;
        } else {
            // Byte by byte: a sequence cut short or malformed may resynchronise on its next byte.
            AppendEscaped(out, lead);
            i += 1;
        }
        if (out.size() > kMaxSideFileName - kHashTail.size() && cut == std::string::npos)
            cut = before;
    }
    if (out.size() > kMaxSideFileName) {
        // The cut name ends in a hash of the whole one, so that long names stay apart.
        std::uint64_t hash = 14695981039346656037u;  // 64-bit FNV-1a
        for (const char c : name)
            hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211u;
        static constexpr char kHex[] = "0123456789abcdef";
        out.resize(cut);
        out += '~';
        for (int shift = 60; shift >= 0; shift -= 4)
            out += kHex[(hash >> shift) & 15];
    }
    return EscapeDeviceName(out);
}

std::string FileUri(std::string_view fileName) {
    // Unreserved characters, sub-delimiters and '@' may stand in a URI's path as they are;
    // text beyond ASCII may in an IRI, as glTF allows, and a byte of a name that is not UTF-8
    // is escaped, so that the URI reaches the file with that byte.
    // '/' joins the names of a relative path (names from SideFileName hold none).
    constexpr std::string_view kAsIs = "-._~!$&'()*+,;=@/";
    std::string out;
    out.reserve(fileName.size());
    for (std::size_t i = 0; i < fileName.size();) {
        const char c = fileName[i];
        const auto byte = static_cast<std::uint8_t>(c);
        const std::size_t length = util::Utf8SequenceLength(fileName.substr(i));
        if (length > 1) {
            out += fileName.substr(i, length);
            i += length;
            continue;
        }
        const bool asIs = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || kAsIs.find(c) != std::string_view::npos;
        if (asIs)
            out += c;
        else
            AppendEscaped(out, byte);
        ++i;
    }
    return out;
}

std::string ObjName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 127 || c == '#')
            c = '_';
    }
    return out.empty() ? "_" : out;
}

std::string UniqueNames::Add(const std::string& name, std::string_view extension) {
    std::string candidate = name + std::string(extension);
    if (taken_.insert(candidate).second)
        return candidate;
    // Suffixes below the next one to try are all taken: names are never given back.
    int& next = nextSuffix_.try_emplace(candidate, 2).first->second;
    do {
        candidate = name + "_" + std::to_string(next++) + std::string(extension);
    } while (!taken_.insert(candidate).second);
    return candidate;
}

std::string TextureName(const TextureFile& file) {
    std::string base = util::PathFromUtf8(file.nativePath).filename().string();
    const std::string dds = ".dds";
    if (base.size() >= dds.size()) {
        if (util::AsciiLower(base.substr(base.size() - dds.size())) == dds)
            base.resize(base.size() - dds.size());
    }
    return util::PathToUtf8(base);
}

std::vector<std::string> TextureNames(std::span<const TextureFile> textures) {
    std::vector<std::string> names;
    UniqueNames unique;
    for (const TextureFile& file : textures)
        names.push_back(unique.Add(TextureName(file)));
    return names;
}

std::vector<std::string> PngFileNames(std::span<const TextureFile> textures,
                                      std::string_view stem) {
    std::vector<std::string> names;
    UniqueNames unique;
    for (const TextureFile& file : textures) {
        if (!file.sharedPng.empty()) {
            names.push_back(file.sharedPng);
            continue;
        }
        if (file.png.empty()) {
            names.emplace_back();
            continue;
        }
        names.push_back(
            unique.Add(SideFileName(std::string(stem) + "_" + TextureName(file)), ".png"));
    }
    return names;
}

std::string BesideOutput(const std::string& outputPath, const std::string& fileName) {
    const std::filesystem::path output = util::PathFromUtf8(outputPath);
    return (output.parent_path() / util::PathFromUtf8(fileName)).string();
}

std::vector<ExportFile> PngSideFiles(const TextureSet& textures,
                                     const std::vector<std::string>& pngNames,
                                     const std::string& outputPath) {
    std::vector<ExportFile> files;
    for (std::size_t i = 0; i < pngNames.size(); ++i) {
        if (pngNames[i].empty() || !textures.Files()[i].sharedPng.empty())
            continue;
        const std::vector<std::uint8_t>& png = textures.Files()[i].png;
        files.push_back(
            {BesideOutput(outputPath, pngNames[i]), std::string(png.begin(), png.end())});
    }
    return files;
}

}  // namespace zarnok::exporting
