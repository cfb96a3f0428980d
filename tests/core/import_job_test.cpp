#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/import_job.h"
#include "host/plugin_frame.h"

namespace {

// What the test importer does with the file it is given.
enum class Behaviour { AddNode, AddNothing, Fail };

// An importer that never shows its options dialog and does what the test asks of it.
class TestImport : public SceneImport {
public:
    explicit TestImport(Behaviour behaviour) : behaviour_(behaviour) {}
    int ExtCount() override { return 1; }
    const char* Ext(int) override { return "model"; }
    const char* LongDesc() override { return "Test import"; }
    const char* ShortDesc() override { return "Test import"; }
    const char* AuthorName() override { return ""; }
    const char* CopyrightMessage() override { return ""; }
    const char* OtherMessage1() override { return ""; }
    const char* OtherMessage2() override { return ""; }
    unsigned int Version() override { return 1; }
    void ShowAbout(HWND) override {}
    int DoImport(const char*, ImpInterface* ii, Interface*, BOOL) override {
        if (behaviour_ == Behaviour::Fail)
            return 0;
        if (behaviour_ == Behaviour::AddNode)
            ii->AddNodeToScene(ii->CreateNode());
        return 1;
    }

private:
    Behaviour behaviour_;
};

class TestDesc : public ClassDesc2 {
public:
    explicit TestDesc(Behaviour behaviour) : behaviour_(behaviour) {}
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return new TestImport(behaviour_); }
    const char* ClassName() override { return "TestImport"; }
    SClass_ID SuperClassID() override { return SCENE_IMPORT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x5a52, 0x4e4c); }
    const char* Category() override { return "import"; }

private:
    Behaviour behaviour_;
};

// Every command that imports goes through the job: how it ends decides what the command says
// and its exit status, the same for `import` and `render`.
TEST(ImportJob, EndsAsTheImportWentAndGivesTheTerminalsExitStatus) {
    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / "import-job-test.model";
    std::ofstream(file) << "not read by this importer";
    struct Case {
        const char* name;
        Behaviour behaviour;
        bool includeLods;
        zarnok::core::ImportEnd end;
        std::optional<int> exitStatus;
        bool hasProblem;
    };
    const Case cases[] = {
        {"a node", Behaviour::AddNode, false, zarnok::core::ImportEnd::Imported, std::nullopt,
         false},
        {"an empty scene", Behaviour::AddNothing, false, zarnok::core::ImportEnd::NothingImported,
         0, false},
        {"a failed import", Behaviour::Fail, false, zarnok::core::ImportEnd::Failed, 1, true},
        // --include-lods is carried out by ticking the dialog's box, which never came.
        {"lods without a dialog", Behaviour::AddNode, true, zarnok::core::ImportEnd::Failed, 1,
         true},
    };
    for (const Case& c : cases) {
        TestDesc* descriptor = new TestDesc(c.behaviour);  // lives on the host heap
        const zarnok::plugin_client::ImporterClass importer{descriptor, "TestImport", "import",
                                                            {"model"},  "",           ""};
        zarnok::core::ImportSettings settings;
        settings.includeLods = c.includeLods;
        settings.smoothNormals = true;  // the file is not a model: nothing reads it again
        zarnok::core::ImportJob job(settings, file.string());
        const zarnok::core::ImportJobResult result =
            job.Run({.importer = &importer, .use = zarnok::core::SceneUse::Report});
        EXPECT_EQ(result.end, c.end) << c.name;
        EXPECT_EQ(!result.problem.empty(), c.hasProblem) << c.name << ": " << result.problem;
        EXPECT_EQ(zarnok::core::ReportToTerminal(job, result), c.exitStatus) << c.name;
        EXPECT_FALSE(job.Summary()) << c.name << ": the importer showed no summary";
        delete descriptor;
    }
    std::filesystem::remove(file);
}

}  // namespace
