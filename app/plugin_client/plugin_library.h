#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "util/result.h"

class ClassDesc;
class SceneImport;

namespace zarnok::plugin_client {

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

// Importers live on the host heap and are deleted through their base's virtual destructor,
// which runs the plug-in's own code.
struct ImporterDeleter {
    void operator()(SceneImport* importer) const;
};
using ImporterHandle = std::unique_ptr<SceneImport, ImporterDeleter>;

// A new importer of the class; empty when its descriptor makes none.
ImporterHandle CreateImporter(const ImporterClass& importerClass);

// A loaded plug-in library. Unloading asks it to shut down first.
class PluginLibrary {
public:
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library (a regular file) and reads its classes.
    [[nodiscard]] static util::Result<std::unique_ptr<PluginLibrary>> Load(const std::string& path);

    const std::string& Path() const { return path_; }
    const std::string& Description() const { return description_; }
    // The host version word the library's LibVersion answered.
    DWORD Version() const { return version_; }
    const std::vector<ImporterClass>& Importers() const { return importers_; }

private:
    PluginLibrary() = default;

    void* handle_ = nullptr;
    int (*shutdown_)() = nullptr;
    std::string path_;
    std::string description_;
    DWORD version_ = 0;
    std::vector<ImporterClass> importers_;
};

// Every library with the plug-in extension in `directory`, in name order. Each one that fails
// to load adds one line to `problems`.
std::vector<std::unique_ptr<PluginLibrary>> LoadPlugins(const std::string& directory,
                                                        std::vector<std::string>& problems);

// The directory the program looks in by default: "plugins" beside the executable in a build
// tree, the installed prefix's plug-in folder once installed.
std::string DefaultPluginDirectory();

}  // namespace zarnok::plugin_client
