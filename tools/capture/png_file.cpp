// The PNG writer of the capture tool.
#include "tools/capture/png_file.h"

#include <png.h>

#include <cstdio>

bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height, std::string* error) {
    if (width <= 0 || height <= 0 || pixels.size() != (size_t)width * (size_t)height) {
        *error = "no picture to write";
        return false;
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row((size_t)width * 3);
    bool written = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                uint32_t pixel = pixels[(size_t)y * (size_t)width + (size_t)x];
                row[(size_t)x * 3] = (png_byte)(pixel >> 16);
                row[(size_t)x * 3 + 1] = (png_byte)(pixel >> 8);
                row[(size_t)x * 3 + 2] = (png_byte)pixel;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    if (fclose(file) != 0) written = false;
    if (!written) *error = "cannot write " + path;
    return written;
}
