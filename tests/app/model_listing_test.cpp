/*
 * Runs the inspect command on model files built byte by byte with ChunkWriter inside a TempContent
 * tree, and checks its three outputs: the JSON document, the plain summary and the chunk tree.
 * Each test writes its chunks, runs the program through Zarnok and searches standard output or
 * standard error for exact text. The JSON test compares float bit patterns, so any change in how
 * values are decoded or rounded fails it. The last test runs a table of unreadable inputs that
 * must exit with 1 and one line on standard error, then usage errors that must exit with 2.
 */
#include <gtest/gtest.h>

#include <bit>
#include <nlohmann/json.hpp>

#include "tests/app/program_fixture.h"

namespace {

using namespace program_test;

TEST(Inspect, JsonReproducesDecodedValuesExactly) {
    TempContent content;
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST).Begin(0);
    // 64 header bytes 0, 4, 8, ..., 252; the first four print as the hex "0004080c".
    w.Begin(MESH_CHUNK_HEADER);
    for (int i = 0; i < 64; ++i)
        w.U8(static_cast<std::uint8_t>(i * 4));
    w.End();
    w.Begin(MESH_CHUNK_NAMES).Str("tex\\a\"b").Str("mat\xE9").Str("aux").End();
    // A leading zero byte, then the count 2 that vertexCount reports.
    w.Begin(MESH_CHUNK_SKINNED_VERTS).U8(0).U32(2);
    testing_support::SkinnedVertex a;
    // The ends of the 16-bit range: -32768 decodes to -12.0 and 32767 to 11.9996337890625, that is
    // 32767 × 12 / 32768.
    a.x = -32768, a.y = 0, a.z = 32767;
    a.normal = 0x00FF8000u;
    a.aux1 = 0x00FEFEFEu;
    // Only the high byte is set, and auxVector2 comes out as all zeros.
    a.aux2 = 0xFF000000u;
    a.indices[0] = 7;
    a.weights[0] = 255;
    // 2048 decodes to 1.0 and -1024 to -0.5.
    a.u = 2048, a.v = -1024;
    testing_support::WriteSkinnedVertex(w, a);
    testing_support::WriteSkinnedVertex(w, {});
    w.End();
    // Three indices, 0, 1, 1: a repeated index is kept as written.
    w.Begin(MESH_CHUNK_INDICES).U32(3).U16(0).U16(1).U16(1).End();
    w.End().End();
    const std::string file = content.Write("meshes/a.model", w.Take());

    const auto result = Zarnok({"inspect", "--json", file});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto doc = nlohmann::json::parse(result.out);
    // The real path, as the system spells it, not the importer's '\\' form.
    EXPECT_EQ(doc["contentRoot"], (content.root / "").string());
    const auto& mesh = doc["meshes"][0];
    EXPECT_EQ(mesh["header"].get<std::string>().substr(0, 8), "0004080c");
    EXPECT_EQ(mesh["vertexCount"], 2);
    EXPECT_EQ(mesh["indexCount"], 3);
    EXPECT_EQ(mesh["names"][0], "tex\\a\"b");
    EXPECT_EQ(mesh["names"][1], "mat\u00e9");  // Latin-1 byte as its code point
    EXPECT_EQ(mesh["indices"], nlohmann::json::parse("[0,1,1]"));
    const auto& v = mesh["vertices"][0];
    // Compares bit patterns, so a -0.0 or a one-ulp rounding difference fails where == on floats
    // would pass.
    auto bits = [](const nlohmann::json& value) {
        return std::bit_cast<std::uint32_t>(value.get<float>());
    };
    const float k = std::bit_cast<float>(0x3B808081u);
    EXPECT_EQ(bits(v["position"][0]), bits(-12.0f));
    EXPECT_EQ(bits(v["position"][1]), bits(0.0f));
    EXPECT_EQ(bits(v["position"][2]), bits(11.9996337890625f));
    EXPECT_EQ(bits(v["normal"][0]), bits(1.0f));
    EXPECT_EQ(bits(v["normal"][1]), std::bit_cast<std::uint32_t>(128 * k));
    EXPECT_EQ(bits(v["auxVector1"][0]), bits(0.9960784912109375f));
    EXPECT_EQ(v["auxVector2"], nlohmann::json::parse("[0,0,0]"));
    EXPECT_EQ(v["influenceIndices"], nlohmann::json::parse("[7,0,0,0]"));
    EXPECT_EQ(v["influenceWeights"][0], 255.0);
    EXPECT_EQ(v["uv"], nlohmann::json::parse("[1.0,-0.5]"));
    // Shortest form that reads back as the same float.
    EXPECT_NE(result.out.find("0.9960785"), std::string::npos);
}

