// zarnok.exe importing the sample with the plug-in's real options dialog on the desktop: the test
// finds the dialog window, ticks "Include lods", presses "Lets GO !", reads and closes the
// summary message box, and compares the program's scene with the one an answered dialog gives.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win_types.h"
#include "resources/resource_ids.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kDialogCaption = "Zarnok Models Importer";
constexpr const char* kSummaryCaption = "Zarnok Model Importer (by Pelmor)";
// A message box's text is its static control of this id.
constexpr int kMessageBoxText = 0xFFFF;

std::string BesideTest(const std::string& name) {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    const std::string path = program;
    return path.substr(0, path.rfind('\\') + 1) + name;
}

// The program whose plug-in shows the dialog: zarnok.exe beside the test, or the one
// ZARNOK_SHOWN_PROGRAM names (a copy whose plug-in is the library that ships alone, which shows
// its own dialog as the desktop host sees it).
std::string ShownProgram() {
    const char* named = std::getenv("ZARNOK_SHOWN_PROGRAM");
    return named != nullptr && *named != '\0' ? named : BesideTest("zarnok.exe");
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A run of the program; its standard output is collected when asked to.
class ProgramRun {
public:
    explicit ProgramRun(const std::string& arguments, bool collectOutput = false,
                        const std::string& program = BesideTest("zarnok.exe")) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (collectOutput && CreatePipe(&output_, &childOutput_, &inherited, 0)) {
            SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = childOutput_;
            startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
            startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        }
        std::string command = "\"" + program + "\" " + arguments;
        started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process_) != FALSE;
        if (childOutput_ != nullptr)
            CloseHandle(childOutput_);
    }
    ~ProgramRun() {
        if (started_) {
            TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        if (output_ != nullptr)
            CloseHandle(output_);
    }

    bool Started() const { return started_; }

    // Waits for the end and returns the exit status (-1 when it does not end in time).
    long Finish(std::string* output = nullptr) {
        if (output != nullptr && output_ != nullptr) {
            char buffer[4096];
            DWORD n = 0;
            while (ReadFile(output_, buffer, sizeof buffer, &n, nullptr) && n > 0)
                output->append(buffer, n);
        }
        if (WaitForSingleObject(process_.hProcess, 60'000) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<long>(code);
    }

private:
    PROCESS_INFORMATION process_{};
    HANDLE output_ = nullptr;
    HANDLE childOutput_ = nullptr;
    bool started_ = false;
};

// The top-level window of that class and caption, once it is there and visible.
HWND WaitForWindow(const char* windowClass, const char* caption) {
    for (auto waited = 0ms; waited < 30'000ms; waited += 50ms) {
        HWND window = FindWindowA(windowClass, caption);
        if (window != nullptr && IsWindowVisible(window))
            return window;
        std::this_thread::sleep_for(50ms);
    }
    return nullptr;
}

std::string WindowText(HWND window, int controlId) {
    char text[1024] = {};
    GetDlgItemTextA(window, controlId, text, sizeof text);
    return text;
}

TEST(ProgramDialog, TickingIncludeLodsOnTheDesktopImportsTheLods) {
    const std::string sample = ZARNOK_SAMPLE_MODEL;
    const std::string answered = BesideTest("answered-lods.json");
    const std::string withoutLods = BesideTest("answered-no-lods.json");
    const std::string shown = BesideTest("shown-lods.json");

    // What the dialog answered for the user gives, with and without the lods.
    std::string printed;
    {
        ProgramRun run(
            "import --yes --include-lods \"" + sample + "\" --scene-json \"" + answered + "\"",
            true);
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Finish(&printed), 0);
    }
    {
        ProgramRun run("import --yes \"" + sample + "\" --scene-json \"" + withoutLods + "\"");
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Finish(), 0);
    }
    ASSERT_NE(FileText(answered), FileText(withoutLods));

    ProgramRun run("import \"" + sample + "\" --scene-json \"" + shown + "\"", false,
                   ShownProgram());
    ASSERT_TRUE(run.Started());
    HWND dialog = WaitForWindow(nullptr, kDialogCaption);
    ASSERT_NE(dialog, nullptr) << "no options dialog on the desktop";
    HWND lods = GetDlgItem(dialog, IDC_INCLUDE_LODS);
    ASSERT_NE(lods, nullptr);
    EXPECT_EQ(WindowText(dialog, IDC_INCLUDE_LODS), "Include lods");
    EXPECT_EQ(SendMessageA(lods, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageA(lods, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(lods, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(WindowText(dialog, IDC_LETS_GO), "Lets GO !");
    SendMessageA(GetDlgItem(dialog, IDC_LETS_GO), BM_CLICK, 0, 0);

    HWND box = WaitForWindow("#32770", kSummaryCaption);
    ASSERT_NE(box, nullptr) << "no summary message box";
    const std::string text = WindowText(box, kMessageBoxText);
    EXPECT_EQ(text.rfind("Imported OK!\nImported objects : ", 0), 0u) << text;
    EXPECT_NE(text.find("\n===============================\nThanks to Halvid, Omberly"),
              std::string::npos)
        << text;
    // The answered run printed the same box: its caption, then its text.
    std::string expected = printed;
    for (std::size_t at; (at = expected.find("\r\n")) != std::string::npos;)
        expected.erase(at, 1);
    EXPECT_EQ(expected, std::string(kSummaryCaption) + "\n" + text + "\n");
    PostMessageA(box, WM_COMMAND, IDOK, 0);

    ASSERT_EQ(run.Finish(), 0);
    EXPECT_EQ(FileText(shown), FileText(answered));
}

}  // namespace
