/*
 * libFuzzer entry for the DDS target: each input goes to RunDdsInput and its summary line is
 * dropped.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zarnok::fuzz::RunDdsInput({data, size});
    return 0;
}