TEST(Inspect, SummaryListsFilesAndMeshes) {
    TempContent content;
    content.Write("meshes/body.mesh", Triangles({"x\\body"}));
    ChunkWriter w;
    // One reference entry whose names are comma-separated; only body.mesh exists, so the three
    // names cover a file that is read, one that is skipped and one that cannot be opened.
    w.Begin(CHUNK_MESH_REFS).U32(1).Str("body,body_lod1,gone").End();
    const std::string file = content.Write("meshes/m.model", w.Take());
    const auto plain = Zarnok({"inspect", file});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_NE(plain.out.find("body.mesh  read"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("body_lod1.mesh  skipped: level of detail"), std::string::npos);
    EXPECT_NE(plain.out.find("gone.mesh  skipped: cannot be opened (no such file)"),
              std::string::npos);
    EXPECT_NE(plain.out.find("meshes: 1"), std::string::npos);
    // Paths as this system spells them: the content root and the files read.
    EXPECT_NE(plain.out.find("content root: " + content.root.string() + "/\n"), std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find((content.root / "meshes/body.mesh").string() + "  read"),
              std::string::npos)
        << plain.out;
    EXPECT_EQ(plain.out.find("\\content\\"), std::string::npos) << plain.out;
    // The bounds of the triangle (0,0,0), (1,0,0), (0,0,1) that Triangles writes.
    EXPECT_NE(plain.out.find("bounds     (0, 0, 0) to (1, 0, 1)"), std::string::npos) << plain.out;

    // With levels of detail included, body_lod1 is tried and fails because no such file was
    // written.
    const auto lods = Zarnok({"inspect", "--include-lods", file});
    EXPECT_NE(lods.out.find("body_lod1.mesh  skipped: cannot be opened"), std::string::npos);
}

TEST(Inspect, ChunkTreeShowsNestingAndOversizedPayloads) {
    TempContent content;
    auto bytes = Triangles({"m"});
    ChunkWriter tail;
    // A 4-byte payload under a header that declares 1000 bytes, appended after the model so that
    // it runs past the end of the file.
    tail.Begin(77).U32(1).EndWithSize(1000);
    bytes.insert(bytes.end(), tail.Data().begin(), tail.Data().end());
    const auto result = Zarnok({"inspect", "--chunks", content.Write("meshes/c.model", bytes)});
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("9 CHUNK_MESH_LIST"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("    0 mesh"), std::string::npos) << result.out;
    // 10 bytes: a 4-byte count plus three 2-byte indices.
    EXPECT_NE(result.out.find("      4 MESH_CHUNK_INDICES  10 bytes"), std::string::npos);
    EXPECT_NE(result.out.find("77 (unknown)  4 bytes (declares 1000, past the end of its range)"),
              std::string::npos);
}

TEST(Inspect, FailuresSayWhyInOneLine) {
    TempContent content;
    struct Case {
        std::string file;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {(content.root / "missing.model").string(), 1, "no such file"},
        {content.root.string(), 1, "a directory"},
        {content.Write("meshes/empty.model", {}), 1, "empty file"},
        {content.Write("meshes/junk.model", {1, 2, 3, 4, 5, 6, 7, 8, 9}), 1, "no meshes in it"},
        {"/dev/null", 1, "not a regular file"},
    };
    for (const Case& c : cases) {
        const auto result = Zarnok({"inspect", c.file});
        EXPECT_EQ(result.exitStatus, c.status) << c.file;
        EXPECT_EQ(Lines(result.err), 1) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
    // Usage errors exit with 2, apart from the 1 of a file that cannot be read.
    EXPECT_EQ(Zarnok({"inspect"}).exitStatus, 2);
    EXPECT_EQ(Zarnok({"inspect", "--bogus", "x"}).exitStatus, 2);
    EXPECT_EQ(Zarnok({}).exitStatus, 2);
    const auto help = Zarnok({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("inspect"), std::string::npos);
}

}  // namespace
