#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mapped_file.h"

// What happened to each file a load tried to read.
enum class CFileOutcome {
    Read,
    SkippedLod,    // a level-of-detail file, left out as asked
    NotOpened,     // missing or unreadable; see openError
    Cycle,         // already being read further up the reference chain
    TooDeep,       // the reference chain is longer than the depth limit
    TooManyFiles,  // the load already read as many files as it may
    Changed,       // truncated or rewritten while being read; what it contributed is dropped
};

const char* Describe(CFileOutcome outcome);

struct CFileRecord {
    std::string path;
    int depth = 0;  // 0 for the file given to Load
    CFileOutcome outcome = CFileOutcome::Read;
    platform::OpenError openError = platform::OpenError::None;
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

// The bounds one load applies; fuzzing lowers them so that each input stays cheap while the
// same refusals are still reached.
struct CLoadLimits {
    int maxReferenceDepth = kMaxReferenceDepth;
    std::size_t maxFilesPerLoad = kMaxFilesPerLoad;
};
