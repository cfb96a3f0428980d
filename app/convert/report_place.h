#pragma once

#include <filesystem>
#include <string>

// Where a run's report and journal live. OUTDIR holds only the site (it is meant to be served or
// published, and a report names the machine's paths), so by default the report is kept in the
// user's state folder, one for each real OUTDIR.
namespace zarnok::convert {

// The report's name inside OUTDIR where earlier versions of the program wrote it: read when
// there is no report where it now lives, and removed once the new one is in place.
inline constexpr const char* kOldReportName = "zarnok-report.json";

// The report of runs into `outDir` when --report names none:
// STATE/reports/<64-bit FNV-1a of OUTDIR's real path, in hex>.json (StateDirectory(), system.h).
// Empty when the environment names no state folder.
std::string DefaultReportPath(const std::filesystem::path& outDir);

// A name of fixed length for a folder whatever its path holds: the 64-bit FNV-1a of its real
// path, in hex. The user's state and cache folders keep one file or folder per tree by it.
std::string FolderKey(const std::filesystem::path& realPath);

// The journal of the run whose report goes to `report`: beside it.
std::string JournalPath(const std::string& report);

}  // namespace zarnok::convert
