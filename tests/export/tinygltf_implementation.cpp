// The one translation unit that compiles tinygltf, with which the tests read exports back. Its
// image codecs are left out (TINYGLTF_NO_STB_IMAGE, TINYGLTF_NO_STB_IMAGE_WRITE,
// TINYGLTF_NO_EXTERNAL_IMAGE, set for the whole test program): the tests keep images as the
// PNG bytes that were written.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
