#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A narrow (8-bit, host code page) string, as the host's string-taking calls expect.
class CStr {
public:
    CStr() = default;
    CStr(const char* text) : text_(text != nullptr ? text : "") {}
    CStr(std::string text) : text_(std::move(text)) {}
    CStr(std::string_view text) : text_(text) {}

    const char* data() const { return text_.c_str(); }
    std::size_t Length() const { return text_.size(); }
    const std::string& str() const { return text_; }
    bool operator==(const CStr&) const = default;

private:
    std::string text_;
};
