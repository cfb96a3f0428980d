#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace zarnok::convert {

// What to look for under the INPUT arguments of a conversion.
struct InputSelection {
    std::vector<std::string> inputs;   // files, or directories searched recursively
    bool meshes = false;               // take .mesh files from directories as well
    std::vector<std::string> include;  // globs; a file must match one of them (when any)
    std::vector<std::string> exclude;  // globs; a file matching one is left out
    std::filesystem::path outDir;
    std::string extension;  // of the outputs, with its dot: ".glb"
};

// One file to convert and where its export goes.
struct ConvertJob {
    std::filesystem::path input;
    std::string relative;  // its path below its INPUT directory ('/' separators); a file
                           // INPUT: its name
    std::filesystem::path output;
    std::string renamedFrom;  // the output it would have had, when another input took it
};

// The files the selection names, each once, in a stable order (INPUT arguments as given, the
// files of a directory sorted by their relative path), each with an output below `outDir` that
// mirrors the INPUT directory's layout. Two files that would write one output both keep theirs: the
// later gets "<stem>~2" (then ~3, ...). Usage errors: an INPUT that does not exist, `outDir`
// inside an INPUT directory.
util::Result<std::vector<ConvertJob>> FindConvertJobs(const InputSelection& selection);

// Why `selection` names no file, for a run that found none (FindConvertJobs gave an empty
// list): without filters, what was looked for and where ("no .model files below DIR"), with a
// word on .mesh files; with filters, what a pattern is matched against and the paths nearest
// to the patterns that they did not select.
std::string NothingToConvert(const InputSelection& selection);

// Whether `relative` matches the glob: '*' and '?' also match across '/', '[...]' classes,
// letters compared without case. Per system, in posix/ and win32/convert_inputs.cpp (Windows's
// matcher has no '[...]' classes).
bool GlobMatches(const std::string& glob, const std::string& relative);

}  // namespace zarnok::convert
