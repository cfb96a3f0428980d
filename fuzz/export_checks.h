#pragma once

class HostScene;

namespace zarnok::fuzz {

// Runs an imported scene through every writer the program has, in memory (glTF binary and
// text, OBJ with its MTL, the scene JSON with its texture list), and checks that each writes
// what its format requires: valid UTF-8 throughout, JSON that parses.
void CheckExports(const HostScene& scene);

}  // namespace zarnok::fuzz
