#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "format/model.h"

class CFileSource;
class ImpInterface;
class ImpNode;
class Mesh;

// The import side's owner of one loaded model: loads it, remembers the content root of the
// imported file for texture lookup, and turns every retained mesh record into a named scene
// node with a mesh object and a material.
class CSceneBuilder {
public:
    CSceneBuilder() = default;

    // Files are read through `source` (the file system when null); it must outlive the builder.
    bool Load(std::string_view path, bool includeLods, const CFileSource* source = nullptr,
              const CLoadLimits& limits = {});
    // What BuildScene leaves of the model's records: with Released, each record's vertices and
    // indices are freed as soon as its mesh is built, so that the records and the scene made of
    // them are never all held at once (an import's peak memory). A build after that has nothing
    // to build from: it adds nothing and returns false.
    enum class Records { Kept, Released };
    bool BuildScene(ImpInterface* importInterface, Records records = Records::Kept);

    int ObjectCount() const;
    int PolygonCount(int i) const;
    const CZarnokModel* Model() const { return model.get(); }
    const std::string& ContentRootPath() const { return contentRoot; }

    // `mesh` must still hold its vertices and indices (not released; see Records).
    bool BuildMesh(const CModelMesh& mesh, Mesh& hostMesh, int objectIndex);
    std::string ResolveTexturePath(const std::string& textureName) const;
    bool MakeMaterial(const CModelMesh& mesh, ImpNode* importNode);

private:
    std::unique_ptr<CZarnokModel> model;
    std::string contentRoot;
    bool recordsReleased = false;
};
