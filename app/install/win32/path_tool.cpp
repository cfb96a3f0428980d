// zarnok-path.exe add|remove FOLDER: puts the folder on the user's PATH, or takes it off, for the
// installer and its uninstaller. The installer's own strings are cut at 1024 characters, which
// would truncate a long PATH; here the whole value is read, edited and written back, keeping its
// type (a PATH with %VARIABLES% stays expandable). Exit status 0 when done, 1 on failure.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/install/user_path.h"

namespace {

constexpr const wchar_t* kEnvironmentKey = L"Environment";
constexpr const wchar_t* kPathValue = L"Path";
// Far beyond what Windows lets a PATH grow to: a larger value is refused, not read.
constexpr DWORD kLargestValue = 1 << 20;

std::string Utf8(std::wstring_view text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

std::wstring Wide(std::string_view text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
    return result;
}

int Fail(const char* what, LSTATUS status) {
    std::fprintf(stderr, "zarnok-path: %s (error %ld)\n", what, static_cast<long>(status));
    return 1;
}

int Run(bool add, const std::wstring& folder) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kEnvironmentKey, 0, nullptr, 0,
                                     KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return Fail("cannot open the user's environment", status);
    DWORD type = REG_EXPAND_SZ;
    DWORD bytes = 0;
    std::wstring value;
    status = RegQueryValueExW(key, kPathValue, nullptr, &type, nullptr, &bytes);
    const bool existed = status == ERROR_SUCCESS;
    if (existed) {
        if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes > kLargestValue) {
            RegCloseKey(key);
            return Fail("the user's PATH is not a string of a sensible size", ERROR_INVALID_DATA);
        }
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        status = RegQueryValueExW(key, kPathValue, nullptr, &type,
                                  reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        if (status != ERROR_SUCCESS) {
            RegCloseKey(key);
            return Fail("cannot read the user's PATH", status);
        }
        value.assign(buffer.data());  // up to its terminating NUL, if it has one
    } else if (status != ERROR_FILE_NOT_FOUND) {
        RegCloseKey(key);
        return Fail("cannot read the user's PATH", status);
    }
    const std::string before = Utf8(value);
    const std::string after = add ? zarnok::install::WithEntry(before, Utf8(folder))
                                  : zarnok::install::WithoutEntry(before, Utf8(folder));
    if (existed && after == before) {
        RegCloseKey(key);
        return 0;
    }
    if (after.empty()) {
        // Only our folder was on it: the value goes, as it was before we made it.
        status = existed ? RegDeleteValueW(key, kPathValue) : ERROR_SUCCESS;
    } else {
        const std::wstring written = Wide(after);
        status =
            RegSetValueExW(key, kPathValue, 0, type, reinterpret_cast<const BYTE*>(written.c_str()),
                           static_cast<DWORD>((written.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return Fail("cannot write the user's PATH", status);
    // Programs started from now on (Explorer's, a new command prompt) see the new PATH.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(kEnvironmentKey), SMTO_ABORTIFHUNG, 5000, &result);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring action = argc == 3 ? argv[1] : L"";
    if (action != L"add" && action != L"remove") {
        std::fputs("usage: zarnok-path add|remove FOLDER\n", stderr);
        return 2;
    }
    return Run(action == L"add", argv[2]);
}
