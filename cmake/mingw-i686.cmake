# 32-bit Windows, the desktop host's platform:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZARNOK_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Floating point in SSE2 registers, as on x86-64: the x87 unit's extended precision rounds some
# results (normals, positions) one unit apart from every other build, so the scenes would differ.
# Options, not initial flags, so that a tree configured before gets them too.
add_compile_options(-msse2 -mfpmath=sse)
