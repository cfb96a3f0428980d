#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zarnok::fuzz {

// Each harness runs one input through a layer of the program and checks what must hold for
// any input, trapping when it does not. The returned line sums up the outcome; the regression
// manifest under tests/regress/ pins it for every stored input.

// Model loading over the content tree the input describes (see content_framing.h).
std::string RunModelInput(std::span<const std::uint8_t> input);
// Model loading, then the whole import into a host scene, and the scene through every writer
// of the program (glTF, OBJ, the scene JSON).
std::string RunImportInput(std::span<const std::uint8_t> input);
// The DDS decoder on the input as one texture file.
std::string RunDdsInput(std::span<const std::uint8_t> input);

// Stops the process so that the fuzzer or the test sees a crash, naming the broken rule.
[[noreturn]] void Violated(const char* rule);

}  // namespace zarnok::fuzz
