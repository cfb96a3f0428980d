/*
 * Gathers the 3D viewer's files from the program data as output files to write below
 * outDir/viewer. It walks the viewer folder recursively, reads each regular file whole, and maps
 * its path relative to that folder onto the output folder. A missing folder, a failed walk or a
 * failed read ends the call with an error instead of a partial list.
 */
#include "app/gallery/viewer_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zarnok::gallery {
namespace fs = std::filesystem;

util::Result<std::vector<output::OutputFile>> ViewerFiles(const fs::path& dataDirectory,
                                                          const fs::path& outDir) {
    const fs::path from = dataDirectory / "viewer";
    std::error_code error;
    if (!fs::is_directory(from, error))
        return util::Error{util::ErrorKind::NotFound,
                           "no 3D viewer for the contact sheet: " + from.string() + " is missing"};
    std::vector<output::OutputFile> files;
    // The error code stops the loop at the first iterator failure, and that failure is reported
    // after the loop. The files already read are dropped.
    for (fs::recursive_directory_iterator it(from, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // An empty file ends with only eof set and is kept. Any other stream failure counts as
        // unreadable.
        if (!in && !in.eof())
            return util::Error{util::ErrorKind::NotReadable,
                               it->path().string() + ": cannot be read"};
        files.push_back({(outDir / "viewer" / it->path().lexically_relative(from)).string(),
                         std::move(content)});
    }
    if (error)
        return util::Error{util::ErrorKind::NotReadable, from.string() + ": " + error.message()};
    // The same order on every run.
    std::sort(
        files.begin(), files.end(),
        [](const output::OutputFile& a, const output::OutputFile& b) { return a.path < b.path; });
    return files;
}

}  // namespace zarnok::gallery
