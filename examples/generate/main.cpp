// Writes the sample content tree: a camp model with props, a referenced skinned figure and its
// level-of-detail variant, and their DDS textures. Every run writes the same bytes.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "examples/generate/dds_writer.h"
#include "examples/generate/figure.h"
#include "examples/generate/model_writer.h"
#include "examples/generate/props.h"
#include "examples/generate/textures.h"
#include "format/chunk_ids.h"

namespace fs = std::filesystem;
using testing_support::ChunkWriter;

namespace sample {
namespace {

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    std::printf("%8zu  %s\n", bytes.size(), path.string().c_str());
}

std::vector<std::uint8_t> CampModel() {
    MeshBuilder crate = BuildCrate(0.8, 0.03);
    crate.Transform(0.02, {-1.15, 0, 0.15});
    MeshBuilder smallCrate = BuildCrate(0.5, 0.025);
    smallCrate.Transform(0.09, {-1.1, 0.8, 0.12});
    MeshBuilder barrel = BuildBarrel();
    barrel.Transform(0, {1.1, 0, 0.1});
    MeshBuilder hoops = BuildBarrelHoops();
    hoops.Transform(0, {1.1, 0, 0.1});

    ChunkWriter out;
    // The crates are written under an older texture and material name that the table maps
    // to the current ones; it must come before the mesh list to apply to it.
    WriteSubstitutions(out, "props\\box=props\\crate,props\\box_mat=props\\crate_mat");
    out.Begin(CHUNK_MESH_LIST);
    const struct {
        const MeshBuilder& mesh;
        MeshNames names;
    } meshes[] = {
        {crate, {"props\\box", "props\\box_mat", "wood"}},
        {smallCrate, {"props\\box", "props\\crate_small_mat", "wood"}},
        {barrel, {"props\\barrel", "props\\barrel_mat", "wood"}},
        {hoops, {"props\\barrel", "props\\barrel_hoops_mat", "iron"}},
    };
    for (const auto& m : meshes) {
        m.mesh.Verify(m.names.material.c_str());
        WriteStaticMesh(out, m.mesh, m.names);
    }
    out.End();
    WriteMeshRefs(out, "figure,figure_lod1");
    return out.Take();
}

std::vector<std::uint8_t> FigureMesh(int segments) {
    ChunkWriter out;
    out.Begin(CHUNK_MESH_LIST);
    for (const FigurePart& part : BuildFigure(segments)) {
        const MeshNames names{"characters\\figure", "characters\\figure_" + part.name + "_mat",
                              part.surface};
        part.mesh.Verify(names.material.c_str());
        WriteSkinnedMesh(out, part.mesh, names, FigureJoints());
    }
    out.End();
    return out.Take();
}

void Generate(const fs::path& root) {
    WriteFile(root / "meshes" / "camp.model", CampModel());
    WriteFile(root / "meshes" / "figure.mesh", FigureMesh(16));
    WriteFile(root / "meshes" / "figure_lod1.mesh", FigureMesh(8));

    // The props directory and the barrel file are capitalised on disk while the model says
    // "props\barrel", as in content extracted from a case-insensitive file system.
    const fs::path textures = root / "textures";
    const Image crate = Render(CrateWood, 1024, 2);
    WriteFile(textures / "Props" / "crate.1024.dds", EncodeDds(crate, BlockFormat::kDxt1));
    WriteFile(textures / "Props" / "crate.512.dds", EncodeDds(HalfSize(crate), BlockFormat::kDxt1));
    WriteFile(textures / "Props" / "Barrel.512.dds",
              EncodeDds(Render(BarrelStaves, 512, 2), BlockFormat::kDxt1));
    WriteFile(textures / "characters" / "figure.512.dds",
              EncodeDds(Render(FigureAtlas, 512, 2), BlockFormat::kDxt5));
}

}  // namespace
}  // namespace sample

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate_sample OUTPUT_DIR\n");
        return 2;
    }
    try {
        sample::Generate(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generate_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
