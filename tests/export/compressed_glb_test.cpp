// A .glb with packed meshes, read back by decoding its streams with meshoptimizer and
// dequantizing them as a viewer does: every triangle of the scene is there, each corner within
// half a quantization step of the exported one.
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/export/collected_scene.h"
#include "app/export/gltf_exporter.h"
#include "app/export/packed_mesh.h"
#include "tests/export/export_fixture.h"
#include "tests/export/scene_fixture.h"

namespace {

using namespace zarnok::exporting;
using namespace export_testing;
using json = nlohmann::json;

// The parsed JSON chunk and the raw BIN chunk of a .glb. bin stays empty when no chunk follows the
// JSON.
struct Glb {
    json document;
    std::string bin;
};

// Reads four bytes at `at` in host byte order; callers keep at + 4 within bytes.
std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The JSON chunk and the BIN chunk of a binary glTF.
Glb SplitGlb(const std::string& bytes) {
    // The 12-byte file header plus the JSON chunk's 8-byte header make 20 bytes. The length field
    // at offset 8 must equal the whole file size.
    EXPECT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    EXPECT_EQ(U32(bytes, 8), bytes.size());
    const std::uint32_t jsonLength = U32(bytes, 12);
    Glb glb{json::parse(bytes.substr(20, jsonLength)), {}};
    // The second chunk's header starts right after the JSON content: its length is at bin and its
    // data at bin + 8.
    const std::size_t bin = 20 + std::size_t{jsonLength};
    if (bin + 8 <= bytes.size())
        glb.bin = bytes.substr(bin + 8, U32(bytes, bin));
    return glb;
}

// The decoded bytes of a packed accessor, from its first element to the end of its view.
std::vector<std::uint8_t> DecodeAccessor(const Glb& glb, std::size_t accessor) {
    const json& described = glb.document["accessors"][accessor];
    const std::size_t view = described["bufferView"];
    // The extension's own buffer, offset and length locate the compressed stream in the BIN chunk,
    // while the view's plain fields describe the fallback buffer the decoder fills.
    const json& packed = glb.document["bufferViews"][view]["extensions"]["EXT_meshopt_compression"];
    EXPECT_EQ(packed["buffer"], 0);
    const std::size_t count = packed["count"], stride = packed["byteStride"];
    const auto* source =
        reinterpret_cast<const unsigned char*>(glb.bin.data()) + packed.value("byteOffset", 0);
    const std::size_t length = packed["byteLength"];
    // count × byteStride is the decoded view size; for example, 57600 positions at stride 8 give
    // 460800 bytes.
    std::vector<std::uint8_t> out(count * stride);
    // The TRIANGLES mode selects meshoptimizer's index codec and any other mode its vertex codec;
    // both return 0 on success.
    const int status = packed["mode"] == "TRIANGLES"
                           ? meshopt_decodeIndexBuffer(out.data(), count, stride, source, length)
                           : meshopt_decodeVertexBuffer(out.data(), count, stride, source, length);
    EXPECT_EQ(status, 0) << "view " << view;
    // The octahedral filter runs after decoding and rewrites the stored normal components in
    // place.
    if (packed.value("filter", "NONE") == "OCTAHEDRAL")
        meshopt_decodeFilterOct(out.data(), count, stride);
    // The accessor's byteOffset is relative to its view, so dropping that many leading bytes makes
    // element 0 the accessor's first.
    out.erase(out.begin(), out.begin() + described.value("byteOffset", 0));
    return out;
}

// Reads component `component` of element `index` as a T. For example,
// Element<std::uint16_t>(positions, 8, v, 2) copies bytes 8v + 4 and 8v + 5.
template <typename T>
T Element(const std::vector<std::uint8_t>& bytes, std::size_t stride, std::size_t index,
          std::size_t component) {
    T value;
    std::memcpy(&value, bytes.data() + index * stride + component * sizeof(T), sizeof(T));
    return value;
}

struct Corner {
    std::array<float, 3> position{}, normal{};
    std::array<float, 2> uv{};
};
using Triangle = std::array<Corner, 3>;

// How far each decoded value may lie from the exported one.
struct Tolerance {
    float position = 0;
    std::array<float, 2> uv{};  // negative: coordinates left out
    float normal = 0;
};

// A corner matches when each position and normal component lies within its tolerance; uv axes are
// compared only where their tolerance is not negative.
bool Near(const Corner& a, const Corner& b, const Tolerance& t) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(a.position[i] - b.position[i]) > t.position ||
            std::abs(a.normal[i] - b.normal[i]) > t.normal)
            return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (t.uv[i] >= 0 && std::abs(a.uv[i] - b.uv[i]) > t.uv[i])
            return false;
    }
    return true;
}

