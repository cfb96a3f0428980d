#include "app/convert/convert_inputs.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "app/export/output_names.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::convert {
namespace {

namespace fs = std::filesystem;

bool WantedExtension(const fs::path& file, bool meshes) {
    const std::string extension = util::AsciiLower(file.extension().string());
    return extension == ".model" || (meshes && extension == ".mesh");
}

bool Selected(const InputSelection& selection, const std::string& relative) {
    const auto matches = [&](const std::string& glob) { return GlobMatches(glob, relative); };
    if (!selection.include.empty() &&
        std::none_of(selection.include.begin(), selection.include.end(), matches))
        return false;
    return std::none_of(selection.exclude.begin(), selection.exclude.end(), matches);
}

// Whether `inner` is `outer` or lies below it, after resolving both as far as they exist.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    std::error_code error;
    const fs::path a = fs::weakly_canonical(fs::absolute(inner, error), error);
    const fs::path b = fs::weakly_canonical(fs::absolute(outer, error), error);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty())  // a trailing separator
            continue;
        if (ai == a.end() || *ai != *bi)
            return false;
    }
    return true;
}

// The files of a directory INPUT, sorted by relative path. Symbolic links to directories are
// not followed, so a link back up the tree cannot make the walk endless.
util::Result<std::vector<std::string>> ListDirectory(const fs::path& directory, bool meshes) {
    std::vector<std::string> found;
    std::error_code error;
    fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied,
                                        error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && WantedExtension(it->path(), meshes))
            found.push_back(it->path().lexically_relative(directory).generic_string());
    }
    if (error)
        return util::Fail(util::ErrorKind::NotReadable,
                          directory.string() + ": cannot list: " + error.message());
    std::sort(found.begin(), found.end());
    return found;
}

// The output mirrors the INPUT's layout, except that a name Windows takes for a device is
// escaped, so that the tree can be copied there; its separators are the system's own.
fs::path OutputFor(const InputSelection& selection, const std::string& relative) {
    fs::path mirrored = util::PathFromUtf8(relative);
    mirrored.replace_extension(selection.extension);
    fs::path output = selection.outDir;
    for (const fs::path& name : mirrored)
        output /= util::PathFromUtf8(exporting::EscapeDeviceName(name.string()));
    return output.make_preferred();
}

