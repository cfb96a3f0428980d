/*
 * Checks UTF-8 and converts Windows-1252 text to it. Utf8SequenceLength validates one sequence;
 * IsValidUtf8 steps through text with it; PathToUtf8 uses that check to keep text as it is or send
 * it through Windows1252ToUtf8. That conversion maps 0x80 to 0x9F through the table and writes
 * each code point with AppendUtf8. EscapeControls and AsciiLower work byte by byte on UTF-8 that
 * is already there.
 */
#include "util/text_encoding.h"

#include <cstdint>

namespace zarnok::util {
namespace {

// 0x80 to 0x9F of Windows-1252; 0 marks the unassigned bytes, kept as C1 controls.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one to three bytes, which covers every value its callers pass: single bytes and char16_t
// table entries. For 0xE9: 0xC0|3 and 0x80|0x29 give C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    char32_t c = 0;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, and leads above 0xF4 would decode
    // past U+10FFFF, so these ranges reject them at once.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is rejected.
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // E0 80 80 decodes to 0, which is below 0x800 for three bytes, so it is rejected.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<std::uint8_t>(ch);
        // Unassigned bytes in the table fall to the else branch and keep their own value as a C1
        // control.
        if (byte >= 0x80 && byte < 0xA0 && kHighControls[byte - 0x80] != 0)
            AppendUtf8(out, kHighControls[byte - 0x80]);
        else
            AppendUtf8(out, byte);  // Latin-1 agrees with Unicode here
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        // One bad sequence makes the whole text invalid; a lone 0xE9 does this.
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string PathToUtf8(std::string_view text) {
    // "caf\xE9" is not valid UTF-8, so it is read as Windows-1252 and becomes "café" encoded as C3
    // A9.
    return IsValidUtf8(text) ? std::string(text) : Windows1252ToUtf8(text);
}

std::string EscapeControls(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(utf8[i]);
        // C1 controls are U+0080 to U+009F, encoded C2 80 to C2 9F.
        const bool c1 = byte == 0xC2 && i + 1 < utf8.size() &&
                        static_cast<std::uint8_t>(utf8[i + 1]) < 0xA0 &&
                        static_cast<std::uint8_t>(utf8[i + 1]) >= 0x80;
        if (byte < 0x20 || byte == 0x7F || c1) {
            // For a C1 control, ++i consumes the continuation byte and shows it, so C2 85 prints
            // as \x85 instead of two bytes.
            const std::uint8_t shown = c1 ? static_cast<std::uint8_t>(utf8[++i]) : byte;
            out += "\\x";
            out += kHex[shown >> 4];
            out += kHex[shown & 15];
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    // Only A to Z change, so bytes of UTF-8 sequences are never altered.
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace zarnok::util
