#pragma once

#include <span>
#include <string>

#include "util/result.h"

namespace zarnok {

struct OutputFile {
    std::string path;  // a file-system path
    std::string content;
};

// Writes every file of one run, or none: each goes to a temporary file beside its target
// first, and once all of them are complete they are renamed into place in the order given (the
// main file last, so that it appears only when what it refers to is there). On failure the
// temporaries are removed and every earlier file of those names is left as it was; so they are
// on SIGINT, SIGTERM and SIGHUP (see interrupt.h). A new file gets the mode the umask allows, a
// replaced one keeps its mode. Temporaries left by earlier runs that were killed are removed.
// Check the targets first (output_targets.h).
[[nodiscard]] util::Status WriteOutputFiles(std::span<const OutputFile> files);

// Removes the temporaries in `directory` whose writing processes have ended (a worker that was
// killed leaves its temporaries behind).
void RemoveStaleTemporariesIn(const std::string& directory);

}  // namespace zarnok
