/*
 * Generates synthetic benchmark inputs in the chunked model format: a wavy sheet of separate
 * triangles, and a wavy quad grid with either shared or per-triangle vertices. The same unshared
 * grid can also be written as binary glTF and as OBJ text. Every grid writer takes positions from
 * GridPoint and texture coordinates from GridUv. Corners are visited quad by quad in QuadCorners
 * order, so vertex order matches across the three grid formats. Model records hold at most 65,535
 * vertices so 16-bit indices can reach each one.
 */
#include "bench/synthetic_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "format/chunk_ids.h"
#include "tests/support/chunk_writer.h"

namespace bench_support {

// Splits the sheet into records of kRecord vertices, so 100,000 vertices give records of 65,535
// and 34,465.
std::vector<std::uint8_t> MakeModelFile(std::uint32_t vertexCount, VertexLayout layout) {
    constexpr std::uint32_t kRecord = 65535;  // a multiple of 3: whole triangles per record
    testing_support::ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    for (std::uint32_t first = 0; first < vertexCount; first += kRecord) {
        // Vertex count of this record: the full kRecord, or whatever remains for the last record.
        const std::uint32_t n = std::min(kRecord, vertexCount - first);
        w.Begin(0);
        // The names chunk is opened and closed at once; the vertex chunk below stays open until
        // the End after the vertex loop.
        w.Begin(MESH_CHUNK_NAMES).Str("bench\\sheet").Str("bench\\sheet_mat").Str("").End();
        if (layout == VertexLayout::Static) {
            w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(n);
        } else {
            // The skinned header has two bytes and 60 zero bytes before the count; the static
            // header has a zero word before it.
            w.Begin(MESH_CHUNK_SKINNED_VERTS).U8(1).U8(0).Zeros(60).U32(n);
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            // g is the global vertex number, so the sheet continues across records: rows of 1,024
            // vertices 0.01 apart, so g = 2050 lands at x = 0.02, z = 0.02.
            const std::uint32_t g = first + i;
            const float x = static_cast<float>(g % 1024) * 0.01f;
            const float z = static_cast<float>(g / 1024) * 0.01f;
            // Height stays within ±0.1.
            const float y = 0.1f * std::sin(x * 3.0f) * std::cos(z * 2.0f);
            if (layout == VertexLayout::Static) {
                testing_support::WriteStaticVertex(
                    w, {x, y, z, 0x00808080u, 0x0080FF80u, 0x00808080u, x, z});
            } else {
                testing_support::SkinnedVertex v;
                // Skinned positions are stored as int16 in hundredths, truncated toward zero by
                // the cast.
                v.x = static_cast<std::int16_t>(x * 100);
                v.y = static_cast<std::int16_t>(y * 100);
                v.z = static_cast<std::int16_t>(z * 100);
                v.normal = 0x0080FF80u;
                v.weights[0] = 255;
                // Texture coordinates are raw integers taken from g: u cycles every 2,048
                // vertices, and v counts those cycles modulo 2,048.
                v.u = static_cast<std::int16_t>(g % 2048);
                v.v = static_cast<std::int16_t>(g / 2048 % 2048);
                testing_support::WriteSkinnedVertex(w, v);
            }
        }
        w.End();
        // Index count is rounded down to whole triangles. kRecord is a multiple of 3, so only the
        // last record can leave 1 or 2 vertices unindexed: 34,465 vertices give 34,464 indices.
        // Indices are local to the record and fit in 16 bits because n ≤ 65,535.
        w.Begin(MESH_CHUNK_INDICES).U32(n - n % 3);
        for (std::uint32_t i = 0; i < n - n % 3; ++i)
            w.U16(static_cast<std::uint16_t>(i));
        w.End();
        // Closes the record opened by Begin(0).
        w.End();
    }
    w.End();
    return w.Take();
}

// Height is 0.05·sin(4x)·cos(3z) with 0.01 per grid step, so point (100, 0) lies at x = 1.0.
void GridPoint(std::uint32_t i, std::uint32_t j, float out[3]) {
    const float x = static_cast<float>(i) * 0.01f;
    const float z = static_cast<float>(j) * 0.01f;
    out[0] = x;
    out[1] = 0.05f * std::sin(x * 4.0f) * std::cos(z * 3.0f);
    out[2] = z;
}

namespace {

// The six corners (grid points) of quad q's two triangles, counter-clockwise seen from above
// (+y).
void QuadCorners(const GridSpec& grid, std::uint32_t q, std::uint32_t (&corners)[6][2]) {
    // Quads are numbered row by row: with quadsX = 1000, q = 1234 is column 234 of row 1.
    const std::uint32_t i = q % grid.quadsX, j = q / grid.quadsX;
    const std::uint32_t table[6][2] = {{i, j},     {i, j + 1}, {i + 1, j},
                                       {i + 1, j}, {i, j + 1}, {i + 1, j + 1}};
    std::memcpy(corners, table, sizeof table);
}

void GridUv(const GridSpec& grid, std::uint32_t i, std::uint32_t j, float out[2]) {
    // i and j run up to quadsX and quadsY inclusive, so u and v span exactly 0 to 1.
    out[0] = static_cast<float>(i) / static_cast<float>(grid.quadsX);
    out[1] = static_cast<float>(j) / static_cast<float>(grid.quadsY);
}

// Calls corner(i, j) for every corner of every triangle, triangle by triangle.
template <class Corner>
void ForEachSeparateCorner(const GridSpec& grid, Corner corner) {
    // Each quad makes six calls, so there are 6·quadsX·quadsY calls in all.
    const std::uint32_t quads = grid.quadsX * grid.quadsY;
    for (std::uint32_t q = 0; q < quads; ++q) {
        std::uint32_t corners[6][2];
        QuadCorners(grid, q, corners);
        for (const auto& c : corners)
            corner(c[0], c[1]);
    }
}

void GridVertex(testing_support::ChunkWriter& w, const GridSpec& grid, std::uint32_t i,
                std::uint32_t j) {
    float p[3];
    GridPoint(i, j, p);
    float uv[2];
    GridUv(grid, i, j, uv);
    // Same constant in the second packed field as MakeModelFile's sheet; the other two packed
    // fields are zero.
    testing_support::WriteStaticVertex(w, {p[0], p[1], p[2], 0, 0x0080FF80u, 0, uv[0], uv[1]});
}

// Leaves the vertex chunk open. The caller must write exactly `vertices` vertices and then call
// WriteIndices, which closes the vertex chunk and the record.
void BeginRecord(testing_support::ChunkWriter& w, std::uint32_t vertices) {
    w.Begin(0);
    w.Begin(MESH_CHUNK_NAMES).Str("bench\\grid").Str("bench\\grid_mat").Str("").End();
    w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(vertices);
}

void WriteIndices(testing_support::ChunkWriter& w, const std::vector<std::uint16_t>& indices) {
    // The vertex chunk must be closed before the index chunk begins, because the two are siblings
    // inside the record.
    w.End();  // the vertex chunk
    w.Begin(MESH_CHUNK_INDICES).U32(static_cast<std::uint32_t>(indices.size()));
    for (std::uint16_t i : indices)
        w.U16(i);
    w.End();
    w.End();  // the record
}

}  // namespace

std::vector<std::uint8_t> MakeGridModel(const GridSpec& grid) {
    testing_support::ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    if (!grid.sharedCorners) {
        // Whole quads per record so no triangle straddles two records: 10,922 quads, or 65,532
        // vertices. The default 1,000 × 500 grid needs 46 records, the last holding 8,510 quads.
        const std::uint32_t quadsPerRecord = 65535 / 6;
        const std::uint32_t quads = grid.quadsX * grid.quadsY;
        for (std::uint32_t first = 0; first < quads; first += quadsPerRecord) {
            const std::uint32_t n = std::min(quadsPerRecord, quads - first);
            BeginRecord(w, 6 * n);
            std::vector<std::uint16_t> indices;
            for (std::uint32_t q = first; q < first + n; ++q) {
                std::uint32_t corners[6][2];
                QuadCorners(grid, q, corners);
                for (const auto& c : corners) {
                    // Each index is the running count, so corner k of the record is vertex k and
                    // no vertex is shared.
                    indices.push_back(static_cast<std::uint16_t>(indices.size()));
                    GridVertex(w, grid, c[0], c[1]);
                }
            }
            WriteIndices(w, indices);
        }
    } else {
        // Bands of whole quad rows; the row between two bands is written in both.
        const std::uint32_t rowVertices = grid.quadsX + 1;
        // One row is held back because a band of r quad rows needs r + 1 vertex rows. With quadsX
        // = 1000 that gives 65,535 / 1,001 − 1 = 64 rows and 65,065 vertices. For this to be at
        // least 1, quadsX + 1 must be at most 32,767.
        const std::uint32_t rowsPerRecord = 65535 / rowVertices - 1;
        for (std::uint32_t first = 0; first < grid.quadsY; first += rowsPerRecord) {
            const std::uint32_t rows = std::min(rowsPerRecord, grid.quadsY - first);
            BeginRecord(w, (rows + 1) * rowVertices);
            // The inclusive bound writes the band's bottom vertex row; the next band writes that
            // row again as its top.
            for (std::uint32_t j = first; j <= first + rows; ++j) {
                for (std::uint32_t i = 0; i < rowVertices; ++i)
                    GridVertex(w, grid, i, j);
            }
            std::vector<std::uint16_t> indices;
            for (std::uint32_t r = 0; r < rows; ++r) {
                for (std::uint32_t i = 0; i < grid.quadsX; ++i) {
                    // a is corner (i, r) of this band and b the corner one row further. The six
                    // indices repeat QuadCorners' two triangles, so shared and unshared models
                    // wind alike.
                    const auto a = static_cast<std::uint16_t>(r * rowVertices + i);
                    const auto b = static_cast<std::uint16_t>(a + rowVertices);
                    for (std::uint16_t k : {a, b, std::uint16_t(a + 1), std::uint16_t(a + 1), b,
                                            std::uint16_t(b + 1)}) {
                        indices.push_back(k);
                    }
                }
            }
            WriteIndices(w, indices);
        }
    }
    w.End();
    return w.Take();
}

namespace {

// Shortest text that reads back as the same float.
void AppendFloat(std::string& out, float value) {
    char text[32];
    // 32 chars exceed any float's shortest form, so result.ptr marks the end of the written text.
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// Copies raw bytes, so values land in the host's byte order.
void AppendBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const std::size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    AppendBytes(out, &value, 4);
}

}  // namespace

std::vector<std::uint8_t> MakeGridGlb(const GridSpec& grid) {
    // Non-indexed triangles need six corners per quad: 3,000,000 for the default grid.
    const std::size_t corners = std::size_t{6} * grid.quadsX * grid.quadsY;
    std::vector<float> positions;
    std::vector<float> uvs;
    positions.reserve(3 * corners);
    uvs.reserve(2 * corners);
    // Bounds of every position, written as the POSITION accessor's min and max.
    float low[3] = {INFINITY, INFINITY, INFINITY};
    float high[3] = {-INFINITY, -INFINITY, -INFINITY};
    ForEachSeparateCorner(grid, [&](std::uint32_t i, std::uint32_t j) {
        float p[3];
        GridPoint(i, j, p);
        for (int a = 0; a < 3; ++a) {
            positions.push_back(p[a]);
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
        float uv[2];
        GridUv(grid, i, j, uv);
        uvs.insert(uvs.end(), uv, uv + 2);
    });

    // One buffer holds all positions followed by all uvs; the second buffer view starts at
    // positionBytes.
    const std::size_t positionBytes = positions.size() * sizeof(float);
    const std::size_t uvBytes = uvs.size() * sizeof(float);
    const std::string count = std::to_string(corners);
    std::string json =
        R"({"asset":{"version":"2.0","generator":"zarnok bench"},"scene":0,)"
        R"("scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"mode":4}]}],)"
        R"("buffers":[{"byteLength":)" +
        std::to_string(positionBytes + uvBytes) +
        R"(}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" +
        std::to_string(positionBytes) + R"(,"target":34962},{"buffer":0,"byteOffset":)" +
        std::to_string(positionBytes) + R"(,"byteLength":)" + std::to_string(uvBytes) +
        R"(,"target":34962}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" + count +
        R"(,"type":"VEC3","min":[)";
    // Writes the three minima, and the separator after the last one also opens the max array.
    for (int a = 0; a < 3; ++a) {
        AppendFloat(json, low[a]);
        json += a < 2 ? "," : "],\"max\":[";
    }
    for (int a = 0; a < 3; ++a) {
        AppendFloat(json, high[a]);
        json += a < 2 ? "," : "]},";
    }
    json += R"({"bufferView":1,"componentType":5126,"count":)" + count + R"(,"type":"VEC2"}]})";
    // (4 − size % 4) % 4 gives 3 spaces for a size of 1,001 and none for 1,000.
    json.append((4 - json.size() % 4) % 4, ' ');  // chunks are 4-byte aligned

    // Header (magic "glTF", version 2, total length), then the JSON and BIN chunks.
    const std::size_t binBytes = positionBytes + uvBytes;  // floats: already aligned
    std::vector<std::uint8_t> glb;
    glb.reserve(12 + 8 + json.size() + 8 + binBytes);
    AppendU32(glb, 0x46546C67u);
    AppendU32(glb, 2);
    // Total length is the 12-byte header plus an 8-byte header and the payload for each of the two
    // chunks.
    AppendU32(glb, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + binBytes));
    AppendU32(glb, static_cast<std::uint32_t>(json.size()));
    AppendU32(glb, 0x4E4F534Au);
    AppendBytes(glb, json.data(), json.size());
    AppendU32(glb, static_cast<std::uint32_t>(binBytes));
    AppendU32(glb, 0x004E4942u);
    // Positions then uvs back to back, matching the byte offsets declared in the buffer views.
    AppendBytes(glb, positions.data(), positionBytes);
    AppendBytes(glb, uvs.data(), uvBytes);
    return glb;
}

