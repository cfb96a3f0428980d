/*
 * Builds a filesystem path from UTF-8 through the char8_t constructor, or from plain bytes when
 * the text is not UTF-8.
 */
#include "util/utf8_path.h"

#include "util/text_encoding.h"

namespace zarnok::util {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    if (!IsValidUtf8(utf8))
        return std::filesystem::path(utf8);
    const std::u8string_view text(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
    return std::filesystem::path(text);
}

}  // namespace zarnok::util
