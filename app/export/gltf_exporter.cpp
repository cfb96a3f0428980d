#include "app/export/gltf_exporter.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>

#include "app/export/packed_mesh.h"
#include "util/json_writer.h"
#include "util/utf8_path.h"

namespace zarnok::exporting {
namespace {

// glTF's numeric codes for what this exporter writes.
constexpr std::uint32_t kFloat = 5126;
constexpr std::uint32_t kByte = 5120;
constexpr std::uint32_t kUnsignedShort = 5123;
constexpr std::uint32_t kUnsignedInt = 5125;
constexpr std::uint32_t kArrayBuffer = 34962;
constexpr std::uint32_t kElementArrayBuffer = 34963;
constexpr std::uint32_t kTriangles = 4;
constexpr std::uint32_t kLinear = 9729;
constexpr std::uint32_t kLinearMipmapLinear = 9987;
constexpr std::uint32_t kRepeat = 10497;

// Indices are never negative where they are written.
std::uint64_t Index(int value) {
    return static_cast<std::uint64_t>(value);
}

std::size_t Padded(std::size_t size) {
    return (size + 3) & ~std::size_t{3};
}

// The one binary buffer, described by its views. Each view starts on a 4-byte boundary, as
// accessors of floats and 32-bit indices require. A view's bytes are either made here (vertex
// attributes, indices) or a PNG that the texture set holds, copied only into the output.
// A packed view holds a stream encoded by meshoptimizer; readers decode it into a second
// buffer, the fallback, that the file declares by its size alone.
class Buffer {
public:
    struct Packed {
        std::size_t offset = 0;  // in the fallback buffer
        std::size_t length = 0;  // decoded
        std::size_t count = 0;
        std::size_t stride = 0;
        const char* mode = nullptr;    // null for a view that is not packed
        const char* filter = nullptr;  // what the decoder undoes after decoding; null for none
    };
    struct View {
        std::size_t offset = 0;  // in the buffer
        std::size_t length = 0;
        std::uint32_t target = 0;           // 0 for image data
        const std::uint8_t* png = nullptr;  // the PNG's bytes; null for bytes made here
        std::size_t madeOffset = 0;         // where in made_ the bytes are otherwise
        Packed packed;
    };

    int AddMade(const void* data, std::size_t size, std::uint32_t target) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        views_.push_back({size_, size, target, nullptr, made_.size(), {}});
        made_.insert(made_.end(), bytes, bytes + size);
        size_ = Padded(size_ + size);
        return static_cast<int>(views_.size() - 1);
    }
    int AddPng(std::span<const std::uint8_t> png) {
        views_.push_back({size_, png.size(), 0, png.data(), 0, {}});
        size_ = Padded(size_ + png.size());
        return static_cast<int>(views_.size() - 1);
    }

    int AddPacked(const PackedStream& stream, std::uint32_t target, const char* filter) {
        const int view = AddMade(stream.bytes.data(), stream.bytes.size(), target);
        const std::size_t length = stream.count * stream.stride;
        views_.back().packed = {fallbackSize_,
                                length,
                                stream.count,
                                stream.stride,
                                target == kElementArrayBuffer ? "TRIANGLES" : "ATTRIBUTES",
                                filter};
        fallbackSize_ = Padded(fallbackSize_ + length);
        return view;
    }

    std::size_t Size() const { return size_; }
    std::size_t FallbackSize() const { return fallbackSize_; }
    const std::vector<View>& Views() const { return views_; }

    // The buffer's bytes, each view zero-padded to the next 4-byte boundary.
    void AppendTo(std::string& out) const {
        for (const View& view : views_) {
            const std::uint8_t* bytes = view.png ? view.png : made_.data() + view.madeOffset;
            out.append(reinterpret_cast<const char*>(bytes), view.length);
            out.append(Padded(view.length) - view.length, '\0');
        }
    }

private:
    std::vector<std::uint8_t> made_;
    std::vector<View> views_;
    std::size_t size_ = 0;
    std::size_t fallbackSize_ = 0;
};

struct Accessor {
    int view = 0;
    std::uint32_t componentType = kFloat;
    const char* type = "SCALAR";
    std::size_t count = 0;
    std::size_t byteOffset = 0;  // in its view
    bool normalized = false;
    bool bounded = false;  // min and max given, as POSITION requires
    int packedKind = -1;   // the packed stream it lies in, until the view is known
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
};

struct Primitive {
    int position = 0;
    int normal = 0;
    int texcoord = 0;  // -1 when left out
    int indices = 0;
};

template <std::size_t N>
std::vector<float> Attribute(const ExportMesh& mesh, const float (ExportVertex::*member)[N]) {
    std::vector<float> out;
    out.reserve(mesh.vertices.size() * N);
    for (const ExportVertex& v : mesh.vertices)
        out.insert(out.end(), v.*member, v.*member + N);
    return out;
}

// The scene's accessors and primitives over one buffer, in the order glTF will list them.
class GltfContent {
public:
    explicit GltfContent(Buffer& buffer) : buffer_(buffer) {}

