#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/texture/image.h"

namespace zarnok::exporting {

// One texture file a material asked for, with what became of it. Its pixels are kept only for
// a picture: what the export needs of them is measured, and encoded as PNG, as the file is
// decoded.
struct TextureFile {
    std::string requested;   // the bitmap's map name, as the material holds it (host path)
    std::string nativePath;  // the file that name maps to; for a refused name, the name itself
    bool refused = false;    // the import would not look the name up (see TextureSet::AddRefused)
    bool found = false;
    bool decoded = false;
    std::string reason;       // why it was not found, decoded or encoded; empty otherwise
    std::uint32_t width = 0;  // of the decoded image
    std::uint32_t height = 0;
    bool hasTransparency = false;   // some texel has alpha below 255
    std::vector<std::uint8_t> png;  // the image as PNG, when the set encodes
    // A PNG that a whole run shares instead (see TextureStore): its path relative to the
    // output's directory, '/' separated; the export refers to it and writes no side file.
    std::string sharedPng;
    // The decoded image, when the set keeps pixels (to draw it): the pixels the PNG holds.
    std::shared_ptr<const texture::Image> pixels;

    bool HasPng() const { return !png.empty() || !sharedPng.empty(); }
};

// Where the textures of a run of many imports come from, so that each file is decoded once
// however many imports, in however many processes, use it.
class TextureStore {
public:
    virtual ~TextureStore() = default;
    // Completes `texture`, whose file was found at the resolved path `file` and holds `dds`:
    // decoded, reason, size, transparency, its PNG as bytes or as a shared path, and its pixels
    // when the store keeps them.
    virtual void Complete(TextureFile& texture, const std::string& file,
                          std::span<const std::uint8_t> dds) = 0;
};

// The texture files of a scene, each read and decoded once however many materials use it and
// however their names spell it.
class TextureSet {
public:
    // With `encodePng`, every decoded image is encoded as PNG at once (an encoder failure
    // counts as not decoded); without, images are only measured, as the texture report needs.
    // With a `store`, found files are completed by it instead (the store outlives the set).
    // With `keepPixels`, each decoded image is kept as well (see TextureFile::pixels).
    explicit TextureSet(bool encodePng = true, TextureStore* store = nullptr,
                        bool keepPixels = false)
        : encodePng_(encodePng), keepPixels_(keepPixels), store_(store) {}

    // Index of the file that `mapName` names, reading it on first use. Names that lead to the
    // same file share an entry: names differing in case where the file system does not know
    // the spelling, and spellings of one path ("a\b", "a\.\b", "a\\b", through a link).
    int Add(std::string_view mapName);
    // Index of the entry for a name the import refused to look up (one that would lead out of
    // the content tree): not found, with `reason`, and nothing asked of the file system. One
    // entry per name however many materials use it.
    int AddRefused(std::string_view name, std::string_view reason);
    // Index of a decoded image that comes from no file, named `name` (a picture's own).
    int AddImage(std::string_view name, std::shared_ptr<const texture::Image> pixels);

    const std::vector<TextureFile>& Files() const { return files_; }
    const TextureFile& At(int index) const { return files_.at(static_cast<std::size_t>(index)); }

private:
    bool encodePng_;
    bool keepPixels_;
    TextureStore* store_;
    std::vector<TextureFile> files_;
    std::unordered_map<std::string, int> indexOfFile_;  // by the file's resolved path
    // By the name as materials spell it, so that a name seen before costs no file-system lookup.
    std::unordered_map<std::string, int> indexOfName_;
    std::unordered_map<std::string, int> indexOfRefused_;  // by the refused name
};

}  // namespace zarnok::exporting
