/*
 * Reads, decodes and indexes the texture files of a scene. Add looks a material's name up by its
 * exact spelling, then by the canonical path of its file, and calls Load only when both miss. Load
 * opens the file and either hands its bytes to the store or converts the DDS itself. AddRefused
 * and AddImage add entries that touch no file. Every index is a position in files_, which only
 * grows, so an index once returned stays valid.
 */
#include "app/export/texture_set.h"

#include "app/texture/png_writer.h"
#include "app/texture/texture_conversion.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"

namespace zarnok::exporting {
namespace {

// Builds one entry from a name. found is false only for NotFound, so a file that exists but cannot
// be opened counts as found, with a reason. With a store, the store fills in everything past
// found. Without one, ConvertDds decodes the bytes itself.
TextureFile Load(std::string_view mapName, std::string nativePath, const std::string& resolved,
                 bool encodePng, bool keepPixels, TextureStore* store) {
    TextureFile file;
    file.requested = std::string(mapName);
    file.nativePath = std::move(nativePath);
    platform::MappedFile mapped;
    const platform::OpenError error = mapped.Open(mapName);
    file.found = error != platform::OpenError::NotFound;
    if (error != platform::OpenError::None) {
        file.reason = file.found ? std::string("cannot read: ") + platform::Describe(error)
                                 : std::string("not found");
        return file;
    }
    // The store takes over decoding entirely, so encodePng and keepPixels are not consulted on
    // this path.
    if (store != nullptr) {
        store->Complete(file, resolved, mapped.Bytes());
        return file;
    }
    texture::Image pixels;
    util::Result<texture::ConvertedTexture> converted =
        texture::ConvertDds(mapped.Bytes(), encodePng, keepPixels ? &pixels : nullptr);
    if (!converted) {
        file.reason = converted.GetError().message;
        return file;
    }
    file.decoded = true;
    file.width = converted->width;
    file.height = converted->height;
    file.hasTransparency = converted->hasTransparency;
    file.png = std::move(converted->png);
    // ConvertDds fills pixels only when given its address, so it is wrapped in a shared image only
    // in that case.
    if (keepPixels)
        file.pixels = std::make_shared<const texture::Image>(std::move(pixels));
    return file;
}

}  // namespace

int TextureSet::Add(std::string_view mapName) {
    std::string name(mapName);
    if (const auto known = indexOfName_.find(name); known != indexOfName_.end())
        return known->second;
    std::string nativePath = platform::NativePath(mapName);
    std::string file = platform::CanonicalPath(nativePath);
    // Two names that canonicalise to one path, such as "a\b" and "a\.\b", get the existing index
    // without a second read. Both names are still recorded below, so a later lookup of either
    // skips NativePath and CanonicalPath.
    int index = 0;
    if (const auto known = indexOfFile_.find(file); known != indexOfFile_.end()) {
        index = known->second;
    } else {
        files_.push_back(
            Load(mapName, std::move(nativePath), file, encodePng_, keepPixels_, store_));
        index = static_cast<int>(files_.size() - 1);
        indexOfFile_.emplace(std::move(file), index);
    }
    indexOfName_.emplace(std::move(name), index);
    return index;
}

int TextureSet::AddRefused(std::string_view name, std::string_view reason) {
    // try_emplace stores files_.size() as the index the new entry will have, before the push. On a
    // repeated name the stored index is returned and nothing is appended. Refused names live in
    // their own map, apart from Add's two maps.
    const auto [known, added] =
        indexOfRefused_.try_emplace(std::string(name), static_cast<int>(files_.size()));
    if (added) {
        TextureFile file;
        file.requested = file.nativePath = std::string(name);
        file.refused = true;
        file.reason = std::string(reason);
        files_.push_back(std::move(file));
    }
    return known->second;
}

// Each call appends a new entry, even for a name seen before. pixels is dereferenced at once, so
// it must not be null.
int TextureSet::AddImage(std::string_view name, std::shared_ptr<const texture::Image> pixels) {
    TextureFile file;
    file.requested = std::string(name);
    file.found = file.decoded = true;
    file.width = pixels->width;
    file.height = pixels->height;
    file.hasTransparency = texture::HasTransparency(pixels->rgba);
    file.pixels = std::move(pixels);
    files_.push_back(std::move(file));
    return static_cast<int>(files_.size() - 1);
}

}  // namespace zarnok::exporting
