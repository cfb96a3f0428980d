# 32-bit Windows, the desktop host's platform:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZARNOK_MINGW_TRIPLE i686-w64-mingw32)
# Floating point in SSE2 registers, as on x86-64: the x87 unit's extended precision rounds some
# results (normals, positions) one unit apart from every other build, so the scenes would differ.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
