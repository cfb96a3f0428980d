// The shipped sample is what new users open first, so it must come out the right way round: a
// mirrored sample would hide any mirroring fault of the import or the export.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/export/export_fixture.h"

namespace {

using namespace export_testing;

using Vec3 = std::array<double, 3>;

Vec3 Minus(const float* a, const float* b) {
    return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]};
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

class SampleOrientation : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string glb = (out_.Base() / "sample.glb").string();
        const RunResult run = export_testing::Run("'" + std::string(ZARNOK_PROGRAM) +
                                                  "' import --yes --include-lods '" +
                                                  ZARNOK_SAMPLE_MODEL + "' -o '" + glb + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        std::string error;
        ASSERT_TRUE(LoadGltf(glb, model_, error)) << error;
    }

    ContentTree out_;
    tinygltf::Model model_;
};

// Seen from the side a triangle's front faces (glTF: counter-clockwise), a texture reads the
// right way round when u runs to the right and v downwards, so the triangle's corners wind the
// other way in (u, v) than in positions. A mirrored texture winds the same way.
TEST_F(SampleOrientation, EveryTexturedTriangleReadsTheRightWayRound) {
    int readable = 0, mirrored = 0;
    for (const tinygltf::Mesh& mesh : model_.meshes) {
        for (const tinygltf::Primitive& p : mesh.primitives) {
            const tinygltf::Material& material = model_.materials.at(p.material);
            if (material.pbrMetallicRoughness.baseColorTexture.index < 0) {
                continue;
            }
            const std::vector<float> positions = Floats(model_, p.attributes.at("POSITION"));
            const std::vector<float> normals = Floats(model_, p.attributes.at("NORMAL"));
            const std::vector<float> uvs = Floats(model_, p.attributes.at("TEXCOORD_0"));
            const std::vector<std::uint32_t> corners = Indices(model_, p.indices);
            for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
                const std::uint32_t a = corners[i], b = corners[i + 1], c = corners[i + 2];
                const Vec3 facing = Cross(Minus(&positions[3 * b], &positions[3 * a]),
                                          Minus(&positions[3 * c], &positions[3 * a]));
                double front = 0;  // the face normal against the corners' normals
                for (std::uint32_t v : {a, b, c}) {
                    for (int k = 0; k < 3; ++k) {
                        front += facing[k] * normals[3 * v + k];
                    }
                }
                const double du1 = uvs[2 * b] - uvs[2 * a], dv1 = uvs[2 * b + 1] - uvs[2 * a + 1];
                const double du2 = uvs[2 * c] - uvs[2 * a], dv2 = uvs[2 * c + 1] - uvs[2 * a + 1];
                const double uvArea = du1 * dv2 - du2 * dv1;
                if (std::abs(uvArea) < 1e-9 || std::abs(front) < 1e-12) {
                    continue;  // a strip of texels, or a sliver: no way round to read
                }
                ((front > 0) == (uvArea < 0) ? readable : mirrored) += 1;
            }
        }
    }
    EXPECT_GT(readable, 1000);
    EXPECT_EQ(mirrored, 0) << "of " << readable + mirrored << " textured triangles";
}

// The figure stands on its feet with its toes pointing the way it faces, which must be the
// side a glTF viewer's front camera looks at (+z).
TEST_F(SampleOrientation, FigureFacesTheFrontCamera) {
    int legs = 0;
    for (const tinygltf::Node& node : model_.nodes) {
        if (node.name != "figure_legs_mat" || node.mesh < 0) {
            continue;
        }
        ++legs;
        const tinygltf::Primitive& p = model_.meshes.at(node.mesh).primitives.at(0);
        const std::vector<float> positions = Floats(model_, p.attributes.at("POSITION"));
        double lowest = 1e9, meanZ = 0, soleZ = 0;
        const std::size_t count = positions.size() / 3;
        for (std::size_t v = 0; v < count; ++v) {
            lowest = std::min(lowest, double(positions[3 * v + 1]));
            meanZ += positions[3 * v + 2] / double(count);
        }
        int soles = 0;
        for (std::size_t v = 0; v < count; ++v) {
            if (positions[3 * v + 1] < lowest + 0.02) {
                soleZ += positions[3 * v + 2];
                ++soles;
            }
        }
        ASSERT_GT(soles, 0);
        EXPECT_GT(soleZ / soles - meanZ, 0.02) << "the feet point away from the front camera";
    }
    EXPECT_EQ(legs, 2);  // the full figure and its level of detail
}

}  // namespace
