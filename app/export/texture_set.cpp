#include "app/export/texture_set.h"

#include <filesystem>

#include "app/texture/dds_decoder.h"
#include "app/texture/png_writer.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"

namespace zarnok::exporting {
namespace {

// The file a native path leads to, as one spelling: links followed, "." and ".." resolved, and
// doubled separators dropped, as far as the path exists; the rest taken as written.
std::string ResolvedPath(const std::string& nativePath) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(nativePath, error);
    return (error ? std::filesystem::path(nativePath).lexically_normal() : resolved).string();
}

// Reads and decodes the file; it is unmapped before the caller goes on with the pixels.
util::Result<texture::Image> Decode(std::string_view mapName) {
    platform::MappedFile mapped;
    const platform::OpenError error = mapped.Open(mapName);
    if (error == platform::OpenError::NotFound)
        return util::Fail(util::ErrorKind::NotFound, "not found");
    if (error != platform::OpenError::None)
        return util::Fail(util::ErrorKind::NotReadable,
                          std::string("cannot read: ") + platform::Describe(error));
    util::Result<texture::Image> image = texture::DecodeDds(mapped.Bytes());
    if (!image)
        return util::Fail(image.GetError().kind, "cannot decode: " + image.GetError().message);
    return image;
}

TextureFile Load(std::string_view mapName, std::string nativePath, bool encodePng) {
    TextureFile file;
    file.requested = std::string(mapName);
    file.nativePath = std::move(nativePath);
    const util::Result<texture::Image> image = Decode(mapName);
    file.found = image || image.GetError().kind != util::ErrorKind::NotFound;
    if (!image) {
        file.reason = image.GetError().message;
        return file;
    }
    file.decoded = true;
    file.width = image->width;
    file.height = image->height;
    const std::vector<std::uint8_t>& rgba = image->rgba;
    for (std::size_t i = 3; i < rgba.size() && !file.hasTransparency; i += 4)
        file.hasTransparency = rgba[i] != 255;
    if (encodePng) {
        util::Result<std::vector<std::uint8_t>> png = texture::EncodePng(*image);
        if (png) {
            file.png = std::move(png).Value();
        } else {
            file.decoded = false;
            file.reason = "cannot encode the decoded image as PNG: " + png.GetError().message;
        }
    }
    return file;  // the pixels go with `image`
}

}  // namespace

int TextureSet::Add(std::string_view mapName) {
    std::string nativePath = platform::NativePath(mapName);
    std::string file = ResolvedPath(nativePath);
    if (const auto known = indexOfFile_.find(file); known != indexOfFile_.end())
        return known->second;
    files_.push_back(Load(mapName, std::move(nativePath), encodePng_));
    const int index = static_cast<int>(files_.size() - 1);
    indexOfFile_.emplace(std::move(file), index);
    return index;
}

}  // namespace zarnok::exporting