// The triangles of a packed mesh, dequantized by its node's transform and its material's
// texture transform.
std::vector<Triangle> DecodedTriangles(const Glb& glb, const json& node) {
    const json& doc = glb.document;
    const json& primitive = doc["meshes"][node["mesh"].get<std::size_t>()]["primitives"][0];
    const json& attributes = primitive["attributes"];
    const auto positions = DecodeAccessor(glb, attributes["POSITION"]);
    const auto normals = DecodeAccessor(glb, attributes["NORMAL"]);
    std::vector<std::uint8_t> uvs;
    // Without texture coordinates the identity transform is kept and uv stays zero; the test skips
    // uv comparison for such meshes.
    std::array<float, 2> offset{0, 0}, step{1, 1};
    if (attributes.contains("TEXCOORD_0")) {
        uvs = DecodeAccessor(glb, attributes["TEXCOORD_0"]);
        const json& material = doc["materials"][primitive["material"].get<std::size_t>()];
        const json& transform = material["pbrMetallicRoughness"]["baseColorTexture"]["extensions"]
                                        ["KHR_texture_transform"];
        // The texture transform maps quantized uv back as uv = offset + scale × q.
        offset = {transform["offset"][0], transform["offset"][1]};
        step = {transform["scale"][0], transform["scale"][1]};
    }
    const json& indexAccessor = doc["accessors"][primitive["indices"].get<std::size_t>()];
    const auto indexBytes = DecodeAccessor(glb, primitive["indices"]);
    // 5123 is glTF's unsigned short; any other type is read as 32-bit indices.
    const bool shorts = indexAccessor["componentType"] == 5123;
    // One uniform node scale and the node translation dequantize positions: p = translation +
    // scale × q, with three 16-bit components padded to an 8-byte stride.
    const float scale = node["scale"][0];
    std::vector<Triangle> triangles(indexAccessor["count"].get<std::size_t>() / 3);
    for (std::size_t i = 0; i < triangles.size() * 3; ++i) {
        const std::size_t v = shorts ? Element<std::uint16_t>(indexBytes, 2, i, 0)
                                     : Element<std::uint32_t>(indexBytes, 4, i, 0);
        Corner& corner = triangles[i / 3][i % 3];
        for (std::size_t c = 0; c < 3; ++c) {
            corner.position[c] = node["translation"][c].get<float>() +
                                 scale * Element<std::uint16_t>(positions, 8, v, c);
            // Normals are normalized signed bytes at stride 4, so dividing by 127 maps 127 to 1.
            corner.normal[c] = Element<std::int8_t>(normals, 4, v, c) / 127.0f;
        }
        for (std::size_t c = 0; c < 2 && !uvs.empty(); ++c)
            corner.uv[c] = offset[c] + step[c] * Element<std::uint16_t>(uvs, 4, v, c);
    }
    return triangles;
}

// Expected corners straight from the exporter's input. Normals are made unit length to compare
// with the decoded unit normals, and the second uv goes through GltfV before comparing with the
// file's coordinates.
std::vector<Triangle> ExportedTriangles(const ExportMesh& mesh) {
    std::vector<Triangle> triangles(mesh.indices.size() / 3);
    for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
        const ExportVertex& v = mesh.vertices[mesh.indices[i]];
        Corner& corner = triangles[i / 3][i % 3];
        const float length = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] +
                                       v.normal[2] * v.normal[2]);
        for (int c = 0; c < 3; ++c) {
            corner.position[c] = v.position[c];
            corner.normal[c] = v.normal[c] / length;
        }
        corner.uv = {v.uv[0], GltfV(v.uv[1])};
    }
    return triangles;
}

