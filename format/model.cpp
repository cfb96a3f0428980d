/*
 * Reads a model file and, through its reference chunks, the mesh files it names, and turns their
 * mesh chunks into mesh records while bounding depth, file count, record count and mesh bytes.
 * Load opens the first file and passes it to ReadOpenedFile, which walks its top-level chunks
 * through HandleChunk. Mesh lists go through ReadMesh and ReadMeshChunk into the shared `current`
 * record. Reference chunks recurse through LoadMeshFile back into ReadOpenedFile. Substitution
 * chunks fill the table that later names pass through. readingChain, filesRead, meshBytes and
 * overBudget are shared across that recursion, and each refusal or discard goes into the report
 * through Record or Discard.
 */
#include "format/model.h"

#include <algorithm>
#include <string>

#include "format/chunk_ids.h"
#include "format/references.h"

namespace {

// The source used until SetFileSource names another, and again whenever it is given null.
const CMappedFileSource kFileSystem;

constexpr std::uint32_t kSkinnedTableRecordSize = 60;

}  // namespace

const char* Describe(CFileOutcome outcome) {
    switch (outcome) {
        case CFileOutcome::Read:
            return "read";
        case CFileOutcome::SkippedLod:
            return "skipped: level of detail";
        case CFileOutcome::NotOpened:
            return "skipped: cannot be opened";
        case CFileOutcome::Cycle:
            return "skipped: reference cycle";
        case CFileOutcome::TooDeep:
            return "skipped: references nested too deep";
        case CFileOutcome::TooManyFiles:
            return "skipped: too many files in one load";
        case CFileOutcome::Changed:
            return "changed while being read";
        case CFileOutcome::OverBudget:
            return "skipped: the load holds as many meshes as it may";
        case CFileOutcome::OutsideContentTree:
            return "refused: names a file outside the content tree";
    }
    return "unknown";
}

CZarnokModel::CZarnokModel() : source(&kFileSystem) {}
CZarnokModel::~CZarnokModel() = default;

// A null argument falls back to the file system, so `source` is not null after construction or
// this call.
void CZarnokModel::SetFileSource(const CFileSource* newSource) {
    source = newSource != nullptr ? newSource : &kFileSystem;
}

// The first file is recorded even when it cannot be opened, as NotOpened with its error, and false
// is returned. Otherwise the result depends only on whether any mesh is retained: a readable file
// whose meshes are all discarded also yields false. In that case OpenError stays None, and it
// becomes Changed only when the file changed while being read.
bool CZarnokModel::Load(std::string_view path, bool lods) {
    includeLods = lods;
    const std::string file(path);
    CChunkReader reader;
    openError = source->Open(file, reader);
    const std::size_t record =
        Record({file, 0,
                openError == zarnok::platform::OpenError::None ? CFileOutcome::Read
                                                               : CFileOutcome::NotOpened,
                openError});
    if (openError != zarnok::platform::OpenError::None)
        return false;

    // Empty when the path holds no "\content\", and reference paths then begin with "meshes\".
    basePath = ContentRoot(file);
    if (!ReadOpenedFile(reader, file, record))
        openError = zarnok::platform::OpenError::Changed;
    return !meshes.empty();
}

// A file that changed under its reader contributes nothing: the meshes completed since it was
// opened, those of the files it referenced included, are dropped, and the substitution table
// is put back as it was.
bool CZarnokModel::ReadOpenedFile(CChunkReader& reader, const std::string& path,
                                  std::size_t record) {
    // These snapshots let a file that changes mid-read undo everything it and its referenced files
    // added. filesRead and the report are not rolled back, so a changed file still counts against
    // maxFilesPerLoad.
    const std::size_t meshesBefore = meshes.size();
    const std::uint64_t meshBytesBefore = meshBytes;
    const bool overBudgetBefore = overBudget;
    auto substitutionsBefore = substitutions;
    ++filesRead;
    // Pushed before the chunks are read, so that nested LoadMeshFile calls see this path for cycle
    // and depth checks and ReadMesh and Discard attribute their results to it.
    readingChain.push_back(path);
    CChunkReader view;
    while (reader.NextChunk(&view) != kNoChunk)
        HandleChunk(view);
    readingChain.pop_back();
    if (!reader.SourceChanged())
        return true;
    meshes.resize(meshesBefore);
    meshBytes = meshBytesBefore;
    overBudget = overBudgetBefore;
    substitutions = std::move(substitutionsBefore);
    // `record` equals files.size() when the report was full, and then there is no entry to mark.
    if (record < report.files.size())
        report.files[record].outcome = CFileOutcome::Changed;
    return false;
}

