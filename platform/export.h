#pragma once

// Symbols of the shared platform and host libraries are hidden unless marked.
#define ZARNOK_API __attribute__((visibility("default")))