std::string MakeGridObj(const GridSpec& grid) {
    std::string obj = "o grid\n";
    // Texture lines are collected apart and appended after all "v" lines, so the corner with the
    // kth "v" line also has the kth "vt" line.
    std::string uvLines;
    ForEachSeparateCorner(grid, [&](std::uint32_t i, std::uint32_t j) {
        float p[3];
        GridPoint(i, j, p);
        obj += "v";
        for (float c : p) {
            obj += ' ';
            AppendFloat(obj, c);
        }
        obj += '\n';
        float uv[2];
        GridUv(grid, i, j, uv);
        uvLines += "vt ";
        AppendFloat(uvLines, uv[0]);
        uvLines += ' ';
        AppendFloat(uvLines, uv[1]);
        uvLines += '\n';
    });
    obj += uvLines;
    const std::size_t triangles = std::size_t{2} * grid.quadsX * grid.quadsY;
    for (std::size_t t = 0; t < triangles; ++t) {
        obj += 'f';
        // OBJ indices are 1-based and triangle t owns corners 3t+1 to 3t+3, so t = 0 writes "f 1/1
        // 2/2 3/3".
        for (std::size_t k = 1; k <= 3; ++k) {
            const std::string n = std::to_string(3 * t + k);
            obj += ' ';
            obj += n;
            obj += '/';
            obj += n;
        }
        obj += '\n';
    }
    return obj;
}

}  // namespace bench_support
