/*
 * Reports on the textures an export requested. TextureRequests pairs each material slot with its
 * texture index, and the other functions read from that list. TextureProblemLines turns textures
 * that failed to decode into readable lines with a capped count. SceneJsonWithTextures writes the
 * host scene's JSON members followed by a "textures" array with one entry per request.
 */
#include "app/export/texture_report.h"

#include "host/scene_json.h"
#include "util/json_writer.h"
#include "util/text_encoding.h"

namespace zarnok::exporting {

// A material whose opacity uses the same texture as its diffuse gets one request with both slots.
// The equality implies diffuse is 0 or more, so requests.back() is that material's diffuse
// request.
std::vector<TextureRequest> TextureRequests(const CollectedScene& scene) {
    std::vector<TextureRequest> requests;
    for (const ExportMaterial& material : scene.materials) {
        if (material.diffuse >= 0)
            requests.push_back({material.name, {"diffuse"}, material.diffuse});
        if (material.opacity >= 0 && material.opacity == material.diffuse)
            requests.back().slots.push_back("opacity");
        else if (material.opacity >= 0)
            requests.push_back({material.name, {"opacity"}, material.opacity});
    }
    return requests;
}

std::size_t TextureProblemCount(const CollectedScene& scene) {
    std::size_t count = 0;
    for (const TextureFile& file : scene.textures.Files())
        count += file.decoded ? 0 : 1;
    return count;
}

// At most maxLines problem lines, plus one summary line when more remain. Example: maxLines 3 and
// 5 problems give three lines and then "2 more...". With exactly 3 problems, no summary line is
// added.
std::vector<std::string> TextureProblemLines(const CollectedScene& scene, std::size_t maxLines) {
    const std::vector<TextureRequest> requests = TextureRequests(scene);
    std::vector<std::string> lines;
    const std::size_t problems = TextureProblemCount(scene);
    for (std::size_t i = 0; i < scene.textures.Files().size(); ++i) {
        const TextureFile& file = scene.textures.Files()[i];
        if (file.decoded)
            continue;
        if (lines.size() == maxLines && problems > maxLines) {
            lines.push_back(std::to_string(problems - maxLines) +
                            " more textures missing or not decodable");
            break;
        }
        std::string user;
        std::size_t users = 0;
        for (const TextureRequest& request : requests) {
            if (request.texture != static_cast<int>(i))
                continue;
            // The first material that requested the texture is named, and the remaining requests
            // are counted.
            if (users++ == 0)
                user = request.material;
        }
        // As the system spells the file looked for; a refused name was never looked for.
        const std::string& shown = file.nativePath.empty() ? file.requested : file.nativePath;
        std::string line = "texture " + util::PathToUtf8(shown) + " (material " + user;
        if (users > 1)
            line += " and " + std::to_string(users - 1) + " more";
        line += "): " + file.reason;
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

// One object per request, so a texture used by two materials appears twice. For a decoded texture,
// "reason" is null and its size and transparency are added.
void WriteRequests(util::JsonWriter& json, const CollectedScene& scene) {
    json.BeginArray();
    for (const TextureRequest& request : TextureRequests(scene)) {
        const TextureFile& file = scene.textures.At(request.texture);
        json.BeginObject();
        json.Key("material").String(request.material);
        json.Key("slots").BeginArray();
        for (const std::string& slot : request.slots)
            json.String(slot);
        json.EndArray();
        json.Key("requested").String(file.requested);
        json.Key("file").String(file.nativePath);
        json.Key("found").Bool(file.found);
        json.Key("decoded").Bool(file.decoded);
        json.Key("reason");
        if (file.decoded)
            json.Null();
        else
            json.String(file.reason);
        if (file.decoded) {
            json.Key("width").UInt(file.width);
            json.Key("height").UInt(file.height);
            json.Key("transparent").Bool(file.hasTransparency);
        }
        json.EndObject();
    }
    json.EndArray();
}

}  // namespace

// The host scene's members are written first, inside the same object, so "textures" is added as
// one more member before EndObject closes it.
std::string SceneJsonWithTextures(const HostScene& scene, const CollectedScene& exported) {
    util::JsonWriter json;
    json.BeginObject();
    WriteSceneMembers(json, scene);
    json.Key("textures");
    WriteRequests(json, exported);
    json.EndObject();
    return json.Take();
}

}  // namespace zarnok::exporting
