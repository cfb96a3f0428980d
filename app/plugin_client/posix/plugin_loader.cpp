/*
 * Opens plug-in libraries with dlopen once the path is known to be a regular file, and resolves
 * entry points by name with dlsym; the ordinal is ignored here.
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include "app/plugin_client/plugin_loader.h"

namespace zarnok::plugin_client::plugin_loader {

util::Result<void*> Open(const std::string& path) {
    // dlopen opens whatever it is given: a FIFO would block it for good.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return util::Fail(util::ErrorKind::NotReadable, "not a regular file");
    // RTLD_NOW resolves every symbol at open, so an unresolved one fails here rather than in the
    // middle of an import.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        return util::Fail(util::ErrorKind::Invalid, why != nullptr ? why : "");
    }
    return library;
}

void Close(void* library) {
    dlclose(library);
}

void* Entry(void* library, const char* name, unsigned) {
    return dlsym(library, name);
}

}  // namespace zarnok::plugin_client::plugin_loader
