#pragma once

// Symbols of the shared platform and host libraries are hidden unless marked. On Windows these
// libraries are linked into the plug-in, which exports nothing but its entry points.
#ifdef _WIN32
#define ZARNOK_API
#else
#define ZARNOK_API __attribute__((visibility("default")))
#endif