// How many exported triangles have no decoded one at their place, corners in the same turn
// (the index codec may start a triangle at another corner). Candidates are found by the
// centroid's x, sorted.
std::size_t Unmatched(const std::vector<Triangle>& exported, std::vector<Triangle> decoded,
                      const Tolerance& tolerance) {
    const auto centroid = [](const Triangle& t, int axis = 0) {
        return (t[0].position[axis] + t[1].position[axis] + t[2].position[axis]) / 3;
    };
    // Sorting by the x of the centroid lets each exported triangle search only a narrow window of
    // candidates.
    std::sort(decoded.begin(), decoded.end(),
              [&](const Triangle& a, const Triangle& b) { return centroid(a) < centroid(b); });
    std::vector<bool> used(decoded.size(), false);
    std::size_t unmatched = 0;
    for (const Triangle& t : exported) {
        const float x = centroid(t);
        // Each corner lies within tolerance.position, so the centroids differ by no more than
        // that. The window of twice that amount on x, then on z below, keeps every true match
        // while skipping most others.
        auto at =
            std::lower_bound(decoded.begin(), decoded.end(), x - 2 * tolerance.position,
                             [&](const Triangle& d, float value) { return centroid(d) < value; });
        bool found = false;
        for (; !found && at != decoded.end() && centroid(*at) <= x + 2 * tolerance.position; ++at) {
            const std::size_t d = static_cast<std::size_t>(at - decoded.begin());
            if (std::abs(centroid(*at, 2) - centroid(t, 2)) > 2 * tolerance.position)
                continue;
            // Only the three rotations are tried, not reflections, so a match must keep the
            // winding. used marks a decoded triangle once it is matched, so it cannot count for
            // two exported triangles.
            for (int turn = 0; !found && turn < 3 && !used[d]; ++turn) {
                found = Near(t[0], (*at)[turn], tolerance) &&
                        Near(t[1], (*at)[(turn + 1) % 3], tolerance) &&
                        Near(t[2], (*at)[(turn + 2) % 3], tolerance);
                used[d] = found;
            }
        }
        unmatched += !found;
    }
    return unmatched;
}

// A lattice of `columns` x `rows` points a unit apart, two triangles a cell, its normals
// leaning and its texture coordinates spanning several repeats.
ExportMesh Lattice(int columns, int rows, float u0, float u1) {
    // Position x runs from −40 and z from 10, height steps by quarters via (7x + 3y) % 5, and
    // normals are left unnormalized. u spans u0..u1 across columns and v spans 0..1 across rows,
    // so columns and rows must each exceed 1.
    ExportMesh mesh;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            ExportVertex v{
                {float(x) - 40, 0.25f * float((x * 7 + y * 3) % 5), float(y) + 10},
                {0.3f * float(x % 3), 1, -0.2f * float(y % 4)},
                {u0 + (u1 - u0) * float(x) / float(columns - 1), float(y) / float(rows - 1)}};
            mesh.vertices.push_back(v);
        }
    }
    for (int y = 0; y + 1 < rows; ++y) {
        for (int x = 0; x + 1 < columns; ++x) {
            // a is a cell's corner, b the next column, c the next row and d the diagonal; the cell
            // becomes triangles (a, c, b) and (b, c, d).
            const std::uint32_t a = std::uint32_t(y * columns + x), b = a + 1,
                                c = a + std::uint32_t(columns), d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    }
    return mesh;
}

