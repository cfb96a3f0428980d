// Compiles the tests' precompiled header (tests/CMakeLists.txt) once a build tree; every test
// program reuses it.
