#pragma once

#include <string>

#include "platform/win_types.h"

namespace testing_support {

// The 64-bit plug-in library, in plugins\ beside the running test as beside the program.
inline std::string PluginLibraryPath() {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    const std::string path = program;
    return path.substr(0, path.rfind('\\')) + "\\plugins\\ZarnokMeshImport.dli";
}

}  // namespace testing_support
