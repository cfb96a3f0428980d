# What both Windows toolchains share: Debian's mingw-w64 compilers of the POSIX thread model
# (their libstdc++ has std::thread and std::mutex) for ZARNOK_MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ZARNOK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARNOK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZARNOK_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZARNOK_MINGW_TRIPLE})
# The program's libraries that Debian ships no Windows build of, made by scripts/windows-deps.sh.
if(ZARNOK_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZARNOK_WINDOWS_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${ZARNOK_WINDOWS_DEPS})
endif()
# Programs come from the build machine; libraries and headers only from the target's tree.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