// Chunk ids other than these three are ignored.
void CZarnokModel::HandleChunk(CChunkReader& view) {
    switch (view.ChunkId()) {
        case CHUNK_MESH_LIST:
            ReadMeshList(view);
            break;
        case CHUNK_MESH_REFS:
            ReadReferences(view);
            break;
        case CHUNK_NAME_SUBST:
            ReadSubstitutions(view);
            break;
        default:
            break;
    }
}

// Stops at the first reference chunk. Passing null to NextChunk steps over each chunk without
// opening a view on it. The result is false when the file cannot be opened or ends without a
// reference chunk.
bool ModelNamesMeshFiles(std::string_view hostPath) {
    CChunkReader reader;
    if (!reader.Open(hostPath, zarnok::platform::MapReading::Sparse))
        return false;
    for (std::uint32_t id = reader.NextChunk(nullptr); id != kNoChunk;
         id = reader.NextChunk(nullptr)) {
        if (id == CHUNK_MESH_REFS)
            return true;
    }
    return false;
}

// Only the arrays are replaced. vertexCount and indexCount keep their values, so DataBytes still
// reports the stored size, while TriangleValid, which reads `indices`, must not be used on a
// released record.
void CZarnokModel::ReleaseMeshData(int i) {
    CModelMesh& mesh = *meshes[static_cast<std::size_t>(i)];
    mesh.vertices = CVertexArray();
    mesh.indices = zarnok::platform::OwnedArray<std::uint16_t>();
}

void CZarnokModel::ReadMeshList(CChunkReader& view) {
    CChunkReader meshView;
    while (view.NextChunk(&meshView) != kNoChunk) {
        ReadMesh(meshView);
        // Called after each mesh, because the finished record has already copied what it needs.
        view.ReleaseThroughChunk();  // the record holds what it needs of the mesh's bytes
    }
}

void CZarnokModel::ReadMesh(CChunkReader& meshView) {
    // Subtracting the 8-byte chunk header gives the header's offset, which is what CMeshDiscard
    // reports.
    const std::uint64_t offset = meshView.FileOffset() - 8;
    // Reaching maxMeshRecords sets overBudget just as a byte-budget failure does. After that,
    // every later mesh in this load is discarded unread, and LoadMeshFile refuses further files.
    if (overBudget || meshes.size() >= limits.maxMeshRecords) {
        overBudget = true;
        Discard(offset, BudgetReason());
        return;
    }
    // ReadMeshChunk fills this record. It is moved out below before the checks, so `current` is
    // null between meshes.
    current = std::make_unique<CModelMesh>();
    zarnok::util::Status read;
    CChunkReader sub;
    // Reading stops at the first failing sub-chunk, and the ones after it are not read.
    while (read.Ok() && meshView.NextChunk(&sub) != kNoChunk)
        read = ReadMeshChunk(sub);

    std::unique_ptr<CModelMesh> mesh = std::move(current);
    // A mesh with no vertex or index chunk keeps a count of zero and is discarded here.
    if (read.Ok() && mesh->vertexCount == 0)
        read = zarnok::util::Fail(zarnok::util::ErrorKind::Invalid, "no vertices");
    if (read.Ok() && mesh->indexCount == 0)
        read = zarnok::util::Fail(zarnok::util::ErrorKind::Invalid, "no indices");
    if (!read.Ok()) {
        // Only a TooLarge failure stops later meshes. An Invalid mesh is discarded on its own.
        overBudget = overBudget || read.GetError().kind == zarnok::util::ErrorKind::TooLarge;
        Discard(offset, read.GetError().message);
        return;
    }
    // Example: an indexCount of 7 gives 2 triangles, and the seventh index is not checked. With
    // vertexCount 4, a triangle (1, 2, 4) is counted as invalid.
    const std::uint32_t triangles = mesh->indexCount / 3;
    for (std::uint32_t t = 0; t < triangles; ++t) {
        if (!mesh->TriangleValid(t))
            ++mesh->invalidTriangles;
    }
    // Only retained records add to meshBytes. This is the same sum that BudgetHolds checked
    // against for this record.
    meshBytes += mesh->DataBytes();
    // readingChain is empty only when HandleChunk is called outside Load, and sourceFile then
    // stays empty.
    if (!readingChain.empty())
        mesh->sourceFile = readingChain.back();
    meshes.push_back(std::move(mesh));
}

