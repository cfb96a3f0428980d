/*
 * Checks every exporter on one imported scene. The scene is collected once, then written as .glb,
 * as .gltf, as OBJ files and as the scene JSON. Each text output must be valid UTF-8, and each
 * JSON output must also parse. GlbJson first pulls the JSON text out of the binary container.
 */
#include "fuzz/export_checks.h"

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "app/export/collected_scene.h"
#include "app/export/gltf_exporter.h"
#include "app/export/obj_exporter.h"
#include "app/export/texture_report.h"
#include "fuzz/harnesses.h"
#include "util/text_encoding.h"

namespace zarnok::fuzz {
namespace {

void CheckJson(const std::string& text, const char* rule) {
    if (!util::IsValidUtf8(text) || !nlohmann::json::accept(text))
        Violated(rule);
}

// The JSON chunk of a .glb: a 12-byte header, then the chunk's length and type words.
std::string GlbJson(const std::string& glb) {
    // 20 bytes are the 12-byte header plus the 4-byte length word and the 4-byte type word of the
    // first chunk.
    if (glb.size() < 20)
        Violated("a .glb holds its header and JSON chunk");
    std::uint32_t length = 0;
    // memcpy reads the length word in host byte order, without any alignment requirement on the
    // string's data.
    std::memcpy(&length, glb.data() + 12, 4);
    // The length is compared with size - 20, which cannot underflow after the check above. Adding
    // 20 to length instead could wrap.
    if (length > glb.size() - 20)
        Violated("the .glb's JSON chunk fits in the file");
    return glb.substr(20, length);
}

}  // namespace

void CheckExports(const HostScene& scene) {
    exporting::CollectedScene exported =
        exporting::CollectScene(scene, exporting::AlphaChoice::Auto, true);
    for (const bool binary : {true, false}) {
        const auto files = exporting::ExportGltf(exported, binary ? "out.glb" : "out.gltf", binary);
        if (!files)
            continue;  // too large for the format, said as a result
        // Of the returned files, only the last one's content is taken as the main document.
        const std::string& main = files->back().content;
        CheckJson(binary ? GlbJson(main) : main, "glTF JSON is valid UTF-8 JSON");
    }
    for (const exporting::ExportFile& file : exporting::ExportObj(exported, "out.obj")) {
        // Paths ending in .png are binary images and are left out of the UTF-8 check. The length
        // test keeps substr in range.
        const bool png = file.path.size() > 4 && file.path.substr(file.path.size() - 4) == ".png";
        if (!png && !util::IsValidUtf8(file.content))
            Violated("OBJ and MTL are valid UTF-8");
    }
    CheckJson(exporting::SceneJsonWithTextures(scene, exported),
              "the scene JSON is valid UTF-8 JSON");
}

}  // namespace zarnok::fuzz
