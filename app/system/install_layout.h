#pragma once

#include <string>

#include "util/result.h"

// Where the program's own files are, found from the folder the program runs from. A build tree
// and an installed prefix are laid out alike for data (share/zarnok beside bin/); plug-ins are
// in plugins/ beside the program in a build tree (and the Windows archive), and under
// lib/zarnok/plugins in an installed prefix. Only relative steps are taken, so a prefix can be
// moved as a whole.
namespace zarnok::system {

// The plug-in folder for a program in `programDirectory`: "plugins" beside it when that is a
// folder, else the installed prefix's plug-in folder when that is one, else "plugins" beside
// it (which then names where the program looked).
std::string PluginDirectoryFor(const std::string& programDirectory);

// The program's data folder (the report's schema, the viewer's files) for a program in
// `programDirectory`: the prefix's share/zarnok, or share/zarnok beside the program. Fails with
// one line naming the folders looked in when neither is there.
util::Result<std::string> DataDirectoryFor(const std::string& programDirectory);

// The same for the running program.
std::string ProgramPluginDirectory();
util::Result<std::string> ProgramDataDirectory();

}  // namespace zarnok::system
