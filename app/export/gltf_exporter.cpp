#include "app/export/gltf_exporter.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zarnok::exporting {
namespace {

// Appends bytes to the single buffer, each view starting on a 4-byte boundary as accessors of
// floats and 32-bit indices require.
class BufferBuilder {
public:
    explicit BufferBuilder(tinygltf::Model& model) : model_(model) {}

    int AddView(const void* data, std::size_t size, int target) {
        std::vector<unsigned char>& bytes = model_.buffers[0].data;
        bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = bytes.size();
        view.byteLength = size;
        view.target = target;
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
        model_.bufferViews.push_back(std::move(view));
        return static_cast<int>(model_.bufferViews.size() - 1);
    }

    int AddAccessor(int view, int componentType, int type, std::size_t count) {
        tinygltf::Accessor accessor;
        accessor.bufferView = view;
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = count;
        model_.accessors.push_back(std::move(accessor));
        return static_cast<int>(model_.accessors.size() - 1);
    }

private:
    tinygltf::Model& model_;
};

template <std::size_t N>
std::vector<float> Attribute(const ExportMesh& mesh, const float (ExportVertex::*member)[N]) {
    std::vector<float> out;
    out.reserve(mesh.vertices.size() * N);
    for (const ExportVertex& v : mesh.vertices)
        out.insert(out.end(), v.*member, v.*member + N);
    return out;
}

int AddMesh(tinygltf::Model& model, BufferBuilder& buffer, const ExportNode& node) {
    const ExportMesh& mesh = node.mesh;
    const std::size_t count = mesh.vertices.size();
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = node.material;

    const std::vector<float> positions = Attribute(mesh, &ExportVertex::position);
    const int position = buffer.AddAccessor(
        buffer.AddView(positions.data(), positions.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, count);
    std::vector<double> lo(3, std::numeric_limits<double>::max());
    std::vector<double> hi(3, std::numeric_limits<double>::lowest());
    for (const ExportVertex& v : mesh.vertices) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min<double>(lo[i], v.position[i]);
            hi[i] = std::max<double>(hi[i], v.position[i]);
        }
    }
    model.accessors[position].minValues = lo;
    model.accessors[position].maxValues = hi;
    primitive.attributes["POSITION"] = position;

