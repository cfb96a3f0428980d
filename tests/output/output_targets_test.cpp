/*
 * Checks the rules for where a run may write its outputs, judged before anything is written. The
 * fixture fills a temporary folder with a regular file, a folder, a symbolic link to the input, a
 * hard link to an existing output, and a named pipe, and records input.model as this run's input.
 * Each case passes absolute paths to CheckOutputTargets or CheckOutputPlaces, and Message turns
 * the resulting status into text naming files relative to the folder.
 */
#include "app/output/output_targets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/output/file_identities.h"

namespace zarnok::output {
namespace {

namespace fs = std::filesystem;

class OutputTargets : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named by process id and cleared first, so files left by an earlier run
        // with the same id cannot change the cases.
        dir_ = fs::temp_directory_path() / ("zarnok_output_targets_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "folder");
        std::ofstream(dir_ / "input.model") << "model";
        std::ofstream(dir_ / "old.glb") << "old";
        fs::create_symlink(dir_ / "input.model", dir_ / "link-to-input.glb");
        // Two names for one file, for the duplicate-output case.
        fs::create_hard_link(dir_ / "old.glb", dir_ / "old-again.glb");
        // A named pipe is a file that is not a regular file.
        ASSERT_EQ(mkfifo((dir_ / "pipe.glb").c_str(), 0600), 0);
        inputs_.AddFile((dir_ / "input.model").string());
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string At(const std::string& name) const { return (dir_ / name).string(); }
    // The status's message with the folder's name taken out, or "" for success.
    std::string Message(const util::Status& status) const {
        if (status)
            return "";
        std::string message = status.GetError().message;
        const std::string prefix = dir_.string() + "/";
        // Every occurrence of the folder prefix is erased, so messages naming more than one path
        // can be compared by their relative names.
        for (std::size_t at; (at = message.find(prefix)) != std::string::npos;)
            message.erase(at, prefix.size());
        return message;
    }

    fs::path dir_;
    FileIdentities inputs_;
};

// Duplicates are judged by the file a path names, not by its spelling: "folder/../new.glb" repeats
// "new.glb", and a hard link repeats its target. The message names the second path of the pair. A
// new file, or an existing regular one, is accepted.
TEST_F(OutputTargets, OutputsReplaceOnlyRegularFilesNoInputAndNoneTwice) {
    struct Case {
        std::vector<std::string> names;
        std::string message;
    };
    const Case cases[] = {
        {{"new.glb", "new.obj"}, ""},
        {{"old.glb"}, ""},
        {{"folder"}, "folder: is a directory"},
        {{"pipe.glb"}, "pipe.glb: not a regular file (outputs replace regular files only)"},
        {{"input.model"}, "input.model: refusing to overwrite an input file of this run"},
        // Judged by the file a link leads to, not by the link's name.
        {{"link-to-input.glb"},
         "link-to-input.glb: refusing to overwrite an input file of this run"},
        {{"new.glb", "folder/../new.glb"},
         "folder/../new.glb: named twice among the outputs of this run"},
        {{"old.glb", "old-again.glb"}, "old-again.glb: named twice among the outputs of this run"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (const std::string& name : c.names)
            paths.push_back(At(name));
        EXPECT_EQ(Message(CheckOutputTargets(paths, inputs_)), c.message) << c.names.front();
    }
}

TEST_F(OutputTargets, PlacesMustBeFileNamesInFoldersThatExist) {
    struct Case {
        std::string name;
        std::string message;
    };
    // At 256 bytes the name is one byte over the 255 that a single name may hold.
    const std::string longName(256, 'n');
    // A path must end in a file name, and every folder above it must exist and really be a folder;
    // "old.glb" is a regular file, so it cannot hold "new.glb".
    const Case cases[] = {
        {"new.glb", ""},
        {"folder/new.glb", ""},
        {"folder/..", "folder/..: names a folder; give a file name"},
        {"folder/", "folder/: names a folder; give a file name"},
        {longName, longName + ": the file name has 256 bytes; a name may have at most 255"},
        {"missing/new.glb", "missing/new.glb: there is no folder missing"},
        {"old.glb/new.glb", "old.glb/new.glb: old.glb is not a folder"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> paths{At(c.name)};
        EXPECT_EQ(Message(CheckOutputPlaces(paths)), c.message) << c.name;
    }
}

// Asking whether a folder takes new files leaves nothing behind in it.
TEST_F(OutputTargets, CheckingAPlaceLeavesTheFolderAsItWas) {
    const std::vector<std::string> paths{At("folder/a.glb"), At("folder/b.glb")};
    // Both files go in the same folder, and after the check the folder is still empty.
    ASSERT_TRUE(CheckOutputPlaces(paths));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

}  // namespace
}  // namespace zarnok::output
