// Times and weighs whole exports, in fresh processes of one or more builds of the program taken
// in turn on the same generated content trees:
//   obj-names    many one-triangle meshes sharing one material name, to .obj
//   png-names    many textures sharing one file name in different folders, to .gltf
//   png-distinct the same with a different file name in each folder: the cost of the rest
//   obj-distinct the same to .obj: a PNG beside the output for each texture
//   large        one mesh with a large DXT1 texture, to .glb
//   spellings    one large texture named three ways (big, .\big, alias\big through a link), to .glb
//   tiny         very many one-triangle meshes, each with its own material, to .glb
// Wall time is from spawn to reaped; peak memory is the child's ru_maxrss.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "format/chunk_ids.h"
#include "tests/support/chunk_writer.h"
#include "tests/support/files.h"
#include "tests/texture/dds_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChunkWriter;

struct MeshNames {
    std::string texture;
    std::string material;
};

// One triangle per mesh, each mesh with its own names.
std::vector<std::uint8_t> ModelFile(const std::vector<MeshNames>& meshes) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    for (const MeshNames& mesh : meshes) {
        w.Begin(0);
        w.Begin(MESH_CHUNK_NAMES).Str(mesh.texture).Str(mesh.material).Str("").End();
        w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(3);
        testing_support::WriteStaticVertex(w, {0, 0, 0, 0, 0, 0, 0, 0});
        testing_support::WriteStaticVertex(w, {1, 0, 0, 0, 0, 0, 1, 0});
        testing_support::WriteStaticVertex(w, {0, 0, 1, 0, 0, 0, 0, 1});
        w.End();
        w.Begin(MESH_CHUNK_INDICES).U32(3).U16(0).U16(1).U16(2).End();
        w.End();
    }
    w.End();
    return w.Take();
}

// A DXT1 texture of size x size whose blocks vary, so that its PNG is not trivially small.
std::vector<std::uint8_t> Dxt1(std::uint32_t size) {
    texture_testing::DdsLayout layout;
    layout.width = size;
    layout.height = size;
    const std::size_t blocks = std::size_t(size / 4) * (size / 4);
    std::vector<std::uint8_t> pixels(blocks * 8);
    std::uint32_t state = 12345;
    for (std::size_t b = 0; b < blocks; ++b) {
        state = state * 1664525u + 1013904223u;
        const std::uint16_t c0 = std::uint16_t(state >> 16), c1 = std::uint16_t(state);
        const auto block = texture_testing::Bc1Block(std::max(c0, c1), std::min(c0, c1),
                                                     texture_testing::AllIndices(b % 4));
        std::copy(block.begin(), block.end(), pixels.begin() + b * 8);
    }
    return texture_testing::WriteDds(layout, pixels);
}

struct Case {
    std::string name;
    fs::path model;
    std::string output;
};

// Each case has a content tree of its own, so that no case's folders slow another's lookups.
class CaseWriter {
public:
    CaseWriter(fs::path dir, std::vector<std::string> only)
        : dir_(std::move(dir)), only_(std::move(only)) {}

    bool Wanted(const std::string& name) const {
        return only_.empty() || std::find(only_.begin(), only_.end(), name) != only_.end();
    }

    fs::path Textures(const std::string& name) const { return dir_ / name / "content/textures"; }

    void Add(const std::string& name, const std::vector<MeshNames>& meshes,
             const std::string& extension) {
        const fs::path meshes_ = dir_ / name / "content/meshes";
        fs::create_directories(meshes_);
        fs::create_directories(Textures(name));
        testing_support::WriteFile(meshes_ / (name + ".model"), ModelFile(meshes));
        cases_.push_back({name, meshes_ / (name + ".model"), name + extension});
    }
    const std::vector<Case>& Cases() const { return cases_; }

private:
    fs::path dir_;
    std::vector<std::string> only_;
    std::vector<Case> cases_;
};

