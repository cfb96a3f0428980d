/*
 * Serializes a HostScene with JsonWriter. WriteSceneMembers walks the nodes added to the scene and
 * writes each one's name, transform rows, mesh and material; SceneToJson wraps those members in
 * one top-level object. A BitmapIds map lives for one WriteSceneMembers call, so a bitmap shared
 * by several materials or slots is written with one id each time it appears.
 */
#include "host/scene_json.h"

#include <map>

#include "host/scene.h"
#include "util/json_writer.h"
#include "util/text_encoding.h"

namespace {

void WritePoint(zarnok::util::JsonWriter& json, const Point3& p) {
    json.BeginArray().Float(p.x).Float(p.y).Float(p.z).EndArray();
}

void WriteIndices(zarnok::util::JsonWriter& json, const DWORD (&v)[3]) {
    json.BeginArray().UInt(v[0]).UInt(v[1]).UInt(v[2]).EndArray();
}

void WriteMesh(zarnok::util::JsonWriter& json, const Mesh& mesh) {
    json.BeginObject();
    json.Key("verts").BeginArray();
    for (int i = 0; i < mesh.getNumVerts(); ++i)
        WritePoint(json, mesh.verts[i]);
    json.EndArray();
    json.Key("faces").BeginArray();
    for (int f = 0; f < mesh.getNumFaces(); ++f)
        WriteIndices(json, mesh.faces[f].v);
    json.EndArray();
    json.Key("smGroups").BeginArray();
    for (int f = 0; f < mesh.getNumFaces(); ++f)
        json.UInt(mesh.faces[f].smGroup);
    json.EndArray();
    json.Key("tverts").BeginArray();
    for (int i = 0; i < mesh.getNumTVerts(); ++i)
        WritePoint(json, mesh.tVerts[i]);
    json.EndArray();
    // tvFaces is written from its own count, which can differ from the face count.
    json.Key("tvFaces").BeginArray();
    for (int f = 0; f < mesh.getNumTVFaces(); ++f)
        WriteIndices(json, mesh.tvFace[f].t);
    json.EndArray();
    json.Key("normals").BeginArray();
    for (int i = 0; i < mesh.getNumVerts(); ++i)
        WritePoint(json, mesh.getNormal(i));
    json.EndArray();
    json.EndObject();
}

class BitmapIds {
public:
    std::size_t IdOf(const BitmapTex* map) {
        // try_emplace inserts only a pointer not seen before, with the current map size as its id;
        // for a known pointer it returns the stored id. Maps A, B, A get 0, 1, 0.
        return ids_.try_emplace(map, ids_.size()).first->second;
    }

private:
    std::map<const BitmapTex*, std::size_t> ids_;
};

void WriteBitmap(zarnok::util::JsonWriter& json, const Texmap* map, BitmapIds& ids) {
    // nullptr and any map that is not a BitmapTex both fail the cast and are written as null.
    const auto* bitmap = dynamic_cast<const BitmapTex*>(map);
    if (bitmap == nullptr) {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("id").UInt(ids.IdOf(bitmap));
    // The name and file name are passed as they are; unlike node and material names, they are not
    // run through Windows1252ToUtf8 here.
    json.Key("name").String(bitmap->GetName().str());
    json.Key("fileName").String(bitmap->GetMapName());
    json.Key("alphaAsMono").Bool(bitmap->GetAlphaAsMono() != FALSE);
    json.EndObject();
}

void WriteMaterial(zarnok::util::JsonWriter& json, const Mtl* mtl, BitmapIds& ids) {
    if (mtl == nullptr) {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("name").String(zarnok::util::Windows1252ToUtf8(mtl->GetName().str()));
    json.Key("showMapInViewport")
        .Bool(mtl->GetActiveTexmap() != nullptr && mtl->TestMtlFlag(MTL_TEX_DISPLAY_ENABLED));
    json.Key("diffuse");
    WriteBitmap(json, mtl->GetSubTexmap(ID_DI), ids);
    json.Key("opacity");
    WriteBitmap(json, mtl->GetSubTexmap(ID_OP), ids);
    json.EndObject();
}

}  // namespace

std::string SceneToJson(const HostScene& scene) {
    zarnok::util::JsonWriter json;
    json.BeginObject();
    WriteSceneMembers(json, scene);
    json.EndObject();
    return json.Take();
}

void WriteSceneMembers(zarnok::util::JsonWriter& json, const HostScene& scene) {
    // A fresh map per call, so ids start from 0 in each document.
    BitmapIds ids;
    json.Key("nodes").BeginArray();
    for (const INode* node : scene.Nodes()) {
        json.BeginObject();
        json.Key("name").String(zarnok::util::Windows1252ToUtf8(node->GetName()));
        json.Key("transform").BeginArray();
        // The transform at time 0 is written as four rows of three values.
        const Matrix3 tm = node->GetNodeTM(0);
        for (int row = 0; row < 4; ++row)
            WritePoint(json, tm.GetRow(row));
        json.EndArray();
        json.Key("mesh");
        // Only a TriObject has a mesh to write; a node with no object, or another kind of object,
        // gets null.
        if (const auto* tri = dynamic_cast<const TriObject*>(node->GetObjectRef()))
            WriteMesh(json, tri->GetMesh());
        else
            json.Null();
        json.Key("material");
        WriteMaterial(json, node->GetMtl(), ids);
        json.EndObject();
    }
    json.EndArray();
}
