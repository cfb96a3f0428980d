/*
 * Confines a run's writes to one output folder. Open records that folder twice, as named
 * (absolute, lexically normal) and as its canonical real path, and every later check compares
 * paths against these two. Write makes the folder of each file named inside with MakeFolders,
 * checks the file's place with CheckPlace, and then hands every file to WriteOutputFiles. Inside
 * resolves links on the real file system, so a folder link leading out is caught wherever it sits;
 * FirstWayOut repeats the walk only to name that link in the refusal.
 */
#include "app/output/output_root.h"

#include <set>

#include "app/system/console_output.h"
#include "util/utf8_path.h"

namespace zarnok::output {
namespace {

namespace fs = std::filesystem;

// Whether `inner` is `outer` or lies below it (both absolute and lexically normal).
bool AtOrBelow(const fs::path& inner, const fs::path& outer) {
    // lexically_relative gives an empty path when the two share no root, and a first component of
    // ".." when inner climbs above outer. Example: /out/a against /out gives "a" (below), /out
    // against /out gives "." (at), and /etc against /out gives "../etc" (outside).
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && *relative.begin() != "..";
}

fs::path FolderOf(const std::string& path) {
    const fs::path target = fs::absolute(util::PathFromUtf8(path)).lexically_normal();
    return target.parent_path();
}

util::Error Refused(const fs::path& where, std::string_view why) {
    return util::Fail(util::ErrorKind::Conflict,
                      system::PathForTerminal(where.string()) + ": " + std::string(why));
}

constexpr std::string_view kLeadsOut =
    "a link to a folder outside the output folder; nothing is written through it";

}  // namespace

util::Result<OutputRoot> OutputRoot::Open(const fs::path& outDir) {
    std::error_code error;
    // The named form keeps the links in OUTDIR's own path as written, and the real form resolves
    // them. canonical fails when OUTDIR does not exist, which becomes NotFound. When absolute
    // fails, canonical is skipped, so the first error is the one reported.
    const fs::path named = fs::absolute(outDir, error).lexically_normal();
    const fs::path real = error ? fs::path() : fs::canonical(named, error);
    if (error)
        return util::Fail(util::ErrorKind::NotFound,
                          system::PathForTerminal(outDir.string()) + ": " + error.message());
    return OutputRoot(named, real);
}

bool OutputRoot::Inside(const fs::path& folder) const {
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    return !error && AtOrBelow(real, real_);
}

bool OutputRoot::NamesInside(const std::string& path) const {
    const fs::path target = fs::absolute(util::PathFromUtf8(path)).lexically_normal();
    return AtOrBelow(target, named_) || AtOrBelow(target, real_);
}

fs::path OutputRoot::FirstWayOut(const fs::path& folder) const {
    // The walk starts from the root that the folder's text lies below, so a folder named through
    // OUTDIR's real path is also checked step by step.
    const fs::path base = AtOrBelow(folder, named_) ? named_ : real_;
    fs::path step = base;
    for (const fs::path& part : folder.lexically_relative(base)) {
        if (part == ".")
            continue;
        step /= part;
        if (!Inside(step))
            return step;
    }
    return folder;
}

util::Status OutputRoot::CheckPlace(const std::string& path) const {
    const fs::path folder = FolderOf(path);
    std::error_code error;
    // Existence is checked first because Inside also answers false for a missing folder, and the
    // refusal would then wrongly blame a link.
    if (!fs::is_directory(folder, error))
        return util::Fail(util::ErrorKind::NotFound, system::PathForTerminal(path) +
                                                         ": there is no folder " +
                                                         system::PathForTerminal(folder.string()));
    if (!Inside(folder))
        return Refused(FirstWayOut(folder), kLeadsOut);
    return {};
}

util::Status OutputRoot::MakeFolders(const fs::path& folder) const {
    const fs::path target = fs::absolute(folder).lexically_normal();
    const fs::path base = AtOrBelow(target, named_) ? named_ : real_;
    // A target whose text lies below neither root is refused before anything is made.
    if (!AtOrBelow(target, base))
        return Refused(target, "lies outside the output folder; nothing is made there");
    fs::path step = base;
    for (const fs::path& part : target.lexically_relative(base)) {
        if (part == ".")
            continue;
        step /= part;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(step, error);
        if (!fs::exists(status)) {
            // Made in a folder already checked; a name that appeared meanwhile is checked next.
            fs::create_directory(step, error);
            // A failed create is ignored when the name now exists, as another process may have
            // made it; the checks below decide whether it is usable.
            if (error && !fs::exists(fs::symlink_status(step)))
                return util::Fail(util::ErrorKind::WriteFailed,
                                  system::PathForTerminal(step.string()) +
                                      ": cannot make the folder: " + error.message());
        }
        if (!fs::is_directory(step, error))
            return Refused(step, "not a folder");
        // Each step is proven inside before the next iteration creates anything in it, so nothing
        // is made beyond a link that leads out.
        if (!Inside(step))
            return Refused(step, kLeadsOut);
    }
    return {};
}

util::Status OutputRoot::Write(std::span<const OutputFile> files) const {
    std::set<fs::path> folders;
    for (const OutputFile& file : files) {
        if (!NamesInside(file.path))
            continue;
        const fs::path folder = FolderOf(file.path);
        // Each distinct folder is made once, however many files share it; CheckPlace still runs
        // for every file.
        if (folders.insert(folder).second)
            if (util::Status made = MakeFolders(folder); !made)
                return made;
        if (util::Status usable = CheckPlace(file.path); !usable)
            return usable;
    }
    return WriteOutputFiles(files);
}

bool OutputRoot::RemoveFile(const std::string& path) const {
    const fs::path target = util::PathFromUtf8(path);
    std::error_code error;
    // symlink_status does not follow a link at the path itself, so only a real regular file is
    // removed, and only when its folder resolves inside OUTDIR.
    if (!fs::is_regular_file(fs::symlink_status(target, error)) || !Inside(FolderOf(path)))
        return false;
    return fs::remove(target, error);
}

}  // namespace zarnok::output