// Reads one sub-chunk of a mesh into `current`. A payload shorter than its fixed fields and
// counts announce fails before anything is allocated, and the mesh is discarded.
zarnok::util::Status CZarnokModel::ReadMeshChunk(CChunkReader& view) {
    const auto invalid = [](const char* reason) {
        return zarnok::util::Fail(zarnok::util::ErrorKind::Invalid, reason);
    };
    CModelMesh& mesh = *current;
    switch (view.ChunkId()) {
        case MESH_CHUNK_HEADER: {
            const auto bytes = view.Take(sizeof mesh.header);
            if (bytes.empty())
                return invalid("header shorter than 64 bytes");
            std::copy(bytes.begin(), bytes.end(), mesh.header);
            return {};
        }
        case MESH_CHUNK_NAMES: {
            // The names are read into temporaries, so a truncated chunk leaves the record's names
            // as they were. Each name passes through the substitution table as it stands at this
            // point, so substitutions read later do not affect it.
            std::string names[3];
            for (std::string& name : names)
                name = Substitute(view.ReadString());
            if (view.Overrun())
                return invalid("names chunk without three NUL-terminated names");
            for (int i = 0; i < 3; ++i)
                mesh.names[i] = std::move(names[i]);
            return {};
        }
        case MESH_CHUNK_STATIC_VERTS:
        case MESH_CHUNK_SKINNED_VERTS: {
            const bool skinned = view.ChunkId() == MESH_CHUNK_SKINNED_VERTS;
            // Example: a table-count byte of 2 skips 2 + 2 * 60 = 122 bytes before the vertex
            // count.
            if (skinned) {
                const std::uint32_t tables = view.ReadU8();
                view.Skip(tables + std::uint64_t{tables} * kSkinnedTableRecordSize);
            } else {
                view.ReadU32();  // meaning unknown; not used
            }
            const std::uint32_t count = view.ReadU32();
            // The multiplication is done in 64 bits, so a count up to 2^32 - 1 cannot wrap. A
            // count larger than the payload sets Overrun instead.
            const auto raw = view.Take(std::uint64_t{count} * kPackedVertexSize);
            if (view.Overrun())
                return invalid(skinned ? "skinned vertex chunk shorter than its tables and count"
                                       : "static vertex chunk shorter than its count");
            // The vertex bytes are checked together with any index bytes already read, so the
            // check holds whichever order the two chunks come in. A second vertex chunk replaces
            // the first and is checked without it.
            if (!BudgetHolds(raw.size() + std::uint64_t{mesh.indexCount} * 2))
                return zarnok::util::Fail(zarnok::util::ErrorKind::TooLarge, BudgetReason());
            mesh.vertices = skinned ? DecodeSkinnedVertices(raw.data(), count)
                                    : DecodeStaticVertices(raw.data(), count);
            mesh.vertexCount = count;
            return {};
        }
        case MESH_CHUNK_INDICES: {
            const std::uint32_t count = view.ReadU32();
            const auto raw = view.Take(std::uint64_t{count} * 2);
            if (view.Overrun())
                return invalid("index chunk shorter than its count");
            if (!BudgetHolds(raw.size() + std::uint64_t{mesh.vertexCount} * kPackedVertexSize))
                return zarnok::util::Fail(zarnok::util::ErrorKind::TooLarge, BudgetReason());
            zarnok::platform::OwnedArray<std::uint16_t> indices(count);
            // The bytes are copied as they are, because `raw` need not be aligned for 16-bit
            // reads.
            std::copy(raw.begin(), raw.end(), reinterpret_cast<std::uint8_t*>(indices.data()));
            mesh.indices = std::move(indices);
            mesh.indexCount = count;
            return {};
        }
        default:
            return {};
    }
}

void CZarnokModel::ReadReferences(CChunkReader& view) {
    // Each item becomes basePath + "meshes\" + item + ".mesh". Example: with basePath
    // "D:\game\content\" and item "props\crate", the path is
    // "D:\game\content\meshes\props\crate.mesh". Depth is the chain length, so files named by the
    // first file are at depth 1.
    const std::uint32_t count = view.ReadU32();
    // A count larger than the strings present ends at the first missing string.
    for (std::uint32_t i = 0; i < count && !view.Overrun(); ++i) {
        const std::string text = view.ReadString();
        if (view.Overrun() || text.size() < 2)
            continue;
        for (const std::string& item : SplitList(text)) {
            const std::string path = basePath + "meshes\\" + item + ".mesh";
            const int depth = static_cast<int>(readingChain.size());
            // The containment check comes before the level-of-detail check, so an escaping item is
            // reported as OutsideContentTree even when levels of detail are excluded.
            if (LeavesContentTree(item)) {
                Record({path, depth, CFileOutcome::OutsideContentTree});
                continue;
            }
            // The item as listed decides: "_lod" in the folders above the content tree is the
            // user's naming, not a level of detail.
            if (!includeLods && item.find("_lod") != std::string::npos) {
                Record({path, depth, CFileOutcome::SkippedLod});
                continue;
            }
            LoadMeshFile(path);
        }
    }
}

