// The reader of device-independent bitmaps as bitmap resources hold them: a BITMAPINFOHEADER
// (or a later header that begins like it), the colour table, then the rows. Safe against any
// bytes: everything is checked against the given range before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DibImage {
    int width;
    int height;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top-down
};

// Converts an uncompressed (BI_RGB) DIB of 1, 4, 8, 24 or 32 bits per pixel, stored bottom-up or
// top-down, into 32-bit pixels. False for anything malformed, unsupported or truncated.
bool DibToPixels(const uint8_t* bytes, size_t size, DibImage* image);
