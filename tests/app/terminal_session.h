#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

namespace program_test {

// A program on a pseudo-terminal of 90 x 30, driven by keys as a user would.
class TerminalSession {
public:
    // `term` is the TERM the program sees; none leaves it unset.
    explicit TerminalSession(const std::vector<std::string>& args,
                             std::optional<std::string> term = "xterm") {
        winsize size{};
        size.ws_row = 30;
        size.ws_col = 90;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (term)
                setenv("TERM", term->c_str(), 1);
            else
                unsetenv("TERM");
            testing_support::ExecProgram(args);
        }
    }
    ~TerminalSession() {
        if (pid_ > 0 && status_ == kRunning) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Reads the screen output until `text` appears (true) or ten seconds pass (false).
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (screen_.find(text, seen_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ReadSome(100);
        }
        seen_ = screen_.find(text, seen_) + text.size();
        return true;
    }
    void Type(const std::string& keys) {
        // Keys one at a time with a pause, so an Escape is not taken for the start of a sequence.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ssize_t written = write(master_, keys.data(), keys.size());
        (void)written;
    }
    void Signal(int signal) { kill(pid_, signal); }
    // To every process of the session (the program is its leader, children join its group).
    void SignalGroup(int signal) { kill(-pid_, signal); }
    // The exit status, or 128 + the signal when one ended the program.
    int Wait() {
        while (ReadSome(100)) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        killed_ = !WIFEXITED(status);
        status_ = killed_ ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        return status_;
    }
    // Whether the program died of a signal instead of exiting (valid after Wait).
    bool Killed() const { return killed_; }
    const std::string& Screen() const { return screen_; }

private:
    static constexpr int kRunning = -1;

    bool ReadSome(int milliseconds) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, milliseconds) <= 0)
            return true;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        screen_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int status_ = kRunning;
    bool killed_ = false;
    std::string screen_;
    std::size_t seen_ = 0;
};

}  // namespace program_test
