/*
 * Lists the referenced mesh files a model's load failed to open and formats them for output.
 * MissingMeshFiles collects each distinct native path from the load report. MeshFilesMissingCount
 * and MissingMeshFileLines then turn that list into a count and a capped set of lines.
 */
#include "app/document/missing_mesh_files.h"

#include <algorithm>

#include "platform/paths.h"

namespace zarnok::document {

std::vector<MissingMeshFile> MissingMeshFiles(const CZarnokModel& model) {
    std::vector<MissingMeshFile> missing;
    for (const CFileRecord& file : model.Report().files) {
        // Depth 0 is the model itself: a model that cannot be opened fails the whole import.
        if (file.depth == 0 || file.outcome != CFileOutcome::NotOpened)
            continue;
        std::string path = platform::NativePath(file.path);
        // The linear search keeps the first reason given for a path and the order in which paths
        // first appear; its cost grows with the square of the number of missing files.
        const bool seen = std::any_of(missing.begin(), missing.end(),
                                      [&](const MissingMeshFile& m) { return m.path == path; });
        if (!seen)
            missing.push_back({std::move(path), platform::Describe(file.openError)});
    }
    return missing;
}

std::string MeshFilesMissingCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " mesh file missing" : " mesh files missing");
}

std::vector<std::string> MissingMeshFileLines(std::span<const MissingMeshFile> files,
                                              std::size_t maxLines) {
    std::vector<std::string> lines;
    for (const MissingMeshFile& file : files) {
        // With maxLines 10 and 13 files, ten file lines are followed by "3 more mesh files
        // missing". With exactly 10 files the loop ends first, so no count line is added. With
        // maxLines 0 there is only the count line.
        if (lines.size() == maxLines && files.size() > maxLines) {
            lines.push_back(std::to_string(files.size() - maxLines) + " more " +
                            (files.size() - maxLines == 1 ? "mesh file" : "mesh files") +
                            " missing");
            break;
        }
        lines.push_back("mesh file " + file.path + ": " + file.reason +
                        "; its meshes are left out");
    }
    return lines;
}

}  // namespace zarnok::document