// Outputs are told apart without case, so that the tree stays whole when it is copied to a
// file system that ignores case.
void GiveDistinctOutputs(std::vector<ConvertJob>& jobs) {
    std::unordered_map<std::string, int> taken;
    for (const ConvertJob& job : jobs)
        taken.emplace(util::AsciiLower(job.output.string()), 0);
    std::unordered_map<std::string, int> seen;
    for (ConvertJob& job : jobs) {
        const std::string key = util::AsciiLower(job.output.string());
        if (seen[key]++ == 0)
            continue;
        int& next = taken[key];
        next = std::max(next, 1);
        const fs::path original = job.output;
        fs::path candidate;
        do {
            candidate = original.parent_path() /
                        util::PathFromUtf8(original.stem().string() + "~" + std::to_string(++next) +
                                           original.extension().string());
        } while (taken.count(util::AsciiLower(candidate.string())) != 0);
        taken.emplace(util::AsciiLower(candidate.string()), 0);
        job.renamedFrom = original.string();
        job.output = candidate;
    }
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// How far `relative` is from the nearest of `globs`, its wildcards left out of the count.
std::size_t DistanceToPatterns(const std::vector<std::string>& globs, const std::string& relative) {
    std::size_t best = relative.size();
    for (const std::string& glob : globs) {
        std::string letters;
        for (const char c : glob) {
            if (c != '*' && c != '?')
                letters += c;
        }
        // Letters a '*' would take cost nothing: only what the pattern has and the path lacks.
        const std::size_t distance = EditDistance(letters, relative);
        const std::size_t extra =
            relative.size() > letters.size() ? relative.size() - letters.size() : 0;
        best = std::min(best, distance - std::min(distance, extra));
    }
    return best;
}

std::string Plural(std::size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string NothingToConvert(const InputSelection& selection) {
    const std::string looked = selection.meshes ? ".model or .mesh files" : ".model files";
    std::vector<std::string> folders;
    std::vector<std::string> listed;  // the wanted files below the folders, left out
    std::size_t meshFiles = 0;        // .mesh files, when they are not taken
    for (const std::string& input : selection.inputs) {
        const fs::path folder = util::PathFromUtf8(input);
        std::error_code error;
        if (!fs::is_directory(folder, error))
            continue;
        folders.push_back(input);
        if (auto files = ListDirectory(folder, true)) {
            for (const std::string& relative : *files) {
                if (WantedExtension(util::PathFromUtf8(relative), selection.meshes))
                    listed.push_back(relative);
                else
                    ++meshFiles;
            }
        }
    }
    std::string where = "below ";
    for (std::size_t i = 0; i < folders.size(); ++i)
        where += (i == 0 ? "" : i + 1 == folders.size() ? " and " : ", ") + folders[i];
    if (listed.empty()) {
        std::string text = "no file to convert: no " + looked + " " + where;
        if (meshFiles > 0)
            text += "; " + Plural(meshFiles, ".mesh file is", ".mesh files are") +
                    " there, taken with --meshes";
        else if (!selection.meshes)
            text += "; .mesh files are taken with --meshes";
        return text;
    }
    std::vector<std::string> patterns = selection.include;
    patterns.insert(patterns.end(), selection.exclude.begin(), selection.exclude.end());
    std::stable_sort(listed.begin(), listed.end(), [&](const std::string& a, const std::string& b) {
        return DistanceToPatterns(patterns, a) < DistanceToPatterns(patterns, b);
    });
    std::string text = "no file to convert: --include and --exclude select none of the " +
                       Plural(listed.size(), looked.substr(0, looked.size() - 1), looked) + " " +
                       where + "; a pattern is matched against the path below its INPUT, such as " +
                       listed.front() + "; nearest not selected:";
    for (std::size_t i = 0; i < listed.size() && i < 3; ++i)
        text += (i == 0 ? " " : ", ") + listed[i];
    return text;
}

util::Result<std::vector<ConvertJob>> FindConvertJobs(const InputSelection& selection) {
    std::vector<ConvertJob> jobs;
    // A file reached twice (an INPUT given twice, or a file inside a folder INPUT named again)
    // is converted once, where it was reached first.
    std::unordered_set<std::string> taken;
    const auto add = [&](ConvertJob job) {
        std::error_code ignored;
        if (taken.insert(fs::absolute(job.input, ignored).lexically_normal().string()).second)
            jobs.push_back(std::move(job));
    };
    for (const std::string& input : selection.inputs) {
        const fs::path inputPath = util::PathFromUtf8(input);
        std::error_code error;
        const fs::file_status status = fs::status(inputPath, error);
        if (!fs::exists(status))
            return util::Fail(util::ErrorKind::NotFound, input + ": no such file or directory");
        if (fs::is_directory(status)) {
            if (IsWithin(selection.outDir, inputPath))
                return util::Fail(util::ErrorKind::Conflict, selection.outDir.string() +
                                                                 ": the output directory is inside "
                                                                 "the input " +
                                                                 input);
            auto files = ListDirectory(inputPath, selection.meshes);
            if (!files)
                return files.GetError();
            for (const std::string& relative : *files) {
                if (Selected(selection, relative))
                    add({(inputPath / util::PathFromUtf8(relative)).make_preferred(),
                         relative,
                         OutputFor(selection, relative),
                         {}});
            }
        } else {
            // A file named on the command line is taken whatever its extension and filters:
            // the user chose it.
            const std::string name = inputPath.filename().string();
            add({fs::path(inputPath).make_preferred(), name, OutputFor(selection, name), {}});
        }
    }
    GiveDistinctOutputs(jobs);
    return jobs;
}

}  // namespace zarnok::convert
