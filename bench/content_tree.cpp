/*
 * Writes a fixed benchmark tree of DDS textures, shared mesh files with optional `_lod1` variants,
 * and model files that reference them. It also tallies the counts and bytes that importing every
 * model would read. `TreeWriter` creates each file under `DIR/content` and adds its size to the
 * `ContentTree` it owns. `WriteContentTree` fills the rest of that tree in place. For each
 * category it writes textures first, then shared meshes, then models, because models look up what
 * the earlier steps recorded in `textureBytes` and `meshFiles`. A fixed `Random` seed and a `seed`
 * counter, advanced for every texture and grid part, make every run produce the same bytes.
 */
#include "bench/content_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>

#include "bench/content_tree_bytes.h"

namespace bench_support {

namespace {

namespace fs = std::filesystem;
using zarnok::util::ErrorKind;
using zarnok::util::Fail;
using zarnok::util::Result;
using zarnok::util::Status;

// One group of content. Summed over `Categories`, its counts give 200 meshes, 400 models, 150
// textures and 10 missing names.
struct Category {
    std::string name;
    bool skinned;
    int meshes;    // shared mesh files
    int models;    // twice the meshes, so that every mesh is referenced at least twice
    int textures;  // texture files
    int missing;   // texture names with no file
    std::vector<std::string> folders;  // of the models and the textures, nested in places
};

// The texture counts add up to 150, the size of `TextureMix`. A larger total would make `mix.at`
// throw.
const std::vector<Category>& Categories() {
    static const std::vector<Category> categories = {
        {"characters", true, 30, 60, 25, 2, {"soldiers", "villagers", "creatures\\wild"}},
        {"props",
         false,
         80,
         160,
         55,
         4,
         {"crates", "barrels", "furniture\\indoor", "furniture\\outdoor", "tools"}},
        {"buildings", false, 50, 100, 40, 2, {"town\\walls", "town\\roofs", "farm", "ruins"}},
        {"vegetation", false, 40, 80, 30, 2, {"trees", "bushes", "grass"}},
    };
    return categories;
}

struct TextureKind {
    std::uint32_t size;
    TextureFormat format;
};

// 150 textures: a few large ones and many small, as a game's are.
std::vector<TextureKind> TextureMix(Random& random) {
    // How many textures of one size each format gets. The rows give 8, 30, 40, 30, 24 and 18
    // textures, 150 in all.
    struct Row {
        std::uint32_t size;
        int dxt1, dxt5, rgba;
    };
    const Row rows[] = {{2048, 4, 4, 0},   {1024, 12, 12, 6}, {512, 15, 15, 10},
                        {256, 10, 10, 10}, {128, 8, 8, 8},    {64, 6, 6, 6}};
    std::vector<TextureKind> mix;
    for (const Row& row : rows) {
        mix.insert(mix.end(), row.dxt1, {row.size, TextureFormat::Dxt1});
        mix.insert(mix.end(), row.dxt5, {row.size, TextureFormat::Dxt5});
        mix.insert(mix.end(), row.rgba, {row.size, TextureFormat::Rgba32});
    }
    // Fisher–Yates shuffle: position i-1 swaps with the index `Below(i)` returns, so the
    // categories draw sizes in a shuffled but repeatable order.
    for (std::size_t i = mix.size(); i > 1; --i)
        std::swap(mix[i - 1], mix[random.Below(std::uint32_t(i))]);
    return mix;
}

// The file name suffix the importer looks for: the resolution tier, 512 for anything smaller.
std::string TierSuffix(std::uint32_t size) {
    // For example, 2048 gives ".2048.dds", 1024 gives ".1024.dds", and 256 or 64 both give
    // ".512.dds".
    return size >= 2048 ? ".2048.dds" : size >= 1024 ? ".1024.dds" : ".512.dds";
}

// A name as the model files write it ('\' between folders) as a relative path on disk.
fs::path DiskPath(std::string name) {
    // For example, "props\\crates\\tex_005" becomes props/crates/tex_005.
    std::replace(name.begin(), name.end(), '\\', '/');
    return fs::path(name);
}

// Zero-pads to at least three digits: `Numbered("tex_", 7)` is "tex_007" and `Numbered("d", 12)`
// is "d012".
std::string Numbered(const std::string& stem, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return stem + digits;
}

// Only what the model accounting needs later: the file's size and the texture names of its parts.
struct MeshFile {
    std::uint64_t bytes = 0;
    std::vector<std::string> textures;  // as named in the file, before any substitution
};

// Writes the files and keeps what the figures need.
class TreeWriter {
public:
    // Every path passed to `Write` is taken relative to `DIR/content`.
    explicit TreeWriter(const fs::path& dir) { tree_.content = dir / "content"; }

