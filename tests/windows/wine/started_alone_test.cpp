// zarnok.exe started as Explorer starts it: in a console of its own (CREATE_NEW_CONSOLE), without
// arguments. It shows how to use it and waits; a key typed into its console (written there from
// this test, attached to that console) ends it with status 0. Started in a console it shares, as
// from a command prompt, it says a command is needed and ends at once.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring BesideTest(const wchar_t* name) {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::wstring path = program;
    return path.substr(0, path.rfind(L'\\') + 1) + name;
}

// The program started with `flags`; ended when the test ends.
class Started {
public:
    explicit Started(DWORD flags) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + BesideTest(L"zarnok.exe") + L"\"";
        started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr,
                                  nullptr, &startup, &process_) != FALSE;
    }
    ~Started() {
        if (!started_)
            return;
        TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    bool Ok() const { return started_; }
    HANDLE Process() const { return process_.hProcess; }
    DWORD Id() const { return process_.dwProcessId; }
    // The exit status after at most `ms`, or STILL_ACTIVE.
    DWORD Ended(DWORD ms) const {
        DWORD status = STILL_ACTIVE;
        if (WaitForSingleObject(process_.hProcess, ms) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }

private:
    bool started_ = false;
    PROCESS_INFORMATION process_{};
};

// The text on the screen of the console this process is attached to.
std::wstring ScreenText() {
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring text;
    if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info)) {
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        std::vector<wchar_t> buffer(cells);
        DWORD read = 0;
        if (ReadConsoleOutputCharacterW(screen, buffer.data(), cells, COORD{0, 0}, &read))
            text.assign(buffer.data(), read);
    }
    if (screen != INVALID_HANDLE_VALUE)
        CloseHandle(screen);
    return text;
}

// A key pressed and released in the console this process is attached to.
bool TypeKey(wchar_t key) {
    HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return false;
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        records[i].Event.KeyEvent.bKeyDown = i == 0;
        records[i].Event.KeyEvent.wRepeatCount = 1;
        records[i].Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(towupper(key));
        records[i].Event.KeyEvent.uChar.UnicodeChar = key;
    }
    DWORD written = 0;
    const bool typed = WriteConsoleInputW(input, records, 2, &written) && written == 2;
    CloseHandle(input);
    return typed;
}

TEST(StartedAlone, InAConsoleOfItsOwnItShowsHowToUseItAndWaitsForAKey) {
    FreeConsole();
    Started program(CREATE_NEW_CONSOLE);
    ASSERT_TRUE(program.Ok());
    // Attached, this test would share the console: only once the program has looked at it
    // (it does so first thing; a program that found it shared ends at once, failing the test).
    ASSERT_EQ(program.Ended(8000), STILL_ACTIVE) << "ended without waiting for a key";
    std::wstring screen;
    for (int i = 0; i < 300 && screen.find(L"Press any key") == std::wstring::npos; ++i) {
        Sleep(100);
        FreeConsole();
        if (AttachConsole(program.Id()))
            screen = ScreenText();
    }
    ASSERT_NE(screen.find(L"Press any key"), std::wstring::npos) << "no welcome in 30 s";
    EXPECT_NE(screen.find(L"zarnok convert --gallery content -o converted"), std::wstring::npos);
    EXPECT_NE(screen.find(L"drop the folder on"), std::wstring::npos);
    // Shown, and still there for the user to read.
    EXPECT_EQ(program.Ended(2000), STILL_ACTIVE);
    ASSERT_TRUE(TypeKey(L'x'));
    FreeConsole();
    EXPECT_EQ(program.Ended(30000), 0u);
}

TEST(StartedAlone, InAConsoleItSharesItNeedsACommandAndDoesNotWait) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    Started program(0);
    ASSERT_TRUE(program.Ok());
    EXPECT_EQ(program.Ended(30000), 2u);
    FreeConsole();
}

}  // namespace
