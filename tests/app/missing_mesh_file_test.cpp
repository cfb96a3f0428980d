// A referenced mesh file that cannot be opened is said, counted and, under --strict, fatal, in
// every command that imports: the importer itself skips it without a word.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/app/program_fixture.h"

namespace {

using namespace program_test;
using testing_support::ProgramResult;

// content/meshes/camp.model: a triangle of its own, and references to hut.mesh (there) and
// figure.mesh (not there unless asked for).
struct Camp {
    TempContent temp;
    fs::path model = temp.root / "meshes" / "camp.model";
    fs::path figure = temp.root / "meshes" / "figure.mesh";
    fs::path out = temp.root.parent_path() / "out";

    explicit Camp(bool withFigure) {
        ChunkWriter w;
        w.Begin(CHUNK_MESH_LIST);
        WriteTriangle(w, "", "camp", "");
        w.End();
        w.Begin(CHUNK_MESH_REFS).U32(1).Str("hut,figure").End();
        temp.Write("meshes/camp.model", w.Take());
        temp.Write("meshes/hut.mesh", Triangles({"hut"}));
        if (withFigure)
            temp.Write("meshes/figure.mesh", Triangles({"figure"}));
        fs::create_directories(out);
    }
};

struct Command {
    const char* name;
    // The command line after the program's name, for a model, a folder holding it and an
    // output folder.
    std::vector<std::string> (*args)(const Camp&);
    // The line that names the missing file.
    std::string (*line)(const Camp&);
};

const Command kCommands[] = {
    {"import",
     [](const Camp& c) -> std::vector<std::string> {
         return {"import", "--yes", c.model.string(), "-o", (c.out / "camp.glb").string()};
     },
     [](const Camp& c) {
         return "zarnok: mesh file " + c.figure.string() +
                ": no such file; its meshes are left out\n";
     }},
    {"render",
     [](const Camp& c) -> std::vector<std::string> {
         return {"render", c.model.string(), "-o", (c.out / "camp.png").string(),
                 "--size", "16x16"};
     },
     [](const Camp& c) {
         return "zarnok: mesh file " + c.figure.string() +
                ": no such file; its meshes are left out\n";
     }},
    {"convert",
     [](const Camp& c) -> std::vector<std::string> {
         return {"convert", "-j", "1", c.temp.root.string(), "-o", c.out.string()};
     },
     [](const Camp& c) {
         return "[1/1] " + c.model.string() +
                ": converted, partly: 1 mesh file missing: " + c.figure.string() + "\n";
     }},
};

std::vector<std::string> With(std::vector<std::string> args, const char* option) {
    if (option != nullptr)
        args.insert(args.begin() + 1, option);
    return args;
}

TEST(MissingMeshFile, EveryCommandNamesItAndTheStrictOptionFailsTheModel) {
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        {
            const Camp camp(false);
            const ProgramResult run = Zarnok(command.args(camp));
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_NE(run.err.find(command.line(camp)), std::string::npos) << run.err;
            // hut.mesh was read: only the missing one is named.
            EXPECT_EQ(run.err.find("hut.mesh"), std::string::npos) << run.err;
        }
        for (const char* strict : {"--strict", "--strict-textures"}) {
            SCOPED_TRACE(strict);
            const Camp camp(false);
            const ProgramResult run = Zarnok(With(command.args(camp), strict));
            EXPECT_EQ(run.exitStatus, 1) << run.err;
            // The fixture's textures are missing too: both are counted.
            EXPECT_NE(run.err.find("1 mesh file missing, 2 textures missing or not decodable "
                                   "(--strict)"),
                      std::string::npos)
                << run.err;
            EXPECT_TRUE(fs::is_empty(camp.out) ||
                        (command.name == std::string("convert") &&
                         !fs::exists(camp.out / "content" / "meshes" / "camp.glb")))
                << "written although --strict failed the model";
        }
        for (const char* strict : {static_cast<const char*>(nullptr), "--strict"}) {
            // Every mesh file there: none is named or counted (--strict fails only for the
            // fixture's missing textures).
            const Camp camp(true);
            const ProgramResult run = Zarnok(With(command.args(camp), strict));
            EXPECT_EQ(run.exitStatus, strict == nullptr ? 0 : 1) << run.err;
            EXPECT_EQ(run.err.find("mesh file"), std::string::npos) << run.err;
        }
    }
}

// A model whose only meshes are in a missing file fails, and the line says which file.
TEST(MissingMeshFile, AModelOfMissingFilesOnlyFailsNamingThem) {
    TempContent temp;
    ChunkWriter w;
    w.Begin(CHUNK_MESH_REFS).U32(1).Str("figure").End();
    const std::string model = temp.Write("meshes/only.model", w.Take());
    const std::string figure = (temp.root / "meshes" / "figure.mesh").string();
    const fs::path out = temp.root.parent_path() / "out";
    fs::create_directories(out);
    const std::vector<std::string> commands[] = {
        {"import", "--yes", model, "-o", (out / "only.glb").string()},
        {"render", model, "-o", (out / "only.png").string(), "--size", "16x16"},
        {"convert", "-j", "1", temp.root.string(), "-o", out.string()},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        const ProgramResult run = Zarnok(args);
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find(figure), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("no meshes"), std::string::npos) << run.err;
    }
}

// The plug-in's own summary is the importer's, whatever the program says beside it.
TEST(MissingMeshFile, TheImportersSummaryStaysItsOwn) {
    const Camp camp(false);
    const ProgramResult run = Zarnok(kCommands[0].args(camp));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("Imported OK!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Imported objects : 02"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("mesh file"), std::string::npos) << run.out;
}

TEST(MissingMeshFile, ConvertCountsItInTheSummaryTheReportAndTheCard) {
    const Camp camp(false);
    const fs::path reportPath = camp.out.parent_path() / "report.json";
    const ProgramResult run =
        Zarnok({"convert", "-j", "1", "--gallery", "--report", reportPath.string(),
                camp.temp.root.string(), "-o", camp.out.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(LastLine(run.err).find("; 2 textures missing; 1 mesh file missing; "),
              std::string::npos)
        << run.err;

    std::ifstream in(reportPath);
    const nlohmann::json report = nlohmann::json::parse(in);
    EXPECT_EQ(report["totals"]["meshFilesMissing"], 1);
    ASSERT_EQ(report["files"].size(), 1u);
    EXPECT_EQ(report["files"][0]["meshFilesMissing"],
              nlohmann::json::array({camp.figure.string()}));
    EXPECT_EQ(report["files"][0]["status"], "converted");

    std::ifstream sheet(camp.out / "index.html");
    const std::string html((std::istreambuf_iterator<char>(sheet)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("<div class=\"mark\">1 mesh file missing; 2 textures missing</div>"),
              std::string::npos);
}

}  // namespace
