/*
 * Keeps a run's report outside OUTDIR, in the user's state folder under a fixed-length key hashed
 * from OUTDIR's resolved path, so each output folder has its own report; the journal sits beside
 * the report.
 */
#include "app/convert/report_place.h"

#include <cstdint>
#include <cstdio>

#include "app/system/system.h"
#include "util/utf8_path.h"

namespace zarnok::convert {

namespace fs = std::filesystem;

std::string DefaultReportPath(const fs::path& outDir) {
    const std::string state = system::StateDirectory();
    if (state.empty())
        return "";
    std::error_code error;
    const fs::path real = fs::weakly_canonical(fs::absolute(outDir, error), error);
    return (util::PathFromUtf8(state) / "reports" / (FolderKey(real) + ".json")).string();
}

std::string FolderKey(const fs::path& realPath) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char byte : realPath.string()) {
        // Each byte is taken as unsigned, so characters above 127 mix in as 128 to 255 and not as
        // negative values.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ULL;
    }
    char name[17] = {};
    // Seventeen chars hold 16 zero-padded hex digits and the terminating NUL, so every key has the
    // same length.
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

std::string JournalPath(const std::string& report) {
    return report + ".journal";
}

}  // namespace zarnok::convert
