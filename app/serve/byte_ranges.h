#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Which bytes of a file a request's Range header asks for, as HTTP's range rules read it: an
// end past the file is clamped, ranges that overlap or touch are merged, a start past the end is
// unsatisfiable. Several ranges that remain apart are answered with the whole file, so that an
// answer is never larger than the file.
namespace zarnok::serving {

struct RangeAnswer {
    enum class Kind {
        Whole,          // 200 with the whole file (no Range, one not understood, or several)
        Part,           // 206 with bytes [first, first + length)
        Unsatisfiable,  // 416 with "Content-Range: bytes */SIZE"
    };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

RangeAnswer ChooseRange(std::string_view rangeHeader, std::uint64_t size);

// The Content-Range value of an answer: "bytes FIRST-LAST/SIZE", or "bytes */SIZE" for 416.
std::string ContentRange(const RangeAnswer& answer, std::uint64_t size);

}  // namespace zarnok::serving
