/*
 * Turns an OpenError into the words a user sees and into the program's util::Error, whose kind is
 * chosen from the failure and whose message is those same words.
 */
#include "platform/mapped_file.h"

namespace zarnok::platform {

const char* Describe(OpenError error) {
    switch (error) {
        case OpenError::None:
            return "no error";
        case OpenError::NotFound:
            return "no such file";
        case OpenError::NotReadable:
            return "not readable";
        case OpenError::IsDirectory:
            return "a directory, not a file";
        case OpenError::NotRegularFile:
            return "not a regular file";
        case OpenError::Empty:
            return "empty file";
        case OpenError::MapFailed:
            return "cannot be mapped into memory";
        case OpenError::Changed:
            return "changed while being read";
        case OpenError::TooLarge:
            return "4 GiB or larger, which no model or texture file is";
    }
    // Reached only for a value outside the enumeration, such as one cast from an integer.
    return "unknown error";
}

util::Error ToError(OpenError error) {
    // Failures not named below (NotReadable, IsDirectory, NotRegularFile, MapFailed, Changed) keep
    // this kind; None is not a failure, so asking for its error counts as Internal.
    util::ErrorKind kind = util::ErrorKind::NotReadable;
    switch (error) {
        case OpenError::NotFound:
            kind = util::ErrorKind::NotFound;
            break;
        case OpenError::Empty:
            kind = util::ErrorKind::Invalid;
            break;
        case OpenError::TooLarge:
            kind = util::ErrorKind::TooLarge;
            break;
        case OpenError::None:
            kind = util::ErrorKind::Internal;
            break;
        default:
            break;
    }
    return util::Fail(kind, Describe(error));
}

}  // namespace zarnok::platform
