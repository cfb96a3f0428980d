/*
 * Builds the inputs for the export tests and reads their outputs back. ModelFile serialises meshes
 * into the chunked model format through ChunkWriter, and Rgba32Dds hands off to the texture tests'
 * DDS writer. ContentTree owns a temporary directory with meshes and textures folders, and Put
 * writes files into them. LoadGltf, LoadGlb, Floats and Indices read exported glTF through
 * tinygltf with images kept encoded, and Run starts shell commands through the shared program
 * runner.
 */
#include "tests/export/export_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "format/chunk_ids.h"
#include "host/import_interface.h"
#include "import/scene_builder.h"
#include "platform/paths.h"
#include "tests/support/run_program.h"
#include "tests/texture/dds_writer.h"

namespace export_testing {

using testing_support::ChunkWriter;

std::vector<std::uint8_t> ModelFile(const std::vector<FixtureMesh>& meshes,
                                    const std::vector<std::string>& references) {
    // Begin and End nest and must balance: the mesh-list chunk holds one chunk per mesh, each
    // holding a names chunk, a static-vertex chunk and an indices chunk.
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    for (const FixtureMesh& mesh : meshes) {
        w.Begin(0);
        // Names are written in the order texture, material, then a fixed third string.
        w.Begin(MESH_CHUNK_NAMES).Str(mesh.texture).Str(mesh.material).Str("aux").End();
        w.Begin(MESH_CHUNK_STATIC_VERTS)
            .U32(0)
            .U32(static_cast<std::uint32_t>(mesh.vertices.size()));
        for (const auto& v : mesh.vertices)
            testing_support::WriteStaticVertex(w, v);
        w.End();
        // Indices are written as 16-bit values after a 32-bit count of indices, not triangles: 6
        // for a quad.
        w.Begin(MESH_CHUNK_INDICES).U32(static_cast<std::uint32_t>(mesh.indices.size()));
        for (std::uint16_t i : mesh.indices)
            w.U16(i);
        w.End();
        w.End();
    }
    w.End();
    // An empty reference list leaves the references chunk out entirely.
    if (!references.empty()) {
        w.Begin(CHUNK_MESH_REFS).U32(static_cast<std::uint32_t>(references.size()));
        for (const std::string& reference : references)
            w.Str(reference);
        w.End();
    }
    std::vector<std::uint8_t> bytes = w.Take();
    bytes.shrink_to_fit();
    return bytes;
}

std::vector<std::uint8_t> Rgba32Dds(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& rgba) {
    return texture_testing::Rgba32Dds(width, height, rgba);
}

ContentTree::ContentTree() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
    // NUL-terminated buffer.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zarnok-export-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // No test can run without its directory, so a failure here aborts.
    if (mkdtemp(name.data()) == nullptr)
        std::abort();
    base_ = name.data();
    std::filesystem::create_directories(Content() / "meshes");
    std::filesystem::create_directories(Content() / "textures");
}

ContentTree::~ContentTree() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
}

std::string ContentTree::Put(const std::string& relative,
                             const std::vector<std::uint8_t>& bytes) const {
    // relative is taken under Content(), as in "textures/ok.512.dds"; missing parent folders are
    // created first.
    const std::filesystem::path path = Content() / relative;
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path.string(), std::string(bytes.begin(), bytes.end()));
    // The full path is returned so it can be passed straight to the program.
    return path.string();
}

bool ImportInto(HostScene& scene, const std::string& nativePath, bool includeLods) {
    ActiveSceneScope active(scene);
    HostImportInterface importInterface(scene);
    CSceneBuilder builder;
    // Building runs only after a successful load; a failure at either step returns false.
    if (!builder.Load(zarnok::platform::HostPath(nativePath), includeLods))
        return false;
    return builder.BuildScene(&importInterface);
}

namespace {

// Keeps an image's encoded bytes: these tests look at what was stored, not at the pixels.
bool KeepEncoded(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                 const unsigned char* bytes, int size, void*) {
    // as_is marks the image as holding its stored bytes; returning true lets loading continue.
    image->image.assign(bytes, bytes + size);
    image->as_is = true;
    return true;
}

}  // namespace

bool LoadGltf(const std::string& path, tinygltf::Model& model, std::string& error) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(KeepEncoded, nullptr);
    std::string warning;
    // The loader is chosen by the .glb suffix; anything else is parsed as JSON text. Warnings are
    // discarded.
    if (path.size() >= 4 && path.substr(path.size() - 4) == ".glb")
        return loader.LoadBinaryFromFile(&model, &error, &warning, path);
    return loader.LoadASCIIFromFile(&model, &error, &warning, path);
}

bool LoadGlb(const std::string& bytes, tinygltf::Model& model, std::string& error) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(KeepEncoded, nullptr);
    std::string warning;
    return loader.LoadBinaryFromMemory(&model, &error, &warning,
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<unsigned int>(bytes.size()));
}

std::vector<float> Floats(const tinygltf::Model& model, int index) {
    const tinygltf::Accessor& accessor = model.accessors.at(static_cast<std::size_t>(index));
    const tinygltf::BufferView& view =
        model.bufferViews.at(static_cast<std::size_t>(accessor.bufferView));
    const tinygltf::Buffer& buffer = model.buffers.at(static_cast<std::size_t>(view.buffer));
    // Assumes 4-byte float components stored back to back from the view and accessor offsets: a
    // VEC3 accessor with count 4 copies 12 floats, 48 bytes.
    const std::size_t n =
        accessor.count * static_cast<std::size_t>(tinygltf::GetNumComponentsInType(accessor.type));
    std::vector<float> out(n);
    std::memcpy(out.data(), buffer.data.data() + view.byteOffset + accessor.byteOffset, n * 4);
    return out;
}

std::vector<std::uint32_t> Indices(const tinygltf::Model& model, int index) {
    const tinygltf::Accessor& accessor = model.accessors.at(static_cast<std::size_t>(index));
    const tinygltf::BufferView& view =
        model.bufferViews.at(static_cast<std::size_t>(accessor.bufferView));
    const unsigned char* at = model.buffers.at(static_cast<std::size_t>(view.buffer)).data.data() +
                              view.byteOffset + accessor.byteOffset;
    std::vector<std::uint32_t> out(accessor.count);
    for (std::size_t i = 0; i < accessor.count; ++i) {
        // Unsigned 16-bit indices are widened; every other component type is read as 4 bytes each.
        if (accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
            std::uint16_t v;
            std::memcpy(&v, at + 2 * i, 2);
            out[i] = v;
        } else {
            std::memcpy(&out[i], at + 4 * i, 4);
        }
    }
    return out;
}

void WriteFile(const std::string& path, const std::string& content) {
    // The temporary stream is flushed and closed at the end of this statement.
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Streaming the whole buffer copies the file byte for byte; a file that cannot be opened reads
    // as an empty string.
    text << in.rdbuf();
    return text.str();
}

RunResult Run(const std::string& command) {
    const zarnok::util::Result<testing_support::ProgramResult> run =
        testing_support::RunProgram({"/bin/sh", "-c", command});
    // A launch failure records a test failure and returns a default-constructed result.
    if (!run) {
        ADD_FAILURE() << run.GetError().message;
        return {};
    }
    // A timeout is recorded as a failure, but whatever output was collected is still returned.
    EXPECT_FALSE(run->timedOut) << command << " ran past its time limit";
    return {run->exitStatus, run->out, run->err};
}

}  // namespace export_testing
