/*
 * Matches a relative path against a glob with fnmatch, ignoring letter case.
 */
#include <fnmatch.h>

#include "app/convert/convert_inputs.h"

namespace zarnok::convert {

bool GlobMatches(const std::string& glob, const std::string& relative) {
    return fnmatch(glob.c_str(), relative.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace zarnok::convert