    // Creates missing parent folders, then truncates and writes the file. Any failure returns
    // `WriteFailed`, and only a successful write adds its size to `tree_.bytes`.
    Status Write(const fs::path& relative, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = tree_.content / relative;
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error)
            return Fail(ErrorKind::WriteFailed,
                        "cannot make " + path.parent_path().string() + ": " + error.message());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing before the stream check lets a failed flush show up in the stream's state.
        out.close();
        if (!out)
            return Fail(ErrorKind::WriteFailed, "cannot write " + path.string());
        tree_.bytes += bytes.size();
        return {};
    }

    // Callers fill the counts through this reference. The writer's tree is what the generating
    // functions finally return.
    ContentTree& Tree() { return tree_; }

private:
    ContentTree tree_;
};

// Grid parts holding about `vertices` vertices between them, in one to three records that
// share one texture, as the parts of one object do.
std::vector<GridPart> Parts(int vertices, const std::string& materialStem,
                            const std::vector<std::string>& texturePool, Random& random,
                            std::uint32_t& seed) {
    // The texture is drawn before the zero check, so the random sequence advances the same way
    // whether or not the object has parts. `texturePool` must not be empty.
    const std::string& texture = texturePool[random.Below(std::uint32_t(texturePool.size()))];
    std::vector<GridPart> parts;
    if (vertices == 0)
        return parts;
    // The part count is at least ceil(vertices / 60000). For 70000 vertices that is 2, so each
    // part aims for 35000: side = lround(sqrt(35000)) = 187, giving a 187 x 187 grid.
    const int count = std::max(1 + int(random.Below(3)), (vertices + 59999) / 60000);
    for (int i = 0; i < count; ++i) {
        const auto side = std::uint32_t(std::lround(std::sqrt(double(vertices) / count)));
        GridPart part;
        part.texture = texture;
        part.material = materialStem + "_" + char('a' + i);
        // The grid side is clamped to 2..255 points, so each part has at most 65025 vertices,
        // which 16-bit indices can address.
        part.quads = std::clamp(side, 2u, 255u) - 1;
        // `seed` is the caller's counter, so every part across the tree gets a different surface.
        part.seed = seed++;
        parts.push_back(part);
    }
    return parts;
}

// One name per part, duplicates kept; callers put them into sets.
std::vector<std::string> TextureNames(const std::vector<GridPart>& parts) {
    std::vector<std::string> names;
    for (const GridPart& part : parts)
        names.push_back(part.texture);
    return names;
}

}  // namespace

