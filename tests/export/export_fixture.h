#pragma once

#include <tiny_gltf.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/scene.h"
#include "tests/support/chunk_writer.h"

namespace export_testing {

// One mesh record of a fixture model: its names and geometry in the file's own axes.
struct FixtureMesh {
    std::string texture;
    std::string material;
    std::vector<testing_support::StaticVertex> vertices;
    std::vector<std::uint16_t> indices;
};

// A model file holding the meshes as one mesh list, then a reference chunk naming the mesh
// files `references` (without ".mesh", below the content tree's meshes folder) when given.
std::vector<std::uint8_t> ModelFile(const std::vector<FixtureMesh>& meshes,
                                    const std::vector<std::string>& references = {});

// An uncompressed 32-bit DDS file of `rgba` pixels (four bytes each, top row first).
std::vector<std::uint8_t> Rgba32Dds(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& rgba);

// A throw-away content tree ("<temp>/content/meshes", ".../textures") removed with the object.
class ContentTree {
public:
    ContentTree();
    ~ContentTree();
    ContentTree(const ContentTree&) = delete;
    ContentTree& operator=(const ContentTree&) = delete;

    const std::filesystem::path& Base() const { return base_; }
    std::filesystem::path Content() const { return base_ / "content"; }
    // Writes `bytes` at `relative` under the content directory; returns the file's path.
    std::string Put(const std::string& relative, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path base_;
};

// Imports the model at `nativePath` into `scene` through the importer, as the host would.
bool ImportInto(HostScene& scene, const std::string& nativePath, bool includeLods = false);

// Reads a .glb or .gltf back; images are kept as their encoded bytes.
bool LoadGltf(const std::string& path, tinygltf::Model& model, std::string& error);
bool LoadGlb(const std::string& bytes, tinygltf::Model& model, std::string& error);

// The float elements of an accessor (VEC2, VEC3) and the indices of an index accessor.
std::vector<float> Floats(const tinygltf::Model& model, int accessor);
std::vector<std::uint32_t> Indices(const tinygltf::Model& model, int accessor);

// Writes a file byte for byte.
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command, capturing its output and its exit status.
RunResult Run(const std::string& command);

}  // namespace export_testing
