/*
 * Opens plug-in libraries with LoadLibraryA and resolves entry points by ordinal only, turning
 * system error codes into one-line messages.
 */
#include <string>

#include "app/plugin_client/plugin_loader.h"
#include "platform/win_types.h"

namespace zarnok::plugin_client::plugin_loader {
namespace {

// The system's words for an error code, on one line.
std::string SystemMessage(DWORD code) {
    char text[512] = {};
    // The answer is the number of characters written, 0 when the system has no text, which leaves
    // `message` empty and falls back to the code number.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    // Trims the trailing line break and full stop of the system text, so "...not found.\r\n"
    // becomes "...not found".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty())
        message = "error " + std::to_string(code);
    return message;
}

}  // namespace

util::Result<void*> Open(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Only a missing path or a directory is refused here; any other file goes on to LoadLibraryA.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return util::Fail(util::ErrorKind::NotReadable, "not a regular file");
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr)
        return util::Fail(util::ErrorKind::Invalid, SystemMessage(GetLastError()));
    return static_cast<void*>(library);
}

void Close(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

void* Entry(void* library, const char*, unsigned ordinal) {
    // The name is ignored: MAKEINTRESOURCEA passes the ordinal in place of a name, so the lookup
    // is by export number.
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
}

}  // namespace zarnok::plugin_client::plugin_loader