    Primitive AddMesh(const ExportMesh& mesh) {
        const std::size_t count = mesh.vertices.size();
        Primitive primitive;
        const std::vector<float> positions = Attribute(mesh, &ExportVertex::position);
        Accessor position = FloatAccessor(positions, "VEC3", count);
        // The corners are finite (CollectCorners makes them so), so min <= max.
        position.bounded = true;
        std::copy_n(mesh.vertices[0].position, 3, position.min);
        std::copy_n(mesh.vertices[0].position, 3, position.max);
        for (const ExportVertex& v : mesh.vertices) {
            for (int i = 0; i < 3; ++i) {
                position.min[i] = std::min(position.min[i], v.position[i]);
                position.max[i] = std::max(position.max[i], v.position[i]);
            }
        }
        primitive.position = Add(position);
        primitive.normal =
            Add(FloatAccessor(Attribute(mesh, &ExportVertex::normal), "VEC3", count));
        // glTF puts the origin of texture space at the top left of the image, the host at the
        // bottom left.
        std::vector<float> uvs = Attribute(mesh, &ExportVertex::uv);
        for (std::size_t i = 1; i < uvs.size(); i += 2)
            uvs[i] = 1.0f - uvs[i];
        primitive.texcoord = Add(FloatAccessor(uvs, "VEC2", count));

        // 65535 is the primitive-restart value of 16-bit indices, so it may not be used as an
        // index.
        Accessor indices;
        indices.count = mesh.indices.size();
        if (count <= 65535) {
            const std::vector<std::uint16_t> shorts(mesh.indices.begin(), mesh.indices.end());
            indices.view = buffer_.AddMade(shorts.data(), shorts.size() * 2, kElementArrayBuffer);
            indices.componentType = kUnsignedShort;
        } else {
            indices.view =
                buffer_.AddMade(mesh.indices.data(), mesh.indices.size() * 4, kElementArrayBuffer);
            indices.componentType = kUnsignedInt;
        }
        primitive.indices = Add(indices);
        return primitive;
    }

    // A quantized mesh: its streams join the scene's packed streams of their kind (one each
    // for the whole scene, which the codecs pack better than many small ones and the document
    // describes in a few views), encoded by FinishPacked. Positions are unsigned shorts on the
    // scene's grid, which the node's transform scales; normals octahedral, as normalized
    // bytes; texture coordinates unsigned shorts that the material's texture transform scales.
    Primitive AddQuantizedMesh(const QuantizedMesh& mesh) {
        Primitive primitive;
        Accessor position = Pending(kPositions, mesh.positions, mesh.vertexCount);
        position.componentType = kUnsignedShort;
        position.type = "VEC3";
        position.bounded = true;
        std::copy_n(mesh.positionMin, 3, position.min);
        std::copy_n(mesh.positionMax, 3, position.max);
        primitive.position = Add(position);
        Accessor normal = Pending(kNormals, mesh.normals, mesh.vertexCount);
        normal.componentType = kByte;
        normal.normalized = true;
        normal.type = "VEC3";
        primitive.normal = Add(normal);
        primitive.texcoord = -1;
        if (!mesh.texcoords.empty()) {
            Accessor texcoord = Pending(kTexcoords, mesh.texcoords, mesh.vertexCount);
            texcoord.componentType = kUnsignedShort;
            texcoord.type = "VEC2";
            primitive.texcoord = Add(texcoord);
        }
        // 65535 is the primitive-restart value of 16-bit indices.
        const bool shorts = mesh.vertexCount <= 65535;
        Stream& stream = streams_[shorts ? kShortIndices : kIntIndices];
        Accessor indices;
        indices.packedKind = shorts ? kShortIndices : kIntIndices;
        indices.byteOffset = stream.indices.size() * (shorts ? 2 : 4);
        indices.componentType = shorts ? kUnsignedShort : kUnsignedInt;
        indices.count = mesh.indices.size();
        stream.indices.insert(stream.indices.end(), mesh.indices.begin(), mesh.indices.end());
        stream.vertexBound = std::max(stream.vertexBound, mesh.vertexCount);
        primitive.indices = Add(indices);
        return primitive;
    }