// Only the first refusal that applies is reported, in this order: cycle, depth, file count,
// budget. The cycle check compares exact path strings against the current chain only, so a file
// already read in another branch is read again. Example: with maxReferenceDepth 32, a file reached
// at depth 32 is read and one at depth 33 is refused.
void CZarnokModel::LoadMeshFile(const std::string& path) {
    const int depth = static_cast<int>(readingChain.size());
    CFileOutcome refusal = CFileOutcome::Read;
    if (std::find(readingChain.begin(), readingChain.end(), path) != readingChain.end()) {
        refusal = CFileOutcome::Cycle;
    } else if (depth > limits.maxReferenceDepth) {
        refusal = CFileOutcome::TooDeep;
    } else if (filesRead >= limits.maxFilesPerLoad) {
        refusal = CFileOutcome::TooManyFiles;
    } else if (overBudget) {
        refusal = CFileOutcome::OverBudget;
    }
    if (refusal != CFileOutcome::Read) {
        Record({path, depth, refusal});
        return;
    }

    CChunkReader reader;
    // A file that fails to open is not counted in filesRead, which only ReadOpenedFile increments.
    const zarnok::platform::OpenError error = source->Open(path, reader);
    if (error != zarnok::platform::OpenError::None) {
        Record({path, depth, CFileOutcome::NotOpened, error});
        return;
    }
    // The file is recorded before it is read, so its report entry comes before those of the files
    // it references.
    ReadOpenedFile(reader, path, Record({path, depth, CFileOutcome::Read}));
}

// An unterminated string is dropped whole. Entries added here replace earlier ones with the same
// key and apply to every name read afterwards in this load.
void CZarnokModel::ReadSubstitutions(CChunkReader& view) {
    const std::string text = view.ReadString();
    if (view.Overrun())
        return;  // unterminated: not a list
    for (const std::string& item : SplitList(text))
        AddSubstitution(item);
}

// The key ends at the first '=', so "a=b=c" maps "a" to "b=c". An empty key or an empty value is
// accepted.
void CZarnokModel::AddSubstitution(std::string_view item) {
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos)
        return;
    substitutions.insert_or_assign(std::string(item.substr(0, equals)),
                                   std::string(item.substr(equals + 1)));
}

// There is one lookup only: a replacement is not looked up again.
std::string CZarnokModel::Substitute(const std::string& name) const {
    const auto found = substitutions.find(name);
    return found != substitutions.end() ? found->second : name;
}

// Comparing against the remaining room avoids overflow in meshBytes + recordBytes. Example: with a
// limit of 256 MiB, meshBytes of 250 MiB and a record of 8 MiB, 250 > 248 and the record does not
// fit.
bool CZarnokModel::BudgetHolds(std::uint64_t recordBytes) const {
    return recordBytes <= limits.maxMeshBytes && meshBytes <= limits.maxMeshBytes - recordBytes;
}

// The limit is shown in MiB only when it is an exact multiple of 2^20. The defaults give "16384
// meshes and 256 MiB", while a byte limit of 1000 gives "1000 bytes".
std::string CZarnokModel::BudgetReason() const {
    const bool wholeMiB = limits.maxMeshBytes % (1 << 20) == 0;
    return "over the load's budget of " + std::to_string(limits.maxMeshRecords) + " meshes and " +
           (wholeMiB ? std::to_string(limits.maxMeshBytes >> 20) + " MiB"
                     : std::to_string(limits.maxMeshBytes) + " bytes") +
           " of mesh data";
}

// Files and discards share one kMaxReportEntries cap, which CLoadLimits does not change. Entries
// past the cap are only counted, and the returned index then equals files.size().
std::size_t CZarnokModel::Record(CFileRecord record) {
    if (report.files.size() + report.discarded.size() >= kMaxReportEntries) {
        ++report.unrecorded;
        return report.files.size();
    }
    report.files.push_back(std::move(record));
    return report.files.size() - 1;
}

// A discard is attributed to the innermost file being read, or to an empty name outside Load.
void CZarnokModel::Discard(std::uint64_t offset, std::string reason) {
    if (report.files.size() + report.discarded.size() >= kMaxReportEntries) {
        ++report.unrecorded;
        return;
    }
    report.discarded.push_back(
        {readingChain.empty() ? std::string() : readingChain.back(), offset, std::move(reason)});
}
