#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/import_run.h"
#include "app/plugin_client/scripted_presenter.h"
#include "host/plugin_frame.h"

namespace {

// An importer that adds one node and never shows its options dialog, as the plug-in does when
// the system cannot make the dialog (Wine with no display).
class NoDialogImport : public SceneImport {
public:
    int ExtCount() override { return 1; }
    const char* Ext(int) override { return "model"; }
    const char* LongDesc() override { return "No dialog"; }
    const char* ShortDesc() override { return "No dialog"; }
    const char* AuthorName() override { return ""; }
    const char* CopyrightMessage() override { return ""; }
    const char* OtherMessage1() override { return ""; }
    const char* OtherMessage2() override { return ""; }
    unsigned int Version() override { return 1; }
    void ShowAbout(HWND) override {}
    int DoImport(const char*, ImpInterface* ii, Interface*, BOOL) override {
        ii->AddNodeToScene(ii->CreateNode());
        return 1;
    }
};

class NoDialogDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return new NoDialogImport; }
    const char* ClassName() override { return "NoDialogImport"; }
    SClass_ID SuperClassID() override { return SCENE_IMPORT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x5a52, 0x4e4b); }
    const char* Category() override { return "import"; }
};

// --include-lods is carried out by ticking the dialog's box; an import whose dialog never came
// read no level-of-detail files, and says so rather than succeed without them.
TEST(ImportRun, LevelsOfDetailAskedForFailWhenTheOptionsDialogNeverCame) {
    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / "import-run-test.model";
    std::ofstream(file) << "not read by this importer";
    NoDialogDesc* descriptor = new NoDialogDesc;  // lives on the host heap, as plug-ins' do
    const zarnok::plugin_client::ImporterClass importer{
        descriptor, "NoDialogImport", "import", {"model"}, "", ""};
    for (const bool lods : {false, true}) {
        zarnok::core::ImportSettings settings;
        settings.includeLods = lods;
        zarnok::plugin_client::ScriptedPresenter presenter(
            lods ? std::vector<std::string>{"Include lods"} : std::vector<std::string>{}, nullptr);
        zarnok::core::ImportRun run(settings, file.string());
        const zarnok::util::Status imported = run.Import(importer, presenter);
        EXPECT_EQ(static_cast<bool>(imported), !lods) << "--include-lods " << lods;
        if (lods) {
            ASSERT_FALSE(imported);
            EXPECT_NE(imported.GetError().message.find("options dialog could not be shown"),
                      std::string::npos)
                << imported.GetError().message;
        }
    }
    delete descriptor;
    std::filesystem::remove(file);
}

}  // namespace