std::vector<Case> WriteCases(const fs::path& dir, const std::vector<std::string>& only, int nodes,
                             std::uint32_t textureSize, int tinyMeshes) {
    CaseWriter cases(dir, only);
    const auto small = Dxt1(4);

    if (cases.Wanted("obj-names")) {
        cases.Add("obj-names", std::vector<MeshNames>(nodes, {"crate", "props\\crate"}), ".obj");
        testing_support::WriteFile(cases.Textures("obj-names") / "crate.512.dds", small);
    }
    for (const std::string name : {"png-names", "png-distinct", "obj-distinct"}) {
        if (!cases.Wanted(name))
            continue;
        std::vector<MeshNames> folders;
        for (int i = 0; i < nodes; ++i) {
            const std::string folder = "d" + std::to_string(i);
            const std::string file = name == "png-names" ? "t" : "t" + std::to_string(i);
            folders.push_back({folder + "\\" + file, "props\\m" + std::to_string(i)});
            fs::create_directories(cases.Textures(name) / folder);
            testing_support::WriteFile(cases.Textures(name) / folder / (file + ".512.dds"), small);
        }
        cases.Add(name, folders, name == "obj-distinct" ? ".obj" : ".gltf");
    }
    if (cases.Wanted("large")) {
        cases.Add("large", {{"big", "props\\big"}}, ".glb");
        testing_support::WriteFile(cases.Textures("large") / "big.512.dds", Dxt1(textureSize));
    }
    if (cases.Wanted("spellings")) {
        cases.Add("spellings",
                  {{"big", "props\\a"}, {".\\big", "props\\b"}, {"alias\\big", "props\\c"}},
                  ".glb");
        if (!fs::is_symlink(cases.Textures("spellings") / "alias"))
            fs::create_directory_symlink(".", cases.Textures("spellings") / "alias");
        testing_support::WriteFile(cases.Textures("spellings") / "big.512.dds", Dxt1(textureSize));
    }
    if (cases.Wanted("tiny")) {
        std::vector<MeshNames> tiny;
        for (int i = 0; i < tinyMeshes; ++i)
            tiny.push_back({"tiny", "props\\t" + std::to_string(i)});
        cases.Add("tiny", tiny, ".glb");
        testing_support::WriteFile(cases.Textures("tiny") / "tiny.512.dds", small);
    }
    return cases.Cases();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times whole exports of generated trees in fresh processes.", "export_bench"};
    std::vector<std::string> programs;
    std::string dir = (fs::temp_directory_path() / "zarnok_export_bench").string();
    int nodes = 3000;
    std::uint32_t textureSize = 8192;
    int tinyMeshes = 100000;
    int rounds = 1;
    std::vector<std::string> only;
    app.add_option("--program", programs, "zarnok programs to compare (default: beside this one)");
    app.add_option("--dir", dir, "where the generated files go")->capture_default_str();
    app.add_option("--nodes", nodes, "meshes of the name cases")->capture_default_str();
    app.add_option("--texture-size", textureSize, "side of the large texture (a multiple of 4)")
        ->capture_default_str();
    app.add_option("--tiny-meshes", tinyMeshes, "meshes of the tiny case")->capture_default_str();
    app.add_option("--rounds", rounds, "runs of each program on each case")->capture_default_str();
    app.add_option("--case", only, "run only these cases");
    CLI11_PARSE(app, argc, argv);
    if (programs.empty())
        programs.push_back((fs::canonical("/proc/self/exe").parent_path() / "zarnok").string());

    try {
        const std::vector<Case> cases = WriteCases(dir, only, nodes, textureSize, tinyMeshes);
        std::printf("%-10s %-40s %10s %12s %5s\n", "case", "program", "seconds", "peak MiB",
                    "exit");
        for (const Case& c : cases) {
            for (int round = 0; round < rounds; ++round) {
                for (const std::string& program : programs) {
                    const fs::path out = fs::path(dir) / "out";
                    fs::remove_all(out);
                    fs::create_directories(out);
                    const bench_support::ChildRun run =
                        bench_support::RunChild({program, "import", "--yes", c.model.string(), "-o",
                                                 (out / c.output).string()});
                    std::printf("%-10s %-40s %10.2f %12.1f %5d\n", c.name.c_str(), program.c_str(),
                                run.seconds, double(run.peakKiB) / 1024, run.exitCode);
                    std::fflush(stdout);
                }
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
