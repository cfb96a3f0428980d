// The one translation unit that compiles stb_image, with which the tests read pictures back.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
