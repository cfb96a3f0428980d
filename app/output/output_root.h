#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "app/output/output_file.h"
#include "util/result.h"

namespace zarnok::output {

// The folder a run writes into (OUTDIR), and the one check every file it writes or removes there
// passes: the file's folder, links resolved, is OUTDIR itself or lies inside it. A folder link
// in OUTDIR that leads elsewhere is never written, made or removed through; its path's text
// decides nothing.
class OutputRoot {
public:
    // OUTDIR, which exists; its real path is taken once.
    static util::Result<OutputRoot> Open(const std::filesystem::path& outDir);

    // OUTDIR as it was named, and its real path.
    const std::filesystem::path& Named() const { return named_; }
    const std::filesystem::path& Real() const { return real_; }

    // Whether a file may be written at `path`: its folder exists and, links resolved, is OUTDIR
    // or inside it. The refusal names the link that leads elsewhere.
    [[nodiscard]] util::Status CheckPlace(const std::string& path) const;

    // Makes `folder` and the folders up to it from OUTDIR, one at a time, each checked as above
    // before anything is made in it.
    [[nodiscard]] util::Status MakeFolders(const std::filesystem::path& folder) const;

    // For each file named inside OUTDIR, its folder made (MakeFolders) and its place checked;
    // then the files written as WriteOutputFiles writes them. A file named elsewhere (a report
    // the user put there) is written where it is named.
    [[nodiscard]] util::Status Write(std::span<const OutputFile> files) const;

    // Removes the regular file at `path` when its folder is OUTDIR or inside it (links
    // resolved); never anything a link leads to. Whether it was removed.
    bool RemoveFile(const std::string& path) const;

    // Whether `path`'s text names a place below OUTDIR (as named or as its real path).
    bool NamesInside(const std::string& path) const;

private:
    OutputRoot(std::filesystem::path named, std::filesystem::path real)
        : named_(std::move(named)), real_(std::move(real)) {}

    // Whether the existing folder `folder`, links resolved, is OUTDIR or inside it.
    bool Inside(const std::filesystem::path& folder) const;
    // The first folder from OUTDIR down to `folder` whose real path lies outside OUTDIR.
    std::filesystem::path FirstWayOut(const std::filesystem::path& folder) const;

    std::filesystem::path named_;
    std::filesystem::path real_;
};

}  // namespace zarnok::output