    // Encodes the packed streams into the buffer, and points their accessors at them.
    void FinishPacked() {
        int viewOf[kStreamKinds] = {};
        for (int kind = 0; kind < kStreamKinds; ++kind) {
            const Stream& stream = streams_[kind];
            if (kind == kShortIndices || kind == kIntIndices) {
                if (!stream.indices.empty())
                    viewOf[kind] =
                        buffer_.AddPacked(EncodeTriangles(stream.indices, stream.vertexBound,
                                                          kind == kShortIndices ? 2 : 4),
                                          kElementArrayBuffer, nullptr);
            } else if (!stream.bytes.empty()) {
                viewOf[kind] =
                    buffer_.AddPacked(EncodeVertices(stream.bytes, stream.count, kStrides[kind]),
                                      kArrayBuffer, kind == kNormals ? "OCTAHEDRAL" : nullptr);
            }
        }
        for (Accessor& accessor : accessors_) {
            if (accessor.packedKind >= 0)
                accessor.view = viewOf[accessor.packedKind];
        }
    }

    const std::vector<Accessor>& Accessors() const { return accessors_; }

private:
    enum StreamKind { kPositions, kNormals, kTexcoords, kShortIndices, kIntIndices, kStreamKinds };
    // The bytes of one vertex of each kind: x, y, z and padding; four octahedral bytes; u, v.
    static constexpr std::size_t kStrides[kStreamKinds] = {8, 4, 4, 2, 4};
    struct Stream {
        std::vector<std::uint8_t> bytes;  // vertex kinds
        std::size_t count = 0;
        std::vector<std::uint32_t> indices;  // index kinds
        std::size_t vertexBound = 0;         // the most vertices an index refers among
    };

    template <typename T>
    Accessor Pending(StreamKind kind, const std::vector<T>& values, std::size_t count) {
        Stream& stream = streams_[kind];
        Accessor accessor;
        accessor.packedKind = kind;
        accessor.byteOffset = stream.bytes.size();
        accessor.count = count;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
        stream.bytes.insert(stream.bytes.end(), bytes, bytes + values.size() * sizeof(T));
        stream.count += count;
        return accessor;
    }

    Accessor FloatAccessor(const std::vector<float>& values, const char* type, std::size_t count) {
        Accessor accessor;
        accessor.view = buffer_.AddMade(values.data(), values.size() * 4, kArrayBuffer);
        accessor.type = type;
        accessor.count = count;
        return accessor;
    }
    int Add(const Accessor& accessor) {
        accessors_.push_back(accessor);
        return static_cast<int>(accessors_.size() - 1);
    }

