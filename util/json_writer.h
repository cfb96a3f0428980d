/*
 * Builds JSON text in one string as calls arrive, with no tree kept in memory. Open and Close push
 * and pop one flag per open object or array; Separate reads the top flag to put a comma before
 * every value but the first in it, and afterKey_ lets the value that follows a key skip both the
 * flag and the comma. Strings go through PathToUtf8 and then escaping. Take hands over the
 * finished text.
 */
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/text_encoding.h"

namespace zarnok::util {

// A small streaming JSON writer. Floats are written in the shortest form that reads back as the
// same single-precision value. Strings are UTF-8; text that is not (a name in the host's code
// page that no caller converted) is read as Windows-1252, so the output is always valid JSON.
class JsonWriter {
public:
    JsonWriter& BeginObject() { return Open('{'); }
    JsonWriter& EndObject() { return Close('}'); }
    JsonWriter& BeginArray() { return Open('['); }
    JsonWriter& EndArray() { return Close(']'); }

    // The key goes through Separate like any value, so keys are comma-separated; setting afterKey_
    // afterwards keeps the next value from adding a comma after the colon.
    JsonWriter& Key(std::string_view key) {
        Separate();
        WriteString(key);
        out_ += ':';
        afterKey_ = true;
        return *this;
    }
    JsonWriter& String(std::string_view text) {
        Separate();
        WriteString(text);
        return *this;
    }
    JsonWriter& Float(float value) {
        Separate();
        // NaN is the only value unequal to itself, and an infinity minus itself is NaN, which is
        // not 0, so both cases land here while every finite value passes.
        if (value != value || value - value != 0) {
            out_ += "null";  // NaN and infinities have no JSON form
            return *this;
        }
        char buffer[32];
        // With no format given, to_chars on a float writes the shortest text that parses back to
        // the same float, so 0.1f comes out as 0.1.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, result.ptr);
        return *this;
    }
    JsonWriter& Int(std::int64_t value) {
        Separate();
        out_ += std::to_string(value);
        return *this;
    }
    JsonWriter& UInt(std::uint64_t value) {
        Separate();
        out_ += std::to_string(value);
        return *this;
    }
    JsonWriter& Bool(bool value) {
        Separate();
        out_ += value ? "true" : "false";
        return *this;
    }
    JsonWriter& Null() {
        Separate();
        out_ += "null";
        return *this;
    }
    template <class Range>
    JsonWriter& Floats(const Range& values) {
        BeginArray();
        // Each element is converted to float before it is written.
        for (float v : values)
            Float(v);
        return EndArray();
    }

    // Moves the text out, leaving out_ as a moved-from string.
    std::string Take() { return std::move(out_); }

private:
    JsonWriter& Open(char bracket) {
        Separate();
        out_ += bracket;
        first_.push_back(true);
        return *this;
    }
    // Close does not call Separate, so no comma ever goes before a closing bracket.
    JsonWriter& Close(char bracket) {
        out_ += bracket;
        first_.pop_back();
        return *this;
    }
    // For BeginArray, Int(1), Int(2): Open pushes true, Int(1) sets it false with no comma, and
    // Int(2) finds false and writes ',', giving "[1,2". At top level the stack is empty and
    // nothing is added.
    void Separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back())
                out_ += ',';
            first_.back() = false;
        }
    }
    void WriteString(std::string_view text) {
        static constexpr char kHex[] = "0123456789abcdef";
        // Conversion comes before escaping, so the escapes below work on UTF-8 bytes only.
        const std::string utf8 = PathToUtf8(text);
        out_ += '"';
        for (unsigned char c : utf8) {
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        out_ += "\\u00";
                        out_ += kHex[c >> 4];
                        out_ += kHex[c & 15];
                    } else {
                        out_ += static_cast<char>(c);
                    }
            }
        }
        out_ += '"';
    }

    std::string out_;
    // One entry per open container, true until its first value is written.
    std::vector<bool> first_;
    bool afterKey_ = false;
};

}  // namespace zarnok::util
