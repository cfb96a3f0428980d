#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace zarnok::platform {

// The importer takes the last folder spelled exactly "content" in a model's path as the root of
// its references and textures. While a scope lives, a tree whose root folder is named otherwise
// ("Content", an extracted "data") is seen through a folder of that name: the host paths below
// `<root>\content\` name the files below the root itself. One scope at a time.
class ZARNOK_API ContentRootScope {
public:
    // `nativeRoot` is a file-system path of a folder.
    explicit ContentRootScope(std::string_view nativeRoot);
    ~ContentRootScope();
    ContentRootScope(const ContentRootScope&) = delete;
    ContentRootScope& operator=(const ContentRootScope&) = delete;

    // The host path the importer is given for `nativeFile`, or nothing when the file is not
    // below the root.
    std::optional<std::string> Present(std::string_view nativeFile) const;

private:
    std::string root_;   // the root's host path, with a trailing '\'
    std::string alias_;  // the host path presented for the root, with a trailing '\'
};

// `hostPath` with a presented root replaced by the real one (unchanged outside any scope).
ZARNOK_API std::string UnaliasedHostPath(std::string_view hostPath);

}  // namespace zarnok::platform
