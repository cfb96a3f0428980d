#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/app/program_fixture.h"

namespace {

using namespace program_test;

// The program on a pseudo-terminal, driven by keys as a user would.
class TerminalSession {
public:
    explicit TerminalSession(const std::vector<std::string>& args) {
        winsize size{};
        size.ws_row = 30;
        size.ws_col = 90;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("TERM", "xterm", 1);
            testing_support::ExecProgram(args);
        }
    }
    ~TerminalSession() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }

    // Reads the screen output until `text` appears (true) or a few seconds pass (false).
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (screen_.find(text, seen_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
            }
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
    int Wait() {
        while (ReadSome(100)) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return status_;
    }
    const std::string& Screen() const { return screen_; }

private:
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
    int status_ = -1;
    std::string screen_;
    std::size_t seen_ = 0;
};

struct Fixture {
    TempContent content;
    std::string model;
    fs::path json;
    Fixture() {
        content.Write("meshes/body.mesh", Triangles({"x\\body"}));
        content.Write("meshes/body_lod1.mesh", Triangles({"x\\body_lod1"}));
        ChunkWriter w;
        w.Begin(CHUNK_MESH_REFS).U32(1).Str("body,body_lod1").End();
        model = content.Write("meshes/m.model", w.Take());
        json = content.root / "scene.json";
    }
    std::vector<std::string> Args() const {
        return {ZARNOK_PROGRAM, "import", "--interactive", "--scene-json", json.string(), model};
    }
};

TEST(InteractiveDialog, TickTheBoxThenLetsGo) {
    Fixture f;
    TerminalSession session(f.Args());
    ASSERT_TRUE(session.WaitFor("Lets GO !")) << session.Screen();
    EXPECT_NE(session.Screen().find("Zarnok Models Importer"), std::string::npos);
    EXPECT_NE(session.Screen().find("Include lods"), std::string::npos);
    session.Type(" ");   // the check box has the focus first
    session.Type("\r");  // Enter on the check box does nothing
    session.Type("\t");
    session.Type("\r");
    ASSERT_TRUE(session.WaitFor("[press Enter]")) << session.Screen();
    EXPECT_NE(session.Screen().find("Imported objects : 02"), std::string::npos);
    session.Type("\r");
    EXPECT_EQ(session.Wait(), 0);
    std::ifstream in(f.json);
    EXPECT_EQ(nlohmann::json::parse(in)["nodes"].size(), 2u);
}

TEST(InteractiveDialog, EscapeLeavesItOpenAndTheCloseKeyImportsNothing) {
    Fixture f;
    TerminalSession session(f.Args());
    ASSERT_TRUE(session.WaitFor("Lets GO !")) << session.Screen();
    session.Type("\x1b");
    session.Type("\x1b[21~");  // F10: the window's close command
    EXPECT_EQ(session.Wait(), 0);
    EXPECT_EQ(session.Screen().find("Imported OK!"), std::string::npos);
    EXPECT_FALSE(fs::exists(f.json));
}

}  // namespace
