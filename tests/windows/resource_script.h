#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// What a resource script (.rc) declares, read the way the resource compiler reads the subset of
// the language the importer's script uses: DIALOGEX with STYLE, EXSTYLE, CAPTION and FONT and the
// control statements CTEXT, GROUPBOX, AUTOCHECKBOX and PUSHBUTTON; STRINGTABLE; LANGUAGE; and
// resources given by a file. Anything else is an error, so that the script cannot gain
// something this reading would miss.
struct ScriptControl {
    std::string statement;  // CTEXT, GROUPBOX, ...
    std::string text;
    std::int64_t id = 0;
    std::int64_t x = 0, y = 0, width = 0, height = 0;
};

struct ScriptDialog {
    std::int64_t id = 0;
    std::int64_t x = 0, y = 0, width = 0, height = 0;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::string caption;
    std::int64_t fontPointSize = 0, fontWeight = 0, fontItalic = 0, fontCharset = 0;
    std::string fontName;
    std::vector<ScriptControl> controls;
};

struct ScriptFileResource {
    std::int64_t id = 0;
    std::int64_t type = 0;
    std::string file;
};

struct ResourceScript {
    std::vector<std::string> language;  // the LANGUAGE statement's two names
    std::vector<ScriptDialog> dialogs;
    std::map<std::int64_t, std::string> strings;
    std::vector<ScriptFileResource> files;
};

// Reads `script`, resolving names through `symbols` (the ids of the #included header and the
// platform's constants). Throws std::runtime_error naming what it could not read.
ResourceScript ParseResourceScript(const std::string& script,
                                   const std::map<std::string, std::int64_t>& symbols);

// The names a header #defines as numbers.
std::map<std::string, std::int64_t> ParseDefines(const std::string& header);

}  // namespace testing_support
