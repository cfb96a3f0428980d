#pragma once

#include <cstddef>

namespace texture_testing {

// The program that links allocation_probe.cpp replaces the global operator new and records
// the largest single request since the last reset.
void ResetLargestAllocation();
std::size_t LargestAllocation();

}  // namespace texture_testing
