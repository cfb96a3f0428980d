# Writes the program's version header (cmake -P): the project's version, and the commit when the
# sources are a git checkout. The file is only rewritten when its text changes, so that a build
# recompiles the one file that prints it only after a new commit.
#   -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=...
set(commit "")
if(EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    set(commit "")
  endif()
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT [[
#pragma once

// The program's version, from the project's version in CMake, and the git commit it was built
// from (empty when built outside a git checkout).
namespace zarnok {

inline constexpr const char* kProgramVersion = "@VERSION@";
inline constexpr const char* kProgramCommit = "@commit@";

}  // namespace zarnok
]] @ONLY)
