#pragma once

#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zarnok::output {

struct OutputFile {
    std::string path;  // a file-system path
    std::string content;
};

// Writes every file of one run, or none: each goes to a temporary file beside its target
// first, and once all of them are complete they are renamed into place in the order given (the
// main file last, so that it appears only when what it refers to is there). Every temporary
// is on disk before the first rename, by one flush for the whole set (each file system's, or
// a lone file's own; on Windows each file's as it is written). On failure the
// temporaries are removed and every earlier file of those names is left as it was; so they are
// on SIGINT, SIGTERM and SIGHUP (see interrupt.h). A new file gets the mode the umask allows, a
// replaced one keeps its mode. Temporaries left by earlier runs that were killed are removed.
// Check the targets first (output_targets.h).
[[nodiscard]] util::Status WriteOutputFiles(std::span<const OutputFile> files);

// The part of a target's file name that its temporaries carry: the whole name, or, where the
// name is so long that ".NAME.zarnok-PID-XXXXXX" would pass the 255 bytes a file name may have
// with a process id of 10 digits, its start, cut between UTF-8 characters. The process id and the
// random part keep temporaries of names that share that start apart.
std::string TemporaryStem(std::string_view targetName);

// Whether directory entry `entry` is a temporary written by process `processId`, whatever the
// name of its target.
bool IsTemporaryOf(std::string_view entry, long processId);

// Removes the temporaries in `directory` whose writing processes have ended (a worker that was
// killed leaves its temporaries behind).
void RemoveStaleTemporariesIn(const std::string& directory);

}  // namespace zarnok::output
