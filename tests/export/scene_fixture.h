#pragma once

#include <string>
#include <vector>

#include "tests/export/export_fixture.h"

namespace export_testing {

// A content tree with one model of four one-triangle meshes, each asking for a texture in a
// different state:
//   props\box_mat    -> textures\props\box.1024.dds, 2x2, one texel transparent
//   props\solid mat  -> textures\props\solid.512.dds, 2x2, opaque (the material name has a space)
//   props\gone_mat   -> textures\props\gone.*.dds, absent
//   props\broken_mat -> textures\props\broken.512.dds, a truncated file
// The first mesh's first vertex sits at (1, 2, 3) in the file with uv (0.25, 0.75).
struct SceneFixture {
    ContentTree tree;
    std::string model;  // native path of the model file

    SceneFixture() {
        const std::vector<std::uint8_t> see = {255, 0, 0,   255, 0,   255, 0,   0,
                                               0,   0, 255, 255, 255, 255, 255, 255};
        const std::vector<std::uint8_t> opaque = {200, 10, 10, 255, 200, 10, 10, 255,
                                                  200, 10, 10, 255, 200, 10, 10, 255};
        tree.Put("textures/props/box.1024.dds", Rgba32Dds(2, 2, see));
        tree.Put("textures/props/solid.512.dds", Rgba32Dds(2, 2, opaque));
        std::vector<std::uint8_t> broken = Rgba32Dds(2, 2, opaque);
        broken.resize(broken.size() - 5);
        tree.Put("textures/props/broken.512.dds", broken);

        const std::vector<testing_support::StaticVertex> triangle = {
            {1, 2, 3, 0, 0, 0, 0.25f, 0.75f},
            {4, 2, 3, 0, 0, 0, 1.0f, 0.75f},
            {1, 5, 3, 0, 0, 0, 0.25f, 0.0f},
        };
        model = tree.Put("meshes/fixture.model",
                         ModelFile({{"props\\box", "props\\box_mat", triangle, {0, 1, 2}},
                                    {"props\\solid", "props\\solid mat", triangle, {0, 1, 2}},
                                    {"props\\gone", "props\\gone_mat", triangle, {0, 1, 2}},
                                    {"props\\broken", "props\\broken_mat", triangle, {0, 1, 2}}}));
    }
};

}  // namespace export_testing