    Buffer& buffer_;
    std::vector<Accessor> accessors_;
    Stream streams_[kStreamKinds];
};

// The glTF JSON document. Members are written in alphabetical order, and properties that have
// their default value are left out.
class DocumentWriter {
public:
    // `nodes` are the scene's, or those of a packed file (MergeAlikeNodes).
    DocumentWriter(const CollectedScene& scene, const std::vector<ExportNode>& nodes,
                   const std::vector<std::string>& pngNames, bool binary, bool compress)
        : scene_(scene),
          nodes_(nodes),
          pngNames_(pngNames),
          imageNames_(TextureNames(scene.textures.Files())),
          content_(buffer_) {
        // One image and one texture per PNG, shared by every material that uses the file.
        for (std::size_t i = 0; i < scene.textures.Files().size(); ++i) {
            const TextureFile& file = scene.textures.Files()[i];
            textureOf_.push_back(file.HasPng() ? static_cast<int>(images_.size()) : -1);
            if (file.HasPng())
                images_.push_back({i, binary ? buffer_.AddPng(file.png) : -1});
        }
        if (compress) {
            texcoordRanges_ = TexcoordRanges();
            grid_ = GridOf(nodes);
        }
        // A primitive needs at least one vertex; a node without faces is kept as an empty node.
        for (const ExportNode& node : nodes) {
            if (node.mesh.indices.empty()) {
                primitives_.push_back(Primitive{-1, -1, -1, -1});
            } else if (compress) {
                const bool textured = ImageOfMaterial(node.material) >= 0;
                primitives_.push_back(content_.AddQuantizedMesh(QuantizeMesh(
                    node.mesh, *grid_,
                    textured ? &texcoordRanges_[static_cast<std::size_t>(node.material)]
                             : nullptr)));
            } else {
                primitives_.push_back(content_.AddMesh(node.mesh));
            }
        }
        if (compress)
            content_.FinishPacked();
        // A packed file lists only the materials its meshes use: the copies of a material that
        // merged meshes had are left out.
        written_.assign(scene.materials.size(), compress ? -1 : 0);
        for (const ExportNode& node : nodes) {
            if (node.material >= 0 && !node.mesh.indices.empty())
                written_[static_cast<std::size_t>(node.material)] = 0;
        }
        int next = 0;
        for (int& index : written_)
            index = index < 0 ? -1 : next++;
    }
    // content_ refers to buffer_, a member of the same object.
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    const Buffer& BinaryBuffer() const { return buffer_; }

    // The document; `binUri` is the .bin file's URI, empty when the buffer is the GLB's own.
    std::string Json(const std::string& binUri) const {
        util::JsonWriter json;
        json.BeginObject();
        WriteAccessors(json);
        json.Key("asset").BeginObject();
        json.Key("generator").String("zarnok");
        json.Key("version").String("2.0");
        json.EndObject();
        WriteBuffer(json, binUri);
        WriteExtensions(json);
        WriteImages(json);
        WriteMaterials(json);
        WriteMeshes(json);
        WriteNodes(json);
        json.Key("samplers").BeginArray().BeginObject();
        json.Key("magFilter").UInt(kLinear);
        json.Key("minFilter").UInt(kLinearMipmapLinear);
        json.Key("wrapS").UInt(kRepeat);
        json.Key("wrapT").UInt(kRepeat);
        json.EndObject().EndArray();
        json.Key("scene").UInt(0);
        json.Key("scenes").BeginArray().BeginObject();
        if (!nodes_.empty()) {
            json.Key("nodes").BeginArray();
            for (std::size_t root : RootNodes())
                json.UInt(root);
            json.EndArray();
        }
        json.EndObject().EndArray();
        if (!images_.empty()) {
            json.Key("textures").BeginArray();
            for (std::size_t i = 0; i < images_.size(); ++i)
                json.BeginObject().Key("sampler").UInt(0).Key("source").UInt(i).EndObject();
            json.EndArray();
        }
        json.EndObject();
        return json.Take();
    }

private:
    struct Image {
        std::size_t texture = 0;  // in the scene's texture set
        int view = -1;            // in the GLB's buffer; -1 when the PNG is a file of its own
    };
    bool Compressed() const { return buffer_.FallbackSize() > 0; }

    // The image (and texture) a material shows, or -1.
    int ImageOfMaterial(int material) const {
        if (material < 0)
            return -1;
        const int bound =
            scene_.materials[static_cast<std::size_t>(material)].BoundTexture(scene_.textures);
        return bound >= 0 ? textureOf_[static_cast<std::size_t>(bound)] : -1;
    }

    // The texture coordinates of each textured material's meshes, which its texture transform
    // spans.
    std::vector<TexcoordRange> TexcoordRanges() const {
        std::vector<TexcoordRange> ranges(scene_.materials.size());
        for (const ExportNode& node : nodes_) {
            if (ImageOfMaterial(node.material) >= 0)
                ranges[static_cast<std::size_t>(node.material)].Include(node.mesh);
        }
        return ranges;
    }

    // EXT_meshopt_compression and KHR_mesh_quantization change what the buffers hold, and
    // KHR_texture_transform where the coordinates are: a reader without them would show the
    // meshes wrong, so each is required.
    void WriteExtensions(util::JsonWriter& json) const {
        if (!Compressed())
            return;
        std::vector<const char*> names = {"EXT_meshopt_compression", "KHR_mesh_quantization"};
        if (std::any_of(texcoordRanges_.begin(), texcoordRanges_.end(),
                        [](const TexcoordRange& range) { return !range.empty; }))
            names.push_back("KHR_texture_transform");
        for (const char* list : {"extensionsRequired", "extensionsUsed"}) {
            json.Key(list).BeginArray();
            for (const char* name : names)
                json.String(name);
            json.EndArray();
        }
    }