Result<ContentTree> WriteContentTree(const fs::path& dir) {
    TreeWriter writer(dir);
    ContentTree& tree = writer.Tree();
    // A fixed seed, so the tree is the same on every run.
    Random random(20261213);
    std::uint32_t seed = 1;
    const std::vector<TextureKind> mix = TextureMix(random);
    std::size_t nextTexture = 0;
    std::map<std::string, std::uint64_t> textureBytes;  // the textures that have a file
    std::map<std::string, MeshFile> meshFiles;          // by the name models reference
    std::set<std::string> missingUsed;

    for (const Category& category : Categories()) {
        // Cycles through the category's folders. For props, i = 7 picks "furniture\\indoor".
        const auto folder = [&](int i) { return category.folders[i % category.folders.size()]; };
        // Textures, then the names of those that are missing: every mesh picks from both.
        std::vector<std::string> pool;
        // Indices from `textures` on are missing names. Numbering continues across both kinds, so
        // characters run from `tex_000` to `tex_024`, then `gone_025` and `gone_026`.
        for (int i = 0; i < category.textures + category.missing; ++i) {
            const bool missing = i >= category.textures;
            pool.push_back(category.name + "\\" + folder(i) + "\\" +
                           Numbered(missing ? "gone_" : "tex_", i));
            if (missing)
                continue;
            const TextureKind kind = mix.at(nextTexture++);
            // Only DXT5 vegetation textures get the cut-out alpha.
            const bool cutOut = category.name == "vegetation" && kind.format == TextureFormat::Dxt5;
            const auto bytes = TextureBytes(kind.size, kind.format, cutOut, seed++);
            // The pool keeps the bare name that meshes use; only the file on disk carries the tier
            // suffix.
            if (Status s = writer.Write(
                    fs::path("textures") / DiskPath(pool.back() + TierSuffix(kind.size)), bytes);
                !s)
                return s.GetError();
            // Keyed by the bare name, the form the model accounting looks up.
            textureBytes[pool.back()] = bytes.size();
            ++tree.textures;
        }

        // Shared meshes; every third has a variant of a quarter of its vertices.
        const int sharedVertices[] = {1000,  1000,  4000,  4000,  10000,
                                      10000, 20000, 20000, 40000, 70000};
        std::vector<std::string> shared;      // the names models reference
        std::vector<std::string> references;  // the list a model writes for each of them
        for (int m = 0; m < category.meshes; ++m) {
            const std::string name = category.name + "\\shared\\" + Numbered("part_", m);
            MeshFileContent mesh;
            mesh.skinned = category.skinned;
            // Shared meshes never get zero vertices, so each has at least one part and one texture
            // name.
            mesh.parts = Parts(sharedVertices[random.Below(10)], name, pool, random, seed);
            std::vector<std::uint8_t> bytes = MeshFileBytes(mesh);
            if (Status s = writer.Write(fs::path("meshes") / DiskPath(name + ".mesh"), bytes); !s)
                return s.GetError();
            // Records the texture names before any model renames them.
            meshFiles[name] = {bytes.size(), TextureNames(mesh.parts)};
            ++tree.meshFiles;
            shared.push_back(name);
            references.push_back(name);
            // Only meshes 0, 3, 6 and so on get a variant, so the first 30 characters give 10
            // variants.
            if (m % 3 != 0)
                continue;
            // Halving the quads per side keeps about a quarter of the vertices: 186 quads become
            // 93, so 34969 points become 8836. At least one quad remains.
            for (GridPart& part : mesh.parts)
                part.quads = std::max(1u, part.quads / 2);
            // The variant counts toward `tree.bytes` but not toward `bytesRead` or `meshFiles`.
            if (Status s = writer.Write(fs::path("meshes") / DiskPath(name + "_lod1.mesh"),
                                        MeshFileBytes(mesh));
                !s)
                return s.GetError();
            ++tree.lodFiles;
            // The reference entry becomes "name,name_lod1".
            references.back() += "," + name + "_lod1";
        }

        // Models: the mesh they are named after, one or two more, and parts of their own.
        const int ownVertices[] = {0, 1000, 3000, 6000, 12000};
        for (int k = 0; k < category.models; ++k) {
            const std::string name =
                category.name + "\\" + folder(k) + "\\" + Numbered("model_", k);
            MeshFileContent model;
            model.skinned = category.skinned;
            // Starting from k % meshes makes each shared mesh the first reference of exactly two
            // models, k and k + meshes.
            std::vector<int> used = {k % category.meshes};
            // Up to two extra draws. A draw that repeats a mesh already used is dropped, so a
            // model may get fewer extras.
            for (int extra = int(random.Below(3)); extra > 0; --extra) {
                const int m = int(random.Below(std::uint32_t(category.meshes)));
                if (std::find(used.begin(), used.end(), m) == used.end())
                    used.push_back(m);
            }
            for (int m : used)
                model.references.push_back(references[m]);
            // A draw of 0 vertices leaves the model with no parts of its own.
            model.parts = Parts(ownVertices[random.Below(5)], name, pool, random, seed);
            // One model in eight shows one of its shared meshes in another texture.
            std::map<std::string, std::string> renamed;
            if (random.Below(8) == 0) {
                // The first texture of the first referenced mesh, which always exists because
                // shared meshes always have parts.
                const std::string from = meshFiles[shared[used[0]]].textures[0];
                // The replacement comes only from the first `textures` entries, so it always has a
                // file, even when `from` is a missing name.
                renamed[from] = pool[random.Below(std::uint32_t(category.textures))];
                model.substitutions.push_back(from + "=" + renamed[from]);
            }
            const std::vector<std::uint8_t> bytes = MeshFileBytes(model);
            if (Status s = writer.Write(fs::path("meshes") / DiskPath(name + ".model"), bytes); !s)
                return s.GetError();
            tree.models.push_back(tree.content / "meshes" / DiskPath(name + ".model"));

            // What importing it reads: itself, its meshes without variants, the textures found.
            std::set<std::string> textures;
            for (const std::string& texture : TextureNames(model.parts))
                textures.insert(texture);
            tree.bytesRead += bytes.size();
            // Only the base mesh files count; `_lod1` variants are left out.
            for (int m : used) {
                const MeshFile& mesh = meshFiles[shared[m]];
                tree.bytesRead += mesh.bytes;
                textures.insert(mesh.textures.begin(), mesh.textures.end());
            }
            // The renaming applies to every gathered name, including the textures of the model's
            // own parts.
            for (const std::string& texture : textures) {
                const auto to = renamed.find(texture);
                const std::string& found = to == renamed.end() ? texture : to->second;
                const auto file = textureBytes.find(found);
                // Collected across the whole tree, so each missing name counts once however many
                // models need it.
                if (file == textureBytes.end())
                    missingUsed.insert(found);
                else
                    tree.bytesRead += file->second;
            }
        }
    }
    // Counts only missing names some model still needs after renaming, which can be fewer than the
    // 10 written into pools.
    tree.missingTextures = int(missingUsed.size());
    // Sorted so callers get a stable order.
    std::sort(tree.models.begin(), tree.models.end());
    return std::move(tree);
}

// One 64 x 64 DXT1 texture, then `count` models, 100 to a folder. For example, i = 250 goes to
// meshes/tiny/d002/tiny_250.model. `bytesRead` counts the texture once per model.
Result<ContentTree> WriteTinyTree(const fs::path& dir, int count) {
    TreeWriter writer(dir);
    ContentTree& tree = writer.Tree();
    const auto texture = TextureBytes(64, TextureFormat::Dxt1, false, 1);
    if (Status s = writer.Write("textures/tiny/dot.512.dds", texture); !s)
        return s.GetError();
    tree.textures = 1;
    for (int i = 0; i < count; ++i) {
        const fs::path model =
            fs::path("meshes/tiny") / Numbered("d", i / 100) / (Numbered("tiny_", i) + ".model");
        const auto bytes = TriangleModelBytes("tiny\\dot", "tiny\\" + Numbered("t", i));
        if (Status s = writer.Write(model, bytes); !s)
            return s.GetError();
        tree.models.push_back(tree.content / model);
        tree.bytesRead += bytes.size() + texture.size();
    }
    std::sort(tree.models.begin(), tree.models.end());
    return std::move(tree);
}

}  // namespace bench_support
