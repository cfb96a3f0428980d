/*
 * Reports a broken harness rule on stderr, then aborts the process.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/harnesses.h"

namespace zarnok::fuzz {

void Violated(const char* rule) {
    std::fprintf(stderr, "harness rule broken: %s\n", rule);
    std::abort();
}

}  // namespace zarnok::fuzz
