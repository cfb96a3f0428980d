#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

class ClassDesc;
class SceneImport;

namespace zarnok {

// One scene-importer class offered by a plug-in library, with the extensions and descriptions
// its importer gives.
struct ImporterClass {
    ClassDesc* descriptor = nullptr;
    std::string className;
    std::string category;
    std::vector<std::string> extensions;
    std::string longDescription;
    std::string shortDescription;
};

// A loaded plug-in library. Unloading asks it to shut down first.
class PluginLibrary {
public:
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library and reads its classes; nullptr with `error` set when it cannot be used.
    static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string& error);

    const std::string& Path() const { return path_; }
    const std::string& Description() const { return description_; }
    const std::vector<ImporterClass>& Importers() const { return importers_; }

private:
    PluginLibrary() = default;

    void* handle_ = nullptr;
    int (*shutdown_)() = nullptr;
    std::string path_;
    std::string description_;
    std::vector<ImporterClass> importers_;
};

// Every library with the plug-in extension in `directory`, in name order. Each one that fails
// to load adds one line to `problems`.
std::vector<std::unique_ptr<PluginLibrary>> LoadPlugins(const std::string& directory,
                                                        std::vector<std::string>& problems);

// The directory the program looks in by default: "plugins" beside the executable.
std::string DefaultPluginDirectory();

// Deletes an importer made by a class descriptor (on the host heap, through its destructor).
void DestroyImporter(SceneImport* importer);

}  // namespace zarnok
