#include "app/convert/convert_inputs.h"
#include "platform/win_types.h"

// Windows has no fnmatch: its shell's matcher takes * and ? the same way, without case, but no
// [...] sets.
#include <shlwapi.h>

namespace zarnok::convert {

bool GlobMatches(const std::string& glob, const std::string& relative) {
    return PathMatchSpecA(relative.c_str(), glob.c_str()) != FALSE;
}

}  // namespace zarnok::convert
