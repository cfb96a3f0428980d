/*
 * Drives a full import of one fuzz input. The scene builder loads the model from the input's
 * content tree under the fuzz limits and builds a host scene. The harness then checks the node
 * count, the shape of the scene JSON and every exporter's output.
 */
#include "fuzz/content_framing.h"
#include "fuzz/export_checks.h"
#include "fuzz/harnesses.h"
#include "host/import_interface.h"
#include "host/scene.h"
#include "host/scene_json.h"
#include "import/scene_builder.h"

namespace zarnok::fuzz {

std::string RunImportInput(std::span<const std::uint8_t> input) {
    const ContentTree tree = MakeContentTree(input);
    HostScene scene;
    bool loaded = false;
    int meshes = 0;
    {
        ActiveSceneScope active(scene);
        HostImportInterface importInterface(scene);
        CSceneBuilder builder;
        loaded = builder.Load(kModelPath, tree.includeLods, &tree.files, kFuzzLoadLimits);
        if (loaded && !builder.BuildScene(&importInterface))
            Violated("BuildScene succeeds once a model has loaded");
        // The object count is read while the builder still exists, and it bounds the node count
        // checked below.
        meshes = builder.ObjectCount();
    }
    if (!loaded && !scene.Nodes().empty())
        Violated("a failed load adds nothing to the scene");
    if (scene.Nodes().size() > static_cast<std::size_t>(meshes))
        Violated("at most one node per mesh record");

    const std::string json = SceneToJson(scene);
    // Only the outer braces are checked here; CheckExports parses the JSON it writes.
    if (json.empty() || json.front() != '{' || json.back() != '}')
        Violated("the scene's JSON is one object");
    CheckExports(scene);
    return "loaded=" + std::to_string(loaded) + " nodes=" + std::to_string(scene.Nodes().size());
}

}  // namespace zarnok::fuzz
