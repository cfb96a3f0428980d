/*
 * Runs the DDS decoder on one input. It traps when a refusal gives no message, or when a decoded
 * image is empty or its RGBA buffer is not four bytes per pixel. The returned line records success
 * and the image size.
 */
#include "app/texture/dds_decoder.h"
#include "fuzz/harnesses.h"

namespace zarnok::fuzz {

std::string RunDdsInput(std::span<const std::uint8_t> input) {
    const util::Result<texture::Image> result = texture::DecodeDds(input);
    if (!result.Ok()) {
        if (result.GetError().message.empty())
            Violated("a refused texture says why");
        return "decoded=0";
    }
    const texture::Image& image = *result;
    if (image.width == 0 || image.height == 0)
        Violated("a decoded image has pixels");
    // Width is widened to size_t before the multiplication, so large dimensions cannot wrap inside
    // the check. A 2x2 image must hold 16 bytes.
    if (image.rgba.size() != std::size_t{image.width} * image.height * 4)
        Violated("a decoded image holds width * height RGBA pixels");
    return "decoded=1 " + std::to_string(image.width) + "x" + std::to_string(image.height);
}

}  // namespace zarnok::fuzz
