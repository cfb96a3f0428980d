#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/export/texture_set.h"

namespace zarnok::exporting {

// A file written beside the main output, or the main output itself.
struct ExportFile {
    std::string path;
    std::string content;
};

// `name` as the name of a file beside the output, one that file systems accept and that a glTF
// URI (through FileUri) or an OBJ/MTL statement can hold. UTF-8 text and spaces are kept as they
// are ("Lager ä.mtl": the name a user gave); '%' and what would not do become %XX, byte by
// byte: bytes that are not UTF-8, control characters (C0, DEL and C1), white space other than a
// space, a leading space, the characters Windows reserves (/ \ : * ? " < > |) and '#'. A name
// longer than 200 bytes is cut, whole characters kept, and ends in '~' and a hash of the whole
// name, leaving room for a suffix, an extension and a temporary name's additions. A name that
// Windows takes for a device (IsDeviceName) has its first character escaped too. Distinct names
// stay distinct.
std::string SideFileName(std::string_view name);

// Whether Windows opens a device in place of a file of this name, wherever it stands: CON, PRN,
// AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (also with a superscript 1, 2 or 3), in any case,
// alone or before an extension ("nul.tar.gz"), spaces before the extension ignored.
bool IsDeviceName(std::string_view name);

// `name`, or when it IsDeviceName, `name` with its first character as %XX ("%63on.gltf"), so
// that a tree written on any system can be copied to Windows. Other names are kept as they are.
std::string EscapeDeviceName(std::string_view name);

// A side file's name (from SideFileName) as the relative URI that glTF refers to it by:
// '%' and the few other characters a URI may not hold are percent-encoded; UTF-8 text is kept,
// as IRIs allow.
std::string FileUri(std::string_view fileName);

// `name` as an OBJ or MTL statement argument: white space, control characters and '#' (which
// would end or comment out the statement) become '_'; an empty name becomes "_".
std::string ObjName(std::string_view name);

// Names made unique by a suffix: a name given before becomes name_2, name_3, ... (the first
// that is free), the suffix placed before `extension`. Each name costs constant time on
// average, however many share it.
class UniqueNames {
public:
    std::string Add(const std::string& name, std::string_view extension = {});

private:
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, int> nextSuffix_;  // by name + extension
};

// A texture file's own name: its file name without ".dds" (read as a path: UTF-8, or else the
// host's code page), as "crate.1024" for ...\textures\props\crate.1024.dds.
std::string TextureName(const TextureFile& file);

// The TextureName of each texture file, made unique among themselves by UniqueNames.
std::vector<std::string> TextureNames(std::span<const TextureFile> textures);

// The file name (no directory) of the PNG written for each texture file that has one (of a
// TextureSet's Files()), beside the output `stem`: stem + "_" + its TextureName, made a
// SideFileName; empty for
// textures without a PNG; a shared PNG's relative path as it is. Names are unique among
// themselves.
std::vector<std::string> PngFileNames(std::span<const TextureFile> textures, std::string_view stem);

// `fileName` in the directory of `outputPath`.
std::string BesideOutput(const std::string& outputPath, const std::string& fileName);

// The PNG files named by `pngNames` (from PngFileNames), beside `outputPath`; shared PNGs are
// written by whoever shares them.
std::vector<ExportFile> PngSideFiles(const TextureSet& textures,
                                     const std::vector<std::string>& pngNames,
                                     const std::string& outputPath);

}  // namespace zarnok::exporting