TEST(CompressedGlb, EveryTriangleDecodesWithinHalfAQuantizationStep) {
    SceneFixture fixture;
    HostScene host;
    ASSERT_TRUE(ImportInto(host, fixture.model));
    CollectedScene scene = CollectScene(host, AlphaChoice::Auto);
    ASSERT_EQ(scene.nodes.size(), 4u);
    // Past 65535 vertices (32-bit indices), drawn with the first (textured) material with
    // coordinates from -3 to 5; and a mesh that is one point, with the second one.
    scene.nodes.push_back({"lattice", Lattice(300, 240, -3, 5), 0, -1});
    // All nine positions are collapsed onto the first one, giving a mesh with zero extent.
    ExportMesh point = Lattice(3, 3, 0.5f, 0.5f);
    for (ExportVertex& v : point.vertices)
        std::copy_n(point.vertices[0].position, 3, v.position);
    scene.nodes.push_back({"point", point, 1, -1});
    // Two pieces of one mesh, each with its copy of a material (as the host splits a large
    // mesh): one node in the file, the copy left out.
    scene.materials.push_back(scene.materials[0]);
    scene.nodes.push_back({"piece", Lattice(20, 10, 0, 1), 0, -1});
    ExportMesh other = Lattice(20, 10, 0, 1);
    for (ExportVertex& v : other.vertices)
        v.position[1] += 30;
    scene.nodes.push_back({"piece", other, 4, -1});

    // The last flag selects packed meshes, as the plain and packed pair in the size test shows.
    // The result is read from memory, not from the path.
    const auto made = ExportGltf(scene, "/nowhere/packed.glb", true, true);
    ASSERT_TRUE(made.Ok()) << made.GetError().message;
    const Glb glb = SplitGlb(made->at(0).content);
    const json& doc = glb.document;
    const json required = {"EXT_meshopt_compression", "KHR_mesh_quantization",
                           "KHR_texture_transform"};
    EXPECT_EQ(doc["extensionsRequired"], required);
    EXPECT_EQ(doc["extensionsUsed"], required);
    // The fallback buffer is declared by its size: readers decode into it.
    ASSERT_EQ(doc["buffers"].size(), 2u);
    EXPECT_FALSE(doc["buffers"][1].contains("uri"));
    EXPECT_EQ(doc["buffers"][1]["extensions"]["EXT_meshopt_compression"]["fallback"], true);

    // The two pieces become one node, so the loop below stops one short and appends the second
    // piece's triangles to the first's.
    ASSERT_EQ(doc["nodes"].size(), scene.nodes.size() - 1);
    ASSERT_EQ(doc["materials"].size(), 4u);
    for (std::size_t n = 0; n + 1 < scene.nodes.size(); ++n) {
        const json& node = doc["nodes"][n];
        ASSERT_EQ(node["name"], scene.nodes[n].name);
        SCOPED_TRACE(node["name"].get<std::string>());
        const json& mesh = doc["meshes"][node["mesh"].get<std::size_t>()];
        EXPECT_EQ(doc["materials"][mesh["primitives"][0]["material"].get<std::size_t>()]["name"],
                  scene.materials[std::size_t(scene.nodes[n].material)].name);
        const json& primitive = doc["meshes"][node["mesh"].get<std::size_t>()]["primitives"][0];
        const json& position = doc["accessors"][primitive["attributes"]["POSITION"].get<int>()];
        // glTF types: 5123 is unsigned short positions, 5120 is signed byte normals, and indices
        // are 5125 (unsigned int) only for node 4.
        EXPECT_EQ(position["componentType"], 5123);
        const json& normal = doc["accessors"][primitive["attributes"]["NORMAL"].get<int>()];
        EXPECT_EQ(normal["componentType"], 5120);
        EXPECT_EQ(normal["normalized"], true);
        EXPECT_EQ(doc["accessors"][primitive["indices"].get<int>()]["componentType"],
                  n == 4 ? 5125 : 5123);
        // Only the materials that show a texture keep the coordinates.
        const bool textured =
            scene.materials[std::size_t(scene.nodes[n].material)].BoundTexture(scene.textures) >= 0;
        ASSERT_EQ(primitive["attributes"].contains("TEXCOORD_0"), textured);

        Tolerance tolerance;
        // Half a grid step, with scale equal to the step, plus a small margin for float rounding
        // in dequantization.
        tolerance.position = 0.5f * node["scale"][0].get<float>() * 1.001f + 1e-5f;
        // Octahedral coordinates of 8 bits: the rebuilt normal is within about a degree.
        tolerance.normal = 0.02f;
        // −1 turns uv comparison off for untextured materials.
        tolerance.uv = {-1, -1};
        if (textured) {
            const json& scale =
                doc["materials"][primitive["material"].get<std::size_t>()]["pbrMetallicRoughness"]
                   ["baseColorTexture"]["extensions"]["KHR_texture_transform"]["scale"];
            tolerance.uv = {0.5f * scale[0].get<float>() * 1.001f + 1e-5f,
                            0.5f * scale[1].get<float>() * 1.001f + 1e-5f};
        }
        std::vector<Triangle> exported = ExportedTriangles(scene.nodes[n].mesh);
        if (scene.nodes[n].name == "piece") {
            const std::vector<Triangle> more = ExportedTriangles(scene.nodes[n + 1].mesh);
            exported.insert(exported.end(), more.begin(), more.end());
        }
        const std::vector<Triangle> decoded = DecodedTriangles(glb, node);
        EXPECT_EQ(decoded.size(), exported.size());
        EXPECT_EQ(Unmatched(exported, decoded, tolerance), 0u);
    }
    // One grid for the scene, so that meshes that meet stay together: 14 bits across its
    // largest extent, from its lowest corner.
    float low[3], high[3];
    std::copy_n(scene.nodes[0].mesh.vertices[0].position, 3, low);
    std::copy_n(low, 3, high);
    for (const ExportNode& node : scene.nodes) {
        for (const ExportVertex& v : node.mesh.vertices) {
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], v.position[i]);
                high[i] = std::max(high[i], v.position[i]);
            }
        }
    }
    // 16383 is 2^14 − 1, the 14-bit range. For example, a largest extent of 299 would give a step
    // of about 0.01825. All file nodes share this scale and the lowest corner as translation.
    const float step = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]}) / 16383;
    for (std::size_t n = 0; n + 1 < scene.nodes.size(); ++n) {
        const json& node = doc["nodes"][n];
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(node["scale"][i].get<float>(), step);
            EXPECT_FLOAT_EQ(node["translation"][i].get<float>(), low[i]);
        }
    }
}