    void WriteAccessors(util::JsonWriter& json) const {
        if (content_.Accessors().empty())
            return;
        json.Key("accessors").BeginArray();
        for (const Accessor& accessor : content_.Accessors()) {
            json.BeginObject();
            json.Key("bufferView").UInt(Index(accessor.view));
            if (accessor.byteOffset != 0)
                json.Key("byteOffset").UInt(accessor.byteOffset);
            json.Key("componentType").UInt(accessor.componentType);
            json.Key("count").UInt(accessor.count);
            if (accessor.bounded) {
                json.Key("max").Floats(accessor.max);
                json.Key("min").Floats(accessor.min);
            }
            if (accessor.normalized)
                json.Key("normalized").Bool(true);
            json.Key("type").String(accessor.type);
            json.EndObject();
        }
        json.EndArray();
    }

    // An empty buffer may not be declared.
    void WriteBuffer(util::JsonWriter& json, const std::string& binUri) const {
        if (buffer_.Size() == 0)
            return;
        json.Key("bufferViews").BeginArray();
        for (const Buffer::View& view : buffer_.Views()) {
            if (view.packed.mode != nullptr) {
                WritePackedView(json, view);
                continue;
            }
            json.BeginObject();
            json.Key("buffer").UInt(0);
            json.Key("byteLength").UInt(view.length);
            if (view.offset != 0)
                json.Key("byteOffset").UInt(view.offset);
            if (view.target != 0)
                json.Key("target").UInt(view.target);
            json.EndObject();
        }
        json.EndArray();
        json.Key("buffers").BeginArray().BeginObject();
        json.Key("byteLength").UInt(buffer_.Size());
        if (!binUri.empty())
            json.Key("uri").String(binUri);
        json.EndObject();
        // The fallback buffer has no bytes of its own: readers decode the packed views into it.
        if (Compressed()) {
            json.BeginObject();
            json.Key("byteLength").UInt(buffer_.FallbackSize());
            json.Key("extensions").BeginObject().Key("EXT_meshopt_compression").BeginObject();
            json.Key("fallback").Bool(true);
            json.EndObject().EndObject();
            json.EndObject();
        }
        json.EndArray();
    }

    // A view into the fallback buffer, whose bytes are encoded in the GLB's own.
    static void WritePackedView(util::JsonWriter& json, const Buffer::View& view) {
        const Buffer::Packed& packed = view.packed;
        const bool attributes = view.target == kArrayBuffer;
        json.BeginObject();
        json.Key("buffer").UInt(1);
        json.Key("byteLength").UInt(packed.length);
        if (packed.offset != 0)
            json.Key("byteOffset").UInt(packed.offset);
        if (attributes)
            json.Key("byteStride").UInt(packed.stride);
        json.Key("extensions").BeginObject().Key("EXT_meshopt_compression").BeginObject();
        json.Key("buffer").UInt(0);
        json.Key("byteLength").UInt(view.length);
        if (view.offset != 0)
            json.Key("byteOffset").UInt(view.offset);
        json.Key("byteStride").UInt(packed.stride);
        json.Key("count").UInt(packed.count);
        if (packed.filter != nullptr)
            json.Key("filter").String(packed.filter);
        json.Key("mode").String(packed.mode);
        json.EndObject().EndObject();
        json.Key("target").UInt(view.target);
        json.EndObject();
    }

    void WriteImages(util::JsonWriter& json) const {
        if (images_.empty())
            return;
        json.Key("images").BeginArray();
        for (const Image& image : images_) {
            const std::string& png = pngNames_[image.texture];
            json.BeginObject();
            if (image.view >= 0) {
                json.Key("bufferView").UInt(Index(image.view));
                json.Key("mimeType").String("image/png");
            }
            json.Key("name").String(imageNames_[image.texture]);
            if (image.view < 0)
                json.Key("uri").String(FileUri(png));
            json.EndObject();
        }
        json.EndArray();
    }

