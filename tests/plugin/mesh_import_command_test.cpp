/*
 * Runs the mesh import command end to end on model files written into a per-test temporary content
 * tree. Each Import call installs the test presenter and makes the scene active for that call
 * only, then hands the host-form path to RunImport, whose options dialog the presenter answers by
 * script. The tests check the summary message and its counts, that closing the dialog or a failed
 * load adds no nodes and shows no message, that the include-lods option stays on across imports
 * although the box reopens unticked, and that a presenter which cannot show dialogs still lets the
 * import proceed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "format/chunk_ids.h"
#include "host/import_interface.h"
#include "host/scene.h"
#include "import/mesh_import_command.h"
#include "platform/paths.h"
#include "resources/resource_ids.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/plugin/test_presenter.h"
#include "tests/support/chunk_writer.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChunkWriter;

// A mesh chunk of three vertices and the given number of indices (0, 1, 2 repeated).
void AddMesh(ChunkWriter& w, int indexCount, const char* material = "m") {
    // Each mesh is a nested chunk with id 0 wrapping its names, three static vertices and the
    // index list, so a count of 0 still writes an index chunk, just with no indices; the y value
    // of x squared keeps the three vertices distinct.
    w.Begin(0);
    w.Begin(MESH_CHUNK_NAMES).Str("t").Str(material).Str("").End();
    w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(3);
    for (float x : {0.0f, 1.0f, 2.0f})
        testing_support::WriteStaticVertex(w, {x, x * x, 0});
    w.End();
    // Indices cycle 0, 1, 2, so 12 indices form four triangles, each over the same three vertices.
    w.Begin(MESH_CHUNK_INDICES).U32(static_cast<std::uint32_t>(indexCount));
    for (int i = 0; i < indexCount; ++i)
        w.U16(static_cast<std::uint16_t>(i % 3));
    w.End();
    w.End();
}

class MeshImportCommand : public ::testing::Test {
protected:
    // gIncludeLods is module-wide state that an earlier test may have left on, so it is reset
    // before every test; the default script accepts the dialog with the go button.
    void SetUp() override {
        module = EnterModule();
        gIncludeLods = false;
        // The test's name in the directory keeps the tests of one process from sharing files, and
        // TearDown removes the parent so the whole per-test tree goes.
        root = fs::temp_directory_path() /
               ("zarnok_import_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()) /
               "content";
        fs::create_directories(root / "meshes");
        presenter.script = [](zarnok::platform::DialogWindow& d) { d.Click(IDC_LETS_GO); };
    }
    void TearDown() override { fs::remove_all(root.parent_path()); }

    std::string Write(const std::string& name, const std::function<void(ChunkWriter&)>& body) {
        ChunkWriter w;
        body(w);
        const fs::path path = root / "meshes" / name;
        testing_support::WriteFile(path, w.Data());
        // The file is written with native separators but returned converted by HostPath, the form
        // RunImport receives throughout these tests.
        return zarnok::platform::HostPath(path.string());
    }
    std::string WriteModel(const std::string& name, std::initializer_list<int> indexCounts) {
        return Write(name, [&](ChunkWriter& w) {
            w.Begin(CHUNK_MESH_LIST);
            for (int count : indexCounts)
                AddMesh(w, count);
            w.End();
        });
    }
    // Both scopes end with this call, so the presenter and the active scene are uninstalled before
    // the test inspects them; the local int is passed only to satisfy the call and its value is
    // never checked.
    int Import(const std::string& path) {
        PresenterScope scope(presenter);
        ActiveSceneScope active(scene);
        HostImportInterface importInterface(scene);
        int fake;
        return RunImport(module, path.c_str(), &importInterface, &fake);
    }

    HINSTANCE module = nullptr;
    fs::path root;
    TestPresenter presenter;
    HostScene scene;
};

TEST_F(MeshImportCommand, SummaryCountsObjectsAndTrianglesAsRead) {
    // Index counts 12, 6 and 0 give 4, 2 and 0 triangles, so the summary shows two objects and six
    // polygons: the mesh without indices is not counted as an object, yet the file still loads and
    // returns 1.
    ASSERT_EQ(Import(WriteModel("three.model", {12, 6, 0})), 1);
    ASSERT_EQ(presenter.messages.size(), 1u);
    const auto& message = presenter.messages[0];
    EXPECT_EQ(message.text,
              "Imported OK!\nImported objects : 02\nTotal polygons count : 6\n"
              "===============================\nThanks to Halvid, Omberly");
    EXPECT_EQ(message.caption, "Zarnok Model Importer (by Pelmor)");
    EXPECT_EQ(message.flags, 0x40u);
    EXPECT_EQ(message.owner, nullptr);
    EXPECT_EQ(scene.Nodes().size(), 2u);
    EXPECT_EQ(scene.RedrawCount(), 1);
}

TEST_F(MeshImportCommand, ObjectCountHasAtLeastTwoDigitsAndIsNeverCut) {
    for (int meshes : {7, 100}) {
        ChunkWriter unused;
        const std::string path = Write("many.model", [meshes](ChunkWriter& w) {
            w.Begin(CHUNK_MESH_LIST);
            for (int i = 0; i < meshes; ++i)
                AddMesh(w, 3);
            w.End();
        });
        presenter.messages.clear();
        ASSERT_EQ(Import(path), 1);
        ASSERT_EQ(presenter.messages.size(), 1u);
        // Seven meshes of three indices each give seven triangles, padded to 07; with 100 meshes
        // all three digits are kept.
        const std::string expected = meshes == 7
                                         ? "Imported objects : 07\nTotal polygons count : 7\n"
                                         : "Imported objects : 100\nTotal polygons count : 100\n";
        EXPECT_NE(presenter.messages[0].text.find(expected), std::string::npos)
            << presenter.messages[0].text;
    }
}

TEST_F(MeshImportCommand, ClosingTheDialogImportsNothingAndSucceeds) {
    presenter.script = [](zarnok::platform::DialogWindow& d) { d.CloseCommand(); };
    EXPECT_EQ(Import(WriteModel("a.model", {3})), 1);
    EXPECT_TRUE(scene.Nodes().empty());
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_EQ(scene.RedrawCount(), 0);
}

TEST_F(MeshImportCommand, AFailedLoadReturnsZeroWithoutAMessage) {
    // Both a model whose only mesh has no indices and a path that does not exist count as failed
    // loads: they return 0 and leave the scene empty.
    EXPECT_EQ(Import(WriteModel("empty.model", {0})), 0);
    EXPECT_EQ(Import(zarnok::platform::HostPath((root / "missing.model").string())), 0);
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_TRUE(scene.Nodes().empty());
}

TEST_F(MeshImportCommand, IncludeLodsOptionPersistsBetweenImports) {
    Write("body.mesh", [](ChunkWriter& w) {
        w.Begin(CHUNK_MESH_LIST);
        AddMesh(w, 3, "x\\body");
        w.End();
    });
    Write("body_lod1.mesh", [](ChunkWriter& w) {
        w.Begin(CHUNK_MESH_LIST);
        AddMesh(w, 3, "x\\body_lod1");
        w.End();
    });
    // The references chunk names both mesh files in one comma-separated string; whether the second
    // is imported depends on the include-lods option.
    const std::string model = Write("refs.model", [](ChunkWriter& w) {
        w.Begin(CHUNK_MESH_REFS).U32(1).Str("body,body_lod1").End();
    });

    // First import after loading: the box is not touched, level-of-detail files stay out.
    ASSERT_EQ(Import(model), 1);
    EXPECT_EQ(scene.Nodes().size(), 1u);

    // Ticking the box brings them in.
    presenter.script = [](zarnok::platform::DialogWindow& d) {
        d.Click(IDC_INCLUDE_LODS);
        d.Click(IDC_LETS_GO);
    };
    ASSERT_EQ(Import(model), 1);
    // Nodes accumulate because every import adds to the same scene: the first import added one,
    // this one adds two, making three.
    EXPECT_EQ(scene.Nodes().size(), 1u + 2u);

    // The next dialog opens unticked, yet the option is still on.
    presenter.script = [](zarnok::platform::DialogWindow& d) { d.Click(IDC_LETS_GO); };
    ASSERT_EQ(Import(model), 1);
    EXPECT_EQ(scene.Nodes().size(), 3u + 2u);
    // The last dialog opened with the box unticked, yet two nodes were added, so the option lives
    // in gIncludeLods rather than in the dialog's starting state.
    EXPECT_EQ(presenter.checkStatesSeen.back(), zarnok::platform::kUnchecked);
}

TEST_F(MeshImportCommand, WithoutADialogTheImportGoesOnWithTheCurrentOption) {
    // With canShow false the presenter refuses the dialog; the import still proceeds with
    // gIncludeLods as SetUp left it, off, and still shows its summary.
    presenter.canShow = false;
    ASSERT_EQ(Import(WriteModel("a.model", {3, 3})), 1);
    EXPECT_EQ(presenter.dialogsShown, 0);
    EXPECT_EQ(scene.Nodes().size(), 2u);
    EXPECT_EQ(presenter.messages.size(), 1u);
}

}  // namespace
