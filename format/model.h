#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/chunk_reader.h"
#include "format/file_source.h"
#include "format/load_report.h"
#include "format/mesh.h"
#include "util/result.h"

// The in-memory result of reading one model file and every mesh file it references: the
// retained mesh records in the order they were completed, the content root and the name
// substitution table.
class CZarnokModel {
public:
    CZarnokModel();
    virtual ~CZarnokModel();
    CZarnokModel(const CZarnokModel&) = delete;
    CZarnokModel& operator=(const CZarnokModel&) = delete;

    // Files are read through `source` (the file system unless set); it must outlive Load.
    void SetFileSource(const CFileSource* source);
    void SetLoadLimits(const CLoadLimits& newLimits) { limits = newLimits; }

    // Reads `path` and what it references. True when at least one mesh was retained.
    bool Load(std::string_view path, bool includeLods);
    // Interprets one top-level chunk given as a view.
    void HandleChunk(CChunkReader& view);

    int MeshCount() const { return static_cast<int>(meshes.size()); }
    const CModelMesh& MeshAt(int i) const { return *meshes[static_cast<std::size_t>(i)]; }
    // Frees record i's vertices and indices once its user is done with them; its counts, names
    // and header stay. A large model's records then need not all be held at once.
    void ReleaseMeshData(int i);

    const std::string& BasePath() const { return basePath; }
    const CLoadReport& Report() const { return report; }
    // Why the file given to Load could not be read (None when it was).
    zarnok::platform::OpenError OpenError() const { return openError; }

    void LoadMeshFile(const std::string& path);
    void AddSubstitution(std::string_view item);
    std::string Substitute(const std::string& name) const;

private:
    bool ReadFile(const std::string& path, int depth);
    void ReadMeshList(CChunkReader& view);
    void ReadMesh(CChunkReader& meshView);
    zarnok::util::Status ReadMeshChunk(CChunkReader& view);
    void ReadReferences(CChunkReader& view);
    void ReadSubstitutions(CChunkReader& view);
    bool ReadOpenedFile(CChunkReader& reader, const std::string& path, std::size_t record);
    // Adds a file to the report; returns its index, or Report().files.size() when the report
    // is full.
    std::size_t Record(CFileRecord record);
    void Discard(std::uint64_t offset, std::string reason);
    // Whether a record of `recordBytes` still fits the load's mesh bytes.
    bool BudgetHolds(std::uint64_t recordBytes) const;
    std::string BudgetReason() const;

    bool includeLods = false;
    std::vector<std::unique_ptr<CModelMesh>> meshes;
    std::unique_ptr<CModelMesh> current;
    std::string basePath;
    std::map<std::string, std::string, std::less<>> substitutions;

    const CFileSource* source;
    CLoadLimits limits;
    CLoadReport report;
    zarnok::platform::OpenError openError = zarnok::platform::OpenError::None;
    std::vector<std::string> readingChain;  // files being read, outermost first
    std::size_t filesRead = 0;
    std::uint64_t meshBytes = 0;  // DataBytes() of the retained records
    bool overBudget = false;      // a mesh was refused for the budget: so is every later one
};

// Whether the model file at `hostPath` has a chunk of references to mesh files. Only its
// top-level chunk headers are read, from a view mapped for sparse reading, so a large model
// does not become resident for them.
bool ModelNamesMeshFiles(std::string_view hostPath);