    const std::vector<float> normals = Attribute(mesh, &ExportVertex::normal);
    primitive.attributes["NORMAL"] = buffer.AddAccessor(
        buffer.AddView(normals.data(), normals.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, count);

    // glTF puts the origin of texture space at the top left of the image, the host at the
    // bottom left.
    std::vector<float> uvs = Attribute(mesh, &ExportVertex::uv);
    for (std::size_t i = 1; i < uvs.size(); i += 2)
        uvs[i] = 1.0f - uvs[i];
    primitive.attributes["TEXCOORD_0"] =
        buffer.AddAccessor(buffer.AddView(uvs.data(), uvs.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                           TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, count);

    // 65535 is the primitive-restart value of 16-bit indices, so it may not be used as an index.
    if (count <= 65535) {
        const std::vector<std::uint16_t> shorts(mesh.indices.begin(), mesh.indices.end());
        primitive.indices = buffer.AddAccessor(
            buffer.AddView(shorts.data(), shorts.size() * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
            TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, shorts.size());
    } else {
        primitive.indices = buffer.AddAccessor(
            buffer.AddView(mesh.indices.data(), mesh.indices.size() * 4,
                           TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, mesh.indices.size());
    }

    tinygltf::Mesh gltfMesh;
    gltfMesh.name = node.name;
    gltfMesh.primitives.push_back(std::move(primitive));
    model.meshes.push_back(std::move(gltfMesh));
    return static_cast<int>(model.meshes.size() - 1);
}

tinygltf::Model BuildModel(const ExportScene& scene, const std::vector<std::string>& pngNames,
                           bool embedImages) {
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "zarnok";
    model.buffers.emplace_back();
    BufferBuilder buffer(model);

    tinygltf::Sampler sampler;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    sampler.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
    sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
    model.samplers.push_back(sampler);

    // One image and one texture per PNG, shared by every material that uses the file.
    std::vector<int> textureOf(scene.textures.Files().size(), -1);
    for (std::size_t i = 0; i < scene.textures.Files().size(); ++i) {
        const TextureFile& file = scene.textures.Files()[i];
        if (file.png.empty())
            continue;
        tinygltf::Image image;
        image.name = std::filesystem::path(pngNames[i]).stem().string();
        image.mimeType = "image/png";
        if (embedImages)
            image.bufferView = buffer.AddView(file.png.data(), file.png.size(), 0);
        else
            image.uri = pngNames[i];
        model.images.push_back(std::move(image));
        tinygltf::Texture texture;
        texture.source = static_cast<int>(model.images.size() - 1);
        texture.sampler = 0;
        model.textures.push_back(texture);
        textureOf[i] = static_cast<int>(model.textures.size() - 1);
    }

    for (const ExportMaterial& material : scene.materials) {
        tinygltf::Material gltf;
        gltf.name = material.name;
        // The host's standard material is a plain diffuse surface: not metal, not glossy.
        gltf.pbrMetallicRoughness.metallicFactor = 0.0;
        gltf.pbrMetallicRoughness.roughnessFactor = 1.0;
        const int bound = material.BoundTexture(scene.textures);
        if (bound >= 0 && textureOf[static_cast<std::size_t>(bound)] >= 0)
            gltf.pbrMetallicRoughness.baseColorTexture.index =
                textureOf[static_cast<std::size_t>(bound)];
        gltf.alphaMode = GltfAlphaModeName(material.alphaMode);
        gltf.alphaCutoff = kAlphaCutoff;
        model.materials.push_back(std::move(gltf));
    }

    tinygltf::Scene gltfScene;
    for (const ExportNode& node : scene.nodes) {
        tinygltf::Node gltfNode;
        gltfNode.name = node.name;
        // A primitive needs at least one vertex; a node without faces is kept as an empty node.
        if (!node.mesh.indices.empty())
            gltfNode.mesh = AddMesh(model, buffer, node);
        model.nodes.push_back(std::move(gltfNode));
        gltfScene.nodes.push_back(static_cast<int>(model.nodes.size() - 1));
    }
    model.scenes.push_back(std::move(gltfScene));
    model.defaultScene = 0;

    // An empty buffer may not be declared.
    if (model.buffers[0].data.empty())
        model.buffers.clear();
    else
        model.buffers[0].data.resize((model.buffers[0].data.size() + 3) & ~std::size_t{3}, 0);
    return model;
}

}  // namespace

std::vector<ExportFile> ExportGltf(const ExportScene& scene, const std::string& outputPath,
                                   bool binary) {
    const std::string stem = std::filesystem::path(outputPath).stem().string();
    const std::vector<std::string> pngNames = PngFileNames(scene.textures, stem);
    tinygltf::Model model = BuildModel(scene, pngNames, binary);

    std::vector<ExportFile> files;
    std::vector<unsigned char> bin;
    if (!binary) {
        files = PngSideFiles(scene.textures, pngNames, outputPath);
        // Written out as a data URI otherwise: the buffer goes to its own file.
        if (!model.buffers.empty())
            bin.swap(model.buffers[0].data);
    }

    std::ostringstream stream;
    tinygltf::TinyGLTF writer;
    writer.WriteGltfSceneToStream(&model, stream, !binary, binary);
    std::string main = stream.str();
    if (!binary && !bin.empty()) {
        const std::string binName = SafeFileName(stem + ".bin");
        nlohmann::json json = nlohmann::json::parse(main);
        json["buffers"][0] = {{"byteLength", bin.size()}, {"uri", binName}};
        main = json.dump(2) + "\n";
        files.push_back({BesideOutput(outputPath, binName), std::string(bin.begin(), bin.end())});
    }
    files.push_back({outputPath, std::move(main)});
    return files;
}

}  // namespace zarnok::exporting
