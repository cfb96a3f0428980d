#include <gtest/gtest.h>
#include <termios.h>

#include <nlohmann/json.hpp>

#include "tests/app/program_fixture.h"
#include "tests/app/terminal_session.h"

namespace {

using namespace program_test;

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

// Enter accepts the dialog as it stands wherever the focus is, on the check box as on
// "Lets GO !", and the summary needs no key more: the program ends.
TEST(InteractiveDialog, EnterAcceptsTheDialogAsShown) {
    const struct {
        const char* name;
        std::vector<std::string> keys;
        std::size_t nodes;
    } cases[] = {
        {"Enter at once", {"\r"}, 1},
        {"tick, then Enter on the check box", {" ", "\r"}, 2},
        {"tick, Tab, then Enter on Lets GO !", {" ", "\t", "\r"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        TerminalSession session(f.Args());
        ASSERT_TRUE(session.WaitFor("Lets GO !")) << session.Screen();
        EXPECT_NE(session.Screen().find("Zarnok Models Importer"), std::string::npos);
        EXPECT_NE(session.Screen().find("Include lods"), std::string::npos);
        for (const std::string& key : c.keys)
            session.Type(key);  // the check box has the focus first
        EXPECT_EQ(session.Wait(), 0) << session.Screen();
        EXPECT_NE(session.Screen().find("Imported objects : 0" + std::to_string(c.nodes)),
                  std::string::npos)
            << session.Screen();
        EXPECT_EQ(session.Screen().find("[press Enter]"), std::string::npos);
        std::ifstream in(f.json);
        EXPECT_EQ(nlohmann::json::parse(in)["nodes"].size(), c.nodes);
    }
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

// newt cannot drive these terminals; the dialog then counts as one that cannot be shown, and
// the import goes on without asking, with the option as it was.
TEST(InteractiveDialog, ATerminalThatCannotShowTheDialogImportsWithoutAsking) {
    const std::optional<std::string> terms[] = {"dumb", "no-such-terminal", std::nullopt};
    for (const std::optional<std::string>& term : terms) {
        SCOPED_TRACE(term.value_or("(unset)"));
        Fixture f;
        TerminalSession session(f.Args(), term);
        ASSERT_TRUE(session.WaitFor("cannot show the options dialog")) << session.Screen();
        EXPECT_EQ(session.Wait(), 0);
        EXPECT_NE(session.Screen().find("Imported objects : 01"), std::string::npos);
        std::ifstream in(f.json);
        EXPECT_EQ(nlohmann::json::parse(in)["nodes"].size(), 1u);
    }
}

// The program runs under a shell that reports its exit and then the terminal's settings.
TEST(InteractiveDialog, SigtermDuringTheDialogGivesTheTerminalBack) {
    Fixture f;
    std::vector<std::string> args = {"/bin/sh", "-c",
                                     "trap : TERM; \"$0\" \"$@\"; echo \"exit $?\"; stty -a"};
    const std::vector<std::string> program = f.Args();
    args.insert(args.end(), program.begin(), program.end());
    TerminalSession session(args);
    ASSERT_TRUE(session.WaitFor("Lets GO !")) << session.Screen();
    session.SignalGroup(SIGTERM);
    ASSERT_TRUE(session.WaitFor("exit 143")) << session.Screen();
    ASSERT_TRUE(session.WaitFor("icanon")) << session.Screen();
    EXPECT_EQ(session.Wait(), 0);
    const std::string settings = session.Screen().substr(session.Screen().find("exit 143"));
    EXPECT_EQ(settings.find("-icanon"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("-echo "), std::string::npos) << settings;
    EXPECT_FALSE(fs::exists(f.json));
}

}  // namespace