    void WriteMaterials(util::JsonWriter& json) const {
        if (std::count(written_.begin(), written_.end(), -1) == std::ssize(written_))
            return;
        json.Key("materials").BeginArray();
        for (std::size_t m = 0; m < scene_.materials.size(); ++m) {
            if (written_[m] < 0)
                continue;
            const ExportMaterial& material = scene_.materials[m];
            json.BeginObject();
            // The cutoff is glTF's default, so only the mode is written.
            static_assert(kAlphaCutoff == 0.5f);
            if (material.alphaMode != AlphaMode::Opaque)
                json.Key("alphaMode").String(GltfAlphaModeName(material.alphaMode));
            json.Key("name").String(material.name);
            // The host's standard material is a plain diffuse surface: not metal, and not
            // glossy (roughness 1, the default).
            json.Key("pbrMetallicRoughness").BeginObject();
            if (const int image = ImageOfMaterial(static_cast<int>(m)); image >= 0) {
                json.Key("baseColorTexture").BeginObject();
                WriteTexcoordTransform(json, static_cast<int>(m));
                json.Key("index").UInt(Index(image));
                json.EndObject();
            }
            json.Key("metallicFactor").Float(0);
            json.EndObject();
            json.EndObject();
        }
        json.EndArray();
    }

    // Where a packed material's quantized texture coordinates lie in the texture.
    void WriteTexcoordTransform(util::JsonWriter& json, int material) const {
        if (texcoordRanges_.empty() || texcoordRanges_[static_cast<std::size_t>(material)].empty)
            return;
        const TexcoordRange& range = texcoordRanges_[static_cast<std::size_t>(material)];
        json.Key("extensions").BeginObject().Key("KHR_texture_transform").BeginObject();
        json.Key("offset").Floats(range.min);
        json.Key("scale").Floats(std::array{range.Step(0), range.Step(1)});
        json.EndObject().EndObject();
    }

    void WriteMeshes(util::JsonWriter& json) const {
        bool any = false;
        for (std::size_t n = 0; n < nodes_.size(); ++n) {
            const Primitive& primitive = primitives_[n];
            if (primitive.position < 0)
                continue;
            if (!any)
                json.Key("meshes").BeginArray();
            any = true;
            json.BeginObject();
            json.Key("name").String(nodes_[n].name);
            json.Key("primitives").BeginArray().BeginObject();
            json.Key("attributes").BeginObject();
            json.Key("NORMAL").UInt(Index(primitive.normal));
            json.Key("POSITION").UInt(Index(primitive.position));
            if (primitive.texcoord >= 0)
                json.Key("TEXCOORD_0").UInt(Index(primitive.texcoord));
            json.EndObject();
            json.Key("indices").UInt(Index(primitive.indices));
            if (nodes_[n].material >= 0)
                json.Key("material")
                    .UInt(Index(written_[static_cast<std::size_t>(nodes_[n].material)]));
            json.Key("mode").UInt(kTriangles);
            json.EndObject().EndArray();
            json.EndObject();
        }
        if (any)
            json.EndArray();
    }

    void WriteNodes(util::JsonWriter& json) const {
        if (nodes_.empty())
            return;
        json.Key("nodes").BeginArray();
        std::size_t mesh = 0;
        for (std::size_t n = 0; n < nodes_.size(); ++n) {
            json.BeginObject();
            if (primitives_[n].position >= 0)
                json.Key("mesh").UInt(mesh++);
            json.Key("name").String(nodes_[n].name);
            // The grid's step and origin put a packed mesh's positions in place; one scale for
            // every axis leaves its normals as they are.
            if (grid_ && primitives_[n].position >= 0) {
                json.Key("scale").Floats(std::array{grid_->step, grid_->step, grid_->step});
                json.Key("translation").Floats(grid_->origin);
            }
            json.EndObject();
        }
        // The groups follow the scene's nodes, each the parent of its file's nodes. A group is
        // named "<file> (file)", and never as a mesh node is: a viewer that keeps names unique
        // (Blender) would otherwise rename one of the two, as "lamp_head.001".
        UniqueNames names;
        for (const ExportNode& node : nodes_)
            (void)names.Add(node.name);
        for (std::size_t g = 0; g < scene_.groups.size(); ++g) {
            json.BeginObject();
            json.Key("children").BeginArray();
            for (std::size_t n = 0; n < nodes_.size(); ++n) {
                if (nodes_[n].group == static_cast<int>(g))
                    json.UInt(n);
            }
            json.EndArray();
            json.Key("name").String(names.Add(scene_.groups[g] + " (file)"));
            json.EndObject();
        }
        json.EndArray();
    }

