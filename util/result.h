#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

// The one way the program's own code (outside the importer, whose results are the booleans and
// integers of its interfaces) reports a failure: a named kind for callers that react to it, and
// a message for the user, in the user's words.
namespace zarnok::util {

enum class ErrorKind {
    NotFound,     // a file or directory that is not there
    NotReadable,  // there, but cannot be opened or read
    Invalid,      // content that is malformed or of a kind we do not handle
    TooLarge,     // beyond a size or count the program accepts
    Unsupported,  // well-formed but not something this build can do
    Conflict,     // would overwrite an input or another output
    WriteFailed,  // an output could not be written
    Interrupted,  // stopped by a signal
    Internal,     // an escaped exception or a broken contract
};

struct Error {
    ErrorKind kind = ErrorKind::Internal;
    std::string message;
};

// A value, or the error that kept it from being made.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(std::move(error)) {}

    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }
    // Asking an error for its value is a broken contract: checked where assertions are on.
    T& Value() & {
        assert(Ok());
        return *value_;
    }
    const T& Value() const& {
        assert(Ok());
        return *value_;
    }
    T&& Value() && {
        assert(Ok());
        return std::move(*value_);
    }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }
    const Error& GetError() const { return error_; }

private:
    std::optional<T> value_;
    Error error_;
};

// Success without a value, or an error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    const Error& GetError() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

using Status = Result<void>;

inline Error Fail(ErrorKind kind, std::string message) {
    return Error{kind, std::move(message)};
}

}  // namespace zarnok::util
