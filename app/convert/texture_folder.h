#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zarnok::convert {

// The shared PNGs' folder, for a run that keeps them; a run that embeds them decodes each once
// into a folder of its own, removed at the end.
class TextureFolder {
public:
    TextureFolder(const std::filesystem::path& outDir, bool keep);
    ~TextureFolder();
    TextureFolder(const TextureFolder&) = delete;
    TextureFolder& operator=(const TextureFolder&) = delete;

    std::string Path() const { return path_.string(); }

private:
    static constexpr std::string_view kPrivatePrefix = ".zarnok-textures-";

    // The folders of earlier runs that were killed outright, whose process is gone.
    static void RemoveAbandoned(const std::filesystem::path& outDir);

    std::filesystem::path path_;
    bool keep_;
};

}  // namespace zarnok::convert