    // The nodes at the top of the scene: each group where its first node comes, and the nodes
    // without a group, in the scene's order.
    std::vector<std::size_t> RootNodes() const {
        std::vector<std::size_t> roots;
        std::vector<bool> listed(scene_.groups.size(), false);
        for (std::size_t n = 0; n < nodes_.size(); ++n) {
            const int group = nodes_[n].group;
            if (group < 0) {
                roots.push_back(n);
            } else if (!listed[static_cast<std::size_t>(group)]) {
                listed[static_cast<std::size_t>(group)] = true;
                roots.push_back(nodes_.size() + static_cast<std::size_t>(group));
            }
        }
        return roots;
    }

    const CollectedScene& scene_;
    const std::vector<ExportNode>& nodes_;
    const std::vector<std::string>& pngNames_;
    const std::vector<std::string> imageNames_;  // of each file of the texture set
    Buffer buffer_;
    GltfContent content_;
    std::vector<int> textureOf_;  // image (and texture) of each file of the texture set, or -1
    std::vector<Image> images_;
    std::vector<Primitive> primitives_;  // of each node; position -1 for a node without mesh
    std::vector<TexcoordRange> texcoordRanges_;  // of each material, when packed
    std::optional<PositionGrid> grid_;           // when packed
    std::vector<int> written_;  // each material's index in the file, or -1 when left out
};

void AppendU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The binary container: a 12-byte header, the JSON chunk padded with spaces and the buffer's
// chunk padded with zeros, each chunk a length and a type before its bytes. Its lengths are 32
// bits: a scene too large for them has to be written as .gltf.
util::Result<std::string> Glb(const std::string& json, const Buffer& buffer) {
    const std::size_t jsonChunk = Padded(json.size());
    const std::size_t binChunk = buffer.Size();
    const std::uint64_t total =
        12 + 8 + std::uint64_t{jsonChunk} + (binChunk > 0 ? 8 + binChunk : 0);
    if (total > std::numeric_limits<std::uint32_t>::max())
        return util::Fail(util::ErrorKind::TooLarge,
                          "too large for binary glTF (" + std::to_string(total) +
                              " bytes, the format holds at most 4 GiB); export as .gltf");
    std::string out;
    out.reserve(total);
    out += "glTF";
    AppendU32(out, 2);
    AppendU32(out, static_cast<std::uint32_t>(total));
    AppendU32(out, static_cast<std::uint32_t>(jsonChunk));
    out += "JSON";
    out += json;
    out.append(jsonChunk - json.size(), ' ');
    if (binChunk > 0) {
        AppendU32(out, static_cast<std::uint32_t>(binChunk));
        out.append("BIN\0", 4);
        buffer.AppendTo(out);
    }
    return out;
}

}  // namespace

util::Result<std::vector<ExportFile>> ExportGltf(const CollectedScene& scene,
                                                 const std::string& outputPath, bool binary,
                                                 bool compress) {
    const std::string stem = util::PathFromUtf8(outputPath).stem().string();
    const std::vector<std::string> pngNames = PngFileNames(scene.textures.Files(), stem);
    const std::vector<ExportNode> merged =
        compress ? MergeAlikeNodes(scene.nodes, scene.materials) : std::vector<ExportNode>();
    const DocumentWriter document(scene, compress ? merged : scene.nodes, pngNames, binary,
                                  compress);
    if (binary) {
        util::Result<std::string> glb = Glb(document.Json({}), document.BinaryBuffer());
        if (!glb)
            return glb.GetError();
        return std::vector<ExportFile>{{outputPath, std::move(glb).Value()}};
    }

    std::vector<ExportFile> files = PngSideFiles(scene.textures, pngNames, outputPath);
    std::string binUri;
    if (document.BinaryBuffer().Size() > 0) {
        const std::string binName = SideFileName(stem) + ".bin";
        binUri = FileUri(binName);
        std::string bin;
        bin.reserve(document.BinaryBuffer().Size());
        document.BinaryBuffer().AppendTo(bin);
        files.push_back({BesideOutput(outputPath, binName), std::move(bin)});
    }
    files.push_back({outputPath, document.Json(binUri) + "\n"});
    return files;
}

}  // namespace zarnok::exporting
