/*
 * Loads plug-in libraries with dlopen and records the scene-importer classes each offers. Load
 * refuses anything but a regular file, resolves the entry points by name, requires the host
 * version word, runs the optional initializer, then creates a temporary importer per scene-import
 * descriptor to read its extensions and descriptions. LoadPlugins loads every matching file of a
 * directory in sorted order and gathers failures as problem lines. The destructor calls the
 * library's shutdown entry before dlclose.
 */
#include "app/plugin_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/plugin_frame.h"
#include "host/sdk_version.h"

namespace zarnok {
namespace {

constexpr const char* kPluginExtension = ".dli";

template <class Function>
Function Symbol(void* handle, const char* name) {
    // dlsym answers nullptr for a missing name, and the cast keeps it null, so the checks in Load
    // see the entry as absent.
    return reinterpret_cast<Function>(dlsym(handle, name));
}

std::string Text(const char* text) {
    // Plug-ins may answer nullptr for any text; this makes it an empty string.
    return text != nullptr ? text : "";
}

}  // namespace

void ImporterDeleter::operator()(SceneImport* importer) const {
    delete importer;
}

ImporterHandle CreateImporter(const ImporterClass& importerClass) {
    // Create's untyped result is taken as a SceneImport; Load calls this only for descriptors of
    // the scene-import superclass.
    return ImporterHandle(static_cast<SceneImport*>(importerClass.descriptor->Create(FALSE)));
}

PluginLibrary::~PluginLibrary() {
    // Shutdown runs before dlclose because it is the library's own code; shutdown_ is set only
    // once the initializer passed.
    if (shutdown_ != nullptr)
        shutdown_();
    if (handle_ != nullptr)
        dlclose(handle_);
}

util::Result<std::unique_ptr<PluginLibrary>> PluginLibrary::Load(const std::string& path) {
    // dlopen opens whatever it is given: a FIFO would block it for good.
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes, while a FIFO, a directory
    // or a missing path is refused before dlopen can block on it.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return util::Fail(util::ErrorKind::NotReadable, "not a regular file");
    std::unique_ptr<PluginLibrary> library(new PluginLibrary);
    library->path_ = path;
    // RTLD_NOW fails the open on any unresolved symbol; RTLD_LOCAL keeps the plug-in's symbols
    // from resolving libraries loaded after it.
    library->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Returning here destroys `library` with a null handle, so its destructor does nothing.
    if (library->handle_ == nullptr)
        return util::Fail(util::ErrorKind::Invalid, Text(dlerror()));
    void* handle = library->handle_;
    const auto description = Symbol<const char* (*)()>(handle, "LibDescription");
    const auto numberClasses = Symbol<int (*)()>(handle, "LibNumberClasses");
    const auto classDesc = Symbol<ClassDesc* (*)(int)>(handle, "LibClassDesc");
    const auto version = Symbol<DWORD (*)()>(handle, "LibVersion");
    const auto initialize = Symbol<int (*)()>(handle, "LibInitialize");
    const auto shutdown = Symbol<int (*)()>(handle, "LibShutdown");
    // The initializer and shutdown entries are optional; the other four are required.
    if (!description || !numberClasses || !classDesc || !version) {
        return util::Fail(util::ErrorKind::Invalid,
                          "not a plug-in (missing LibDescription, LibNumberClasses, LibClassDesc "
                          "or LibVersion)");
    }
    if (version() != HOST_SDK_VERSION) {
        char text[96];
        std::snprintf(text, sizeof text, "built for another host version (0x%08X, expected 0x%08X)",
                      version(), HOST_SDK_VERSION);
        return util::Fail(util::ErrorKind::Unsupported, text);
    }
    // An answer of 0 means failure; the library is then closed without a shutdown call, since
    // shutdown_ is still null.
    if (initialize != nullptr && initialize() == 0)
        return util::Fail(util::ErrorKind::Invalid, "its LibInitialize failed");
    library->shutdown_ = shutdown;
    library->description_ = Text(description());

    const int count = numberClasses();
    // At most 1024 descriptors are asked for, whatever count the library gives.
    for (int i = 0; i < count && i < 1024; ++i) {
        ClassDesc* descriptor = classDesc(i);
        if (descriptor == nullptr || descriptor->SuperClassID() != SCENE_IMPORT_CLASS_ID)
            continue;
        ImporterClass entry;
        entry.descriptor = descriptor;
        // The importer is deleted at the end of the iteration while the library is still loaded;
        // descriptors that make none are skipped.
        const ImporterHandle importer = CreateImporter(entry);
        if (!importer)
            continue;
        entry.className = Text(descriptor->ClassName());
        entry.category = Text(descriptor->Category());
        for (int e = 0; e < importer->ExtCount(); ++e)
            entry.extensions.push_back(Text(importer->Ext(e)));
        entry.longDescription = Text(importer->LongDesc());
        entry.shortDescription = Text(importer->ShortDesc());
        library->importers_.push_back(std::move(entry));
    }
    return library;
}

std::vector<std::unique_ptr<PluginLibrary>> LoadPlugins(const std::string& directory,
                                                        std::vector<std::string>& problems) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    std::error_code error;
    // The error_code form does not throw: a missing or unreadable directory just ends the loop
    // with `error` set.
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        if (entry.path().extension() == kPluginExtension)
            paths.push_back(entry.path());
    }
    if (error)
        problems.push_back(directory + ": cannot list the plug-in directory: " + error.message());
    std::sort(paths.begin(), paths.end());

    std::vector<std::unique_ptr<PluginLibrary>> libraries;
    for (const fs::path& path : paths) {
        // An absolute path makes dlopen open this very file instead of searching its library paths
        // for the name.
        auto library = PluginLibrary::Load(fs::absolute(path).string());
        if (library)
            libraries.push_back(std::move(library).Value());
        else
            problems.push_back(path.string() + ": passed over: " + library.GetError().message);
    }
    return libraries;
}

std::string DefaultPluginDirectory() {
    std::error_code error;
    // On Linux /proc/self/exe links to the running executable; when it cannot be read, the
    // relative "plugins" is returned and resolved against the working directory.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "plugins";
    return (self.parent_path() / "plugins").string();
}

}  // namespace zarnok
