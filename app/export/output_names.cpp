#include "app/export/output_names.h"

#include <algorithm>
#include <filesystem>

namespace zarnok::exporting {

std::string SafeFileName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!safe)
            c = '_';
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

std::vector<std::string> PngFileNames(std::span<const TextureFile> textures,
                                      std::string_view stem) {
    std::vector<std::string> names;
    UniqueNames unique;
    for (const TextureFile& file : textures) {
        if (file.png.empty()) {
            names.emplace_back();
            continue;
        }
        std::string base = std::filesystem::path(file.nativePath).filename().string();
        const std::string dds = ".dds";
        if (base.size() >= dds.size()) {
            std::string tail = base.substr(base.size() - dds.size());
            std::transform(tail.begin(), tail.end(), tail.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (tail == dds)
                base.resize(base.size() - dds.size());
        }
        names.push_back(unique.Add(SafeFileName(std::string(stem) + "_" + base), ".png"));
    }
    return names;
}

std::string BesideOutput(const std::string& outputPath, const std::string& fileName) {
    const std::filesystem::path output(outputPath);
    return (output.parent_path() / fileName).string();
}

std::vector<ExportFile> PngSideFiles(const TextureSet& textures,
                                     const std::vector<std::string>& pngNames,
                                     const std::string& outputPath) {
    std::vector<ExportFile> files;
    for (std::size_t i = 0; i < pngNames.size(); ++i) {
        if (pngNames[i].empty())
            continue;
        const std::vector<std::uint8_t>& png = textures.Files()[i].png;
        files.push_back(
            {BesideOutput(outputPath, pngNames[i]), std::string(png.begin(), png.end())});
    }
    return files;
}

}  // namespace zarnok::exporting
