#include "app/export/obj_exporter.h"

#include <charconv>
#include <filesystem>

#include "util/utf8_path.h"

namespace zarnok::exporting {
namespace {

void AppendFloat(std::string& out, float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out += ' ';
    out.append(buffer, result.ptr);
}

// Material names made safe for OBJ and, where two materials end up with the same name, told
// apart by a suffix, since MTL looks materials up by name.
std::vector<std::string> MaterialNames(const CollectedScene& scene) {
    std::vector<std::string> names;
    UniqueNames unique;
    for (const ExportMaterial& material : scene.materials)
        names.push_back(unique.Add(ObjName(material.name)));
    return names;
}

std::string MaterialLibrary(const CollectedScene& scene, const std::vector<std::string>& names,
                            const std::vector<std::string>& pngNames) {
    std::string mtl = "# zarnok\n";
    for (std::size_t i = 0; i < scene.materials.size(); ++i) {
        const ExportMaterial& material = scene.materials[i];
        mtl += "\nnewmtl " + names[i] + "\n";
        mtl += "Ka 0 0 0\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n";
        const int bound = material.BoundTexture(scene.textures);
        if (bound < 0 || pngNames[static_cast<std::size_t>(bound)].empty())
            continue;
        const std::string& png = pngNames[static_cast<std::size_t>(bound)];
        mtl += "map_Kd " + png + "\n";
        // MTL has no cut-out: importers read map_d as blending (Blender's sorts nothing, so a
        // model shows its far side through its near side), and so it is written only when
        // blending is asked for. A cut-out is drawn opaque; glTF keeps it as a mask.
        if (material.alphaMode == AlphaMode::Blend)
            mtl += "map_d " + png + "\n";
    }
    return mtl;
}

}  // namespace

std::vector<ExportFile> ExportObj(const CollectedScene& scene, const std::string& outputPath) {
    const std::string stem = util::PathFromUtf8(outputPath).stem().string();
    const std::vector<std::string> pngNames = PngFileNames(scene.textures.Files(), stem);
    const std::vector<std::string> materialNames = MaterialNames(scene);
    const std::string mtlName = SideFileName(stem) + ".mtl";

    std::vector<ExportFile> files = PngSideFiles(scene.textures, pngNames, outputPath);
    files.push_back(
        {BesideOutput(outputPath, mtlName), MaterialLibrary(scene, materialNames, pngNames)});

    std::string obj = "# zarnok\nmtllib " + mtlName + "\n";
    // OBJ indices are 1-based and count every v (vt, vn) line before them in the file.
    std::size_t base = 1;
    for (const ExportNode& node : scene.nodes) {
        obj += "o " + ObjName(node.name) + "\n";
        // OBJ has no parents: the file a node came from is its group.
        if (node.group >= 0)
            obj += "g " + ObjName(scene.groups[static_cast<std::size_t>(node.group)]) + "\n";
        for (const ExportVertex& v : node.mesh.vertices) {
            obj += 'v';
            for (float c : v.position)
                AppendFloat(obj, c);
            obj += "\nvt";
            // OBJ, like the host, has the origin of texture space at the bottom left.
            AppendFloat(obj, v.uv[0]);
            AppendFloat(obj, v.uv[1]);
            obj += "\nvn";
            for (float c : v.normal)
                AppendFloat(obj, c);
            obj += '\n';
        }
        if (node.material >= 0)
            obj += "usemtl " + materialNames[static_cast<std::size_t>(node.material)] + "\n";
        const std::vector<std::uint32_t>& indices = node.mesh.indices;
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
            obj += 'f';
            for (std::size_t k = 0; k < 3; ++k) {
                const std::string index = std::to_string(base + indices[i + k]);
                obj += ' ' + index + '/' + index + '/' + index;
            }
            obj += '\n';
        }
        base += node.mesh.vertices.size();
    }
    files.push_back({outputPath, std::move(obj)});
    return files;
}

}  // namespace zarnok::exporting
