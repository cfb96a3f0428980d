// Writes the million-triangle wavy grid (1,000 x 500 quads) as OUTDIR/content/meshes/grid.model,
// for viewer_bench.sh to convert and open in the 3D viewer.
//   viewer_grid OUTDIR
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench/synthetic_model.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewer_grid OUTDIR\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "content" / "meshes";
    std::filesystem::create_directories(folder);
    const std::vector<std::uint8_t> bytes = bench_support::MakeGridModel({});
    std::ofstream out(folder / "grid.model", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "viewer_grid: cannot write %s\n", (folder / "grid.model").c_str());
        return 1;
    }
    std::printf("%s\n", (folder / "grid.model").c_str());
    return 0;
}
