// Slip Away. The stb PNG writer, compiled once here.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
