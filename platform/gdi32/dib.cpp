// Conversion of a packed DIB into 32-bit pixels of the display format.
#include "platform/gdi32/dib.h"

#include <new>

namespace {
constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t BI_RGB_COMPRESSION = 0;
// A bound on what a resource may ask the layer to allocate.
constexpr int64_t MAX_DIB_PIXELS = int64_t(1) << 25;

// Assembles the value byte by byte, so the source needs no alignment. The top byte is widened to
// unsigned first, since shifting it as an int could reach the sign bit.
uint32_t ReadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

uint16_t ReadU16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// Leaves the top byte zero; the fourth byte of a 32-bit source pixel is ignored.
uint32_t PixelFromBgr(const uint8_t* p) { return ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0]; }

// One stored row into one image row; indices beyond the colour table read as black.
void ConvertRow(const uint8_t* row, int bitsPerPixel, int width, const uint32_t* palette, uint32_t* out) {
    switch (bitsPerPixel) {
    case 1:
        // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
        for (int x = 0; x < width; x++) out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        for (int x = 0; x < width; x++) out[x] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        break;
    case 8:
        for (int x = 0; x < width; x++) out[x] = palette[row[x]];
        break;
    case 24:
        for (int x = 0; x < width; x++) out[x] = PixelFromBgr(row + 3 * x);
        break;
    case 32:
        for (int x = 0; x < width; x++) out[x] = PixelFromBgr(row + 4 * x);
        break;
    }
}
}  // namespace

bool DibToPixels(const uint8_t* bytes, size_t size, DibImage* image) {
    if (!bytes || size < INFO_HEADER_SIZE) return false;
    const uint32_t headerSize = ReadU32(bytes);
    const int32_t width = (int32_t)ReadU32(bytes + 4);
    const int32_t storedHeight = (int32_t)ReadU32(bytes + 8);
    const uint16_t planes = ReadU16(bytes + 12);
    const uint16_t bitsPerPixel = ReadU16(bytes + 14);
    const uint32_t compression = ReadU32(bytes + 16);
    const uint32_t colorsUsed = ReadU32(bytes + 32);
    // The colour table is found through headerSize, so longer headers pass as long as they fit in
    // the input.
    if (headerSize < INFO_HEADER_SIZE || headerSize > size || planes != 1 || compression != BI_RGB_COMPRESSION)
        return false;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;
    // Widened before negation, because the lowest int32_t has no positive counterpart in 32 bits.
    const int64_t height = storedHeight < 0 ? -(int64_t)storedHeight : storedHeight;
    if (width <= 0 || height == 0 || (int64_t)width * height > MAX_DIB_PIXELS) return false;

    // The colour table: every index of a palettised image, or the optional table of the others.
    const uint32_t indexCount = bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0;
    // For palettised images a count of zero means a full table, such as 16 entries at 4 bits; at
    // 24 or 32 bits it means none.
    const uint64_t tableEntries = bitsPerPixel <= 8 && colorsUsed == 0 ? indexCount : colorsUsed;
    if (bitsPerPixel <= 8 && tableEntries > indexCount) return false;
    // Stored rows are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as 16.
    const uint64_t rowBytes = (((uint64_t)width * bitsPerPixel + 31) / 32) * 4;
    const uint64_t bitsOffset = headerSize + tableEntries * 4;
    // The offset is compared first so that the subtraction cannot wrap below zero.
    if (bitsOffset > size || rowBytes * (uint64_t)height > size - bitsOffset) return false;

    // Zeroed at full size, so even an 8-bit index past a short table stays in bounds.
    uint32_t palette[256] = {};
    for (uint32_t i = 0; i < indexCount && i < tableEntries; i++) palette[i] = PixelFromBgr(bytes + headerSize + 4 * i);

    try {
        image->pixels.assign((size_t)width * (size_t)height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    image->width = width;
    image->height = (int)height;
    const bool bottomUp = storedHeight > 0;
    for (int64_t stored = 0; stored < height; stored++) {
        // With height 3, a bottom-up image's first stored row lands in row 2.
        const int64_t y = bottomUp ? height - 1 - stored : stored;
        ConvertRow(bytes + bitsOffset + stored * rowBytes, bitsPerPixel, width, palette,
                   image->pixels.data() + y * width);
    }
    return true;
}
