// Writes a generated content tree: zarnok_content_tree OUTDIR [--tiny N]
// Without --tiny, the tree of 400 models that convert_bench times; with it, N one-triangle
// models. Prints what was written.

#include <CLI/CLI.hpp>

#include <cstdio>

#include "bench/content_tree.h"

int main(int argc, char** argv) {
    CLI::App app{"Writes a generated content tree like the game's.", "zarnok_content_tree"};
    std::string dir;
    int tiny = 0;
    app.add_option("OUTDIR", dir, "the tree goes to OUTDIR/content")->required();
    app.add_option("--tiny", tiny, "write this many one-triangle models instead")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);

    const zarnok::util::Result<bench_support::ContentTree> tree =
        tiny > 0 ? bench_support::WriteTinyTree(dir, tiny) : bench_support::WriteContentTree(dir);
    if (!tree) {
        std::fprintf(stderr, "zarnok_content_tree: %s\n", tree.GetError().message.c_str());
        return 1;
    }
    std::printf(
        "%s: %zu models, %d mesh files (+%d lod1), %d textures (%d names missing), "
        "%.1f MB; importing every model reads %.1f MB\n",
        tree->content.string().c_str(), tree->models.size(), tree->meshFiles, tree->lodFiles,
        tree->textures, tree->missingTextures, double(tree->bytes) / 1e6,
        double(tree->bytesRead) / 1e6);
    return 0;
}
