#include "app/export/texture_set.h"

#include <algorithm>

#include "app/texture/dds_decoder.h"
#include "app/texture/png_writer.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"

namespace zarnok::exporting {
namespace {

TextureFile Load(std::string_view mapName) {
    TextureFile file;
    file.requested = std::string(mapName);
    file.nativePath = platform::NativePath(mapName);
    platform::MappedFile mapped;
    const platform::OpenError error = mapped.Open(mapName);
    file.found = error != platform::OpenError::NotFound;
    if (error != platform::OpenError::None) {
        file.reason = file.found ? std::string("cannot read: ") + platform::Describe(error)
                                 : std::string("not found");
        return file;
    }
    util::Result<texture::Image> result = texture::DecodeDds(mapped.Bytes());
    if (!result.Ok()) {
        file.reason = "cannot decode: " + result.GetError().message;
        return file;
    }
    file.decoded = true;
    const std::vector<std::uint8_t>& rgba = result->rgba;
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 255) {
            file.hasTransparency = true;
            break;
        }
    }
    file.image = std::move(result).Value();
    return file;
}

}  // namespace

int TextureSet::Add(std::string_view mapName) {
    const std::string nativePath = platform::NativePath(mapName);
    const auto known = std::find_if(files_.begin(), files_.end(), [&](const TextureFile& file) {
        return file.nativePath == nativePath;
    });
    if (known != files_.end())
        return static_cast<int>(known - files_.begin());
    files_.push_back(Load(mapName));
    return static_cast<int>(files_.size() - 1);
}

void TextureSet::EncodePngs() {
    for (TextureFile& file : files_) {
        if (!file.decoded || !file.png.empty())
            continue;
        util::Result<std::vector<std::uint8_t>> png = texture::EncodePng(*file.image);
        if (png.Ok()) {
            file.png = std::move(png).Value();
        } else {
            file.decoded = false;
            file.reason = "cannot encode the decoded image as PNG: " + png.GetError().message;
        }
    }
}

}  // namespace zarnok::exporting
