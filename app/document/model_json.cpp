/*
 * Serialises a loaded model to JSON. It writes the content root as a native UTF-8 path, then, for
 * each retained mesh, its header bytes as lower-case hex, its counts, its names, every vertex's
 * decoded fields and its index list. Everything is built through chained JsonWriter calls, so each
 * Begin must stay paired with its End.
 */
#include "app/document/model_json.h"

#include "format/model.h"
#include "platform/paths.h"
#include "util/json_writer.h"
#include "util/text_encoding.h"

namespace zarnok::document {

std::string ModelToJson(const CZarnokModel& model) {
    static constexpr char kHex[] = "0123456789abcdef";
    util::JsonWriter json;
    // As this system spells it, as `inspect` prints it, not in the importer's '\\' form.
    json.BeginObject()
        .Key("contentRoot")
        .String(util::PathToUtf8(platform::NativePath(model.BasePath())));
    json.Key("meshes").BeginArray();
    for (int m = 0; m < model.MeshCount(); ++m) {
        const CModelMesh& mesh = model.MeshAt(m);
        std::string header;
        // Each byte becomes two hex digits, high nibble first: 0x3A gives "3a".
        for (std::uint8_t byte : mesh.header) {
            header += kHex[byte >> 4];
            header += kHex[byte & 15];
        }
        json.BeginObject().Key("header").String(header);
        json.Key("vertexCount").UInt(mesh.vertexCount).Key("indexCount").UInt(mesh.indexCount);
        json.Key("names").BeginArray();
        for (const std::string& name : mesh.names)
            json.String(util::Windows1252ToUtf8(name));
        json.EndArray().Key("vertices").BeginArray();
        for (const CModelVertex& v : mesh.vertices) {
            json.BeginObject();
            json.Key("position").Floats(v.position).Key("normal").Floats(v.normal);
            json.Key("auxVector1").Floats(v.auxVector1).Key("auxVector2").Floats(v.auxVector2);
            json.Key("influenceIndices").BeginArray();
            // Each index byte is written with UInt, so it appears as a number.
            for (std::uint8_t i : v.influenceIndices)
                json.UInt(i);
            json.EndArray().Key("influenceWeights").Floats(v.influenceWeights);
            json.Key("uv").Floats(v.uv).EndObject();
        }
        json.EndArray().Key("indices").BeginArray();
        for (std::uint16_t i : mesh.indices)
            json.UInt(i);
        json.EndArray().EndObject();
    }
    json.EndArray().EndObject();
    return json.Take();
}

}  // namespace zarnok::document
