// Slip Away. The stb image-loading and TrueType implementations, compiled once here.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_RECT_PACK_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>