// Ranges within one repeat keep kTexcoordBits. Wider ones gain bits up to 16, and the step is the
// span over 2^bits − 1; for example, 0..2 with 13 bits gives 2 / 8191.
TEST(CompressedGlb, TexcoordBitsGrowWithTheRepeatsTheyCover) {
    const struct {
        float u0, u1;
        int bits;
    } cases[] = {{0, 1, kTexcoordBits},
                 {0.2f, 0.4f, kTexcoordBits},
                 {-3, 5, 15},
                 {0, 2, 13},
                 {-100, 100, 16}};
    for (const auto& c : cases) {
        TexcoordRange range;
        range.Include(Lattice(4, 2, c.u0, c.u1));
        EXPECT_EQ(range.Bits(), c.bits) << c.u0 << ".." << c.u1;
        EXPECT_FLOAT_EQ(range.Step(0), (c.u1 - c.u0) / float((1 << c.bits) - 1));
    }
}

TEST(CompressedGlb, PackedFileIsSmallerThanThePlainOne) {
    CollectedScene scene;
    // 40000 vertices and 79202 triangles with no material, exported once plain and once packed.
    scene.nodes.push_back({"lattice", Lattice(200, 200, 0, 1), -1, -1});
    const auto plain = ExportGltf(scene, "/nowhere/plain.glb", true, false);
    const auto packed = ExportGltf(scene, "/nowhere/packed.glb", true, true);
    ASSERT_TRUE(plain.Ok() && packed.Ok());
    // 32 bytes a vertex and 6 a triangle plain; a few packed.
    EXPECT_LT(packed->at(0).content.size() * 4, plain->at(0).content.size());
}

}  // namespace
