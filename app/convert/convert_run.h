#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/export_format.h"
#include "app/core/import_settings.h"

namespace zarnok::convert {

// What `zarnok convert` was asked for, its values checked.
struct ConvertRunSettings {
    std::vector<std::string> inputs;  // files, or folders searched for models
    std::string outDir;
    core::ExportFormat format = core::ExportFormat::Glb;
    std::size_t jobs = 0;  // files converted at once; 0: one per core
    bool force = false;    // convert even what is up to date
    bool quiet = false;
    std::string report;   // empty: a file for OUTDIR in the user's state folder
    bool meshes = false;  // take .mesh files from folders too
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    core::ImportSettings settings;
    double timeoutSeconds = 300;
    std::uint64_t memoryLimit = 0;  // bytes a worker may grow to; 0: a fair share
    bool gallery = false;
    bool compress = false;  // .glb meshes packed (--compress)
};

// One run of `zarnok convert`: the plan (the inputs, OUTDIR, the earlier run, what is up to
// date), the run (the workers, their events shown as progress and kept in the journal) and the
// record (the report, the contact sheet, the outputs no longer made). Progress, problems and
// the summary line go to standard error. The exit status: 0; 1 a failed file or run; 2 a usage
// error; 130 interrupted.
int RunConvert(const ConvertRunSettings& settings);

}  // namespace zarnok::convert
