/*
 * Loads plug-in libraries through the platform loader and lists the scene-importer classes each
 * one offers. Load opens the file, resolves the entry points, requires the library's version word
 * to equal the host's, runs its optional initializer, then walks its class descriptors and creates
 * one temporary importer per import class to read its extensions and descriptions. LoadPlugins
 * applies Load to each matching file of a directory in sorted order and collects every failure as
 * a problem line instead of stopping. A library's destructor calls its shutdown entry before the
 * handle is closed, while that code is still mapped.
 */
#include "app/plugin_client/plugin_library.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/plugin_client/plugin_loader.h"
#include "app/system/install_layout.h"
#include "host/plugin_frame.h"
#include "host/sdk_version.h"
#include "util/utf8_path.h"

namespace zarnok::plugin_client {
namespace {

constexpr const char* kPluginExtension = ".dli";

// The entry points' names, and the ordinals they are exported by on Windows.
template <class Function>
Function Symbol(void* handle, const char* name, unsigned ordinal) {
    // Both name and ordinal are passed on; the platform loader decides which one it uses, and a
    // missing entry stays nullptr after the cast, which the checks in Load rely on.
    return reinterpret_cast<Function>(plugin_loader::Entry(handle, name, ordinal));
}

std::string Text(const char* text) {
    // Plug-ins may answer nullptr for any text; this turns it into an empty string so no
    // std::string is ever built from a null pointer.
    return text != nullptr ? text : "";
}

}  // namespace

void ImporterDeleter::operator()(SceneImport* importer) const {
    delete importer;
}

ImporterHandle CreateImporter(const ImporterClass& importerClass) {
    // Create's untyped result is taken as a SceneImport; Load only calls this for descriptors
    // whose SuperClassID is the scene-import class.
    return ImporterHandle(static_cast<SceneImport*>(importerClass.descriptor->Create(FALSE)));
}

PluginLibrary::~PluginLibrary() {
    // Shutdown must run before Close because the function lives in the library's code. shutdown_
    // is set only after initialization passed, so a library that failed to initialize is closed
    // without a shutdown call.
    if (shutdown_ != nullptr)
        shutdown_();
    if (handle_ != nullptr)
        plugin_loader::Close(handle_);
}

util::Result<std::unique_ptr<PluginLibrary>> PluginLibrary::Load(const std::string& path) {
    util::Result<void*> opened = plugin_loader::Open(path);
    if (!opened)
        return opened.GetError();
    // From here on every failing return destroys `library`, which closes the handle; shutdown_ is
    // still null then, so no shutdown runs.
    std::unique_ptr<PluginLibrary> library(new PluginLibrary);
    library->path_ = path;
    library->handle_ = *opened;
    void* handle = library->handle_;
    const auto description = Symbol<const char* (*)()>(handle, "LibDescription", 1);
    const auto numberClasses = Symbol<int (*)()>(handle, "LibNumberClasses", 2);
    const auto classDesc = Symbol<ClassDesc* (*)(int)>(handle, "LibClassDesc", 3);
    const auto version = Symbol<DWORD (*)()>(handle, "LibVersion", 4);
    const auto initialize = Symbol<int (*)()>(handle, "LibInitialize", 6);
    const auto shutdown = Symbol<int (*)()>(handle, "LibShutdown", 7);
    if (!description || !numberClasses || !classDesc || !version) {
        return util::Fail(util::ErrorKind::Invalid,
                          "not a plug-in (missing LibDescription, LibNumberClasses, LibClassDesc "
                          "or LibVersion)");
    }
    // The word must match exactly; any difference rejects the library, and version() is asked
    // again only to put both words in the message.
    if (version() != HOST_SDK_VERSION) {
        char text[96];
        std::snprintf(text, sizeof text, "built for another host version (0x%08X, expected 0x%08X)",
                      static_cast<unsigned>(version()), static_cast<unsigned>(HOST_SDK_VERSION));
        return util::Fail(util::ErrorKind::Unsupported, text);
    }
    // The initializer is optional; an answer of 0 counts as failure, any other value as success.
    if (initialize != nullptr && initialize() == 0)
        return util::Fail(util::ErrorKind::Invalid, "its LibInitialize failed");
    library->shutdown_ = shutdown;
    library->description_ = Text(description());
    library->version_ = version();

    const int count = numberClasses();
    // At most 1024 descriptors are asked for whatever LibNumberClasses answers; a zero or negative
    // count asks for none.
    for (int i = 0; i < count && i < 1024; ++i) {
        ClassDesc* descriptor = classDesc(i);
        if (descriptor == nullptr || descriptor->SuperClassID() != SCENE_IMPORT_CLASS_ID)
            continue;
        ImporterClass entry;
        entry.descriptor = descriptor;
        // The importer lives only for this iteration and is deleted through ImporterDeleter while
        // the library is still loaded; a descriptor that makes none is skipped and its class not
        // listed.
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
    for (const auto& entry : fs::directory_iterator(util::PathFromUtf8(directory), error)) {
        if (entry.path().extension() == kPluginExtension)
            paths.push_back(entry.path());
    }
    // A listing error is reported, but the files found before it are still loaded.
    if (error)
        problems.push_back(directory + ": cannot list the plug-in directory: " + error.message());
    // Sorting gives a load order that does not depend on the order the directory lists its
    // entries.
    std::sort(paths.begin(), paths.end());

    std::vector<std::unique_ptr<PluginLibrary>> libraries;
    for (const fs::path& path : paths) {
        // An absolute path makes the loader open this very file instead of searching its own
        // library paths for the name.
        auto library = PluginLibrary::Load(fs::absolute(path).string());
        if (library)
            libraries.push_back(std::move(library).Value());
        else
            problems.push_back(path.string() + ": passed over: " + library.GetError().message);
    }
    return libraries;
}

std::string DefaultPluginDirectory() {
    return system::ProgramPluginDirectory();
}

}  // namespace zarnok::plugin_client
