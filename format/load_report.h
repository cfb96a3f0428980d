#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mapped_file.h"

// What happened to each file a load tried to read.
enum class CFileOutcome {
    Read,
    SkippedLod,          // a level-of-detail file, left out as asked
    NotOpened,           // missing or unreadable; see openError
    Cycle,               // already being read further up the reference chain
    TooDeep,             // the reference chain is longer than the depth limit
    TooManyFiles,        // the load already read as many files as it may
    Changed,             // truncated or rewritten while being read; what it contributed is dropped
    OverBudget,          // not opened: the load already holds as many meshes as it may
    OutsideContentTree,  // not opened: the item is absolute or climbs out with ".."
};

const char* Describe(CFileOutcome outcome);

// Why a load failed once its files could be opened: it retains no mesh at all.
inline constexpr const char* kNoMeshesRetained =
    "no meshes in it (not a model file, or every mesh is empty or damaged)";

struct CFileRecord {
    std::string path;
    int depth = 0;  // 0 for the file given to Load
    CFileOutcome outcome = CFileOutcome::Read;
    zarnok::platform::OpenError openError = zarnok::platform::OpenError::None;
};

// A mesh chunk that did not become a mesh record, and why.
struct CMeshDiscard {
    std::string file;
    std::uint64_t offset = 0;  // of the mesh chunk's header in that file
    std::string reason;
};

struct CLoadReport {
    std::vector<CFileRecord> files;
    std::vector<CMeshDiscard> discarded;
    std::uint64_t unrecorded = 0;  // entries left out once the lists reached kMaxReportEntries
};

// Bounds that keep malformed content trees from running away. The format reads a file again
// each time it is referenced, so a fan-out of references would otherwise grow exponentially.
inline constexpr int kMaxReferenceDepth = 32;
inline constexpr std::size_t kMaxFilesPerLoad = 1024;
inline constexpr std::size_t kMaxReportEntries = 4096;
// What one load keeps: mesh records, and their vertex and index bytes as the file stores them
// (32 a vertex, 2 an index). Everything made from a record later (host mesh, node, material,
// export) costs at most a fixed amount plus a multiple of those bytes, so these two numbers
// bound the memory of a whole import, however often files are referenced. Real models hold
// far fewer meshes than this, and 256 MiB is 2.5 times a model of a million separate triangles.
inline constexpr std::size_t kMaxMeshRecords = 16384;
inline constexpr std::uint64_t kMaxMeshBytes = std::uint64_t{256} << 20;

// The bounds one load applies; fuzzing lowers them so that each input stays cheap while the
// same refusals are still reached. Once a mesh would pass the mesh budget, it and every mesh
// after it are discarded and further referenced files are not opened.
struct CLoadLimits {
    int maxReferenceDepth = kMaxReferenceDepth;
    std::size_t maxFilesPerLoad = kMaxFilesPerLoad;
    std::size_t maxMeshRecords = kMaxMeshRecords;
    std::uint64_t maxMeshBytes = kMaxMeshBytes;
};
