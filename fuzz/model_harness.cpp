/*
 * Loads a model from the input's content tree under the fuzz limits and checks what must hold
 * afterwards. Each retained mesh must be non-empty, with counts matching its arrays and a matching
 * invalid-triangle tally. Reference depth and files read must stay within the limits, and the base
 * path must be the content root. The summary line counts meshes, files read and discarded entries.
 */
#include "format/model.h"
#include "fuzz/content_framing.h"
#include "fuzz/harnesses.h"

namespace zarnok::fuzz {

namespace {

void CheckMesh(const CModelMesh& mesh) {
    if (mesh.vertexCount == 0 || mesh.indexCount == 0)
        Violated("a retained mesh has vertices and indices");
    if (mesh.vertices.size() != mesh.vertexCount || mesh.indices.size() != mesh.indexCount)
        Violated("a mesh's counts match its arrays");
    std::uint32_t invalid = 0;
    // Integer division drops a trailing partial triangle, so 7 indices give 2 triangles to test.
    for (std::uint32_t t = 0; t < mesh.indexCount / 3; ++t) {
        if (!mesh.TriangleValid(t))
            ++invalid;
    }
    if (invalid != mesh.invalidTriangles)
        Violated("invalidTriangles counts the triangles past the vertex array");
}

}  // namespace

std::string RunModelInput(std::span<const std::uint8_t> input) {
    const ContentTree tree = MakeContentTree(input);
    CZarnokModel model;
    model.SetFileSource(&tree.files);
    model.SetLoadLimits(kFuzzLoadLimits);
    const bool loaded = model.Load(kModelPath, tree.includeLods);

    if (loaded != (model.MeshCount() > 0))
        Violated("Load is true exactly when a mesh was retained");
    for (int i = 0; i < model.MeshCount(); ++i)
        CheckMesh(model.MeshAt(i));
    std::size_t read = 0;
    for (const CFileRecord& file : model.Report().files) {
        // Only records with outcome Read count toward the file limit; other outcomes do not.
        if (file.outcome == CFileOutcome::Read)
            ++read;
        // Depth may exceed the depth limit by one level; a record two levels past it traps.
        if (file.depth > kFuzzLoadLimits.maxReferenceDepth + 1)
            Violated("references nest no deeper than the limit");
    }
    if (read > kFuzzLoadLimits.maxFilesPerLoad)
        Violated("one load reads at most as many files as its limit");
    const bool opened = model.OpenError() == platform::OpenError::None;
    // The base path is compared only when the open reported no error.
    if (opened && model.BasePath() != kContentRoot)
        Violated("the content root is that of the model's path");

    return "loaded=" + std::to_string(loaded) + " meshes=" + std::to_string(model.MeshCount()) +
           " files=" + std::to_string(read) +
           " discarded=" + std::to_string(model.Report().discarded.size());
}

}  // namespace zarnok::fuzz
