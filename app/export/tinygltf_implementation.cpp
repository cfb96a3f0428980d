// The one translation unit that compiles tinygltf. Its image codecs are left out
// (TINYGLTF_NO_STB_IMAGE, TINYGLTF_NO_STB_IMAGE_WRITE, TINYGLTF_NO_EXTERNAL_IMAGE, set for the
// whole library): images reach it already encoded as PNG, and stb_image_write is compiled once,
// privately, by the texture library.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
