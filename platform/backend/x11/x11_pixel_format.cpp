// The server's pixel format: checking a TrueColor layout, and converting pixels between the
// layer's 0x00RRGGBB and that layout.
#include "platform/backend/x11/x11_pixel_format.h"

#include <bit>

namespace {
// A channel from its mask; false unless the mask is one run of at most 16 bits.
bool ChannelFromMask(unsigned long mask, X11Channel* channel) {
    if (mask == 0) return false;
    int shift = std::countr_zero(mask);
    unsigned long run = mask >> shift;
    if ((run & (run + 1)) != 0) return false;
    int bits = std::popcount(run);
    if (bits > 16) return false;
    *channel = {shift, bits};
    return true;
}

uint32_t PackChannel(uint32_t value, X11Channel channel) {
    uint32_t scaled = channel.bits <= 8 ? value >> (8 - channel.bits)
                                        : (value << (channel.bits - 8)) | (value >> (16 - channel.bits));
    return scaled << channel.shift;
}

uint32_t UnpackChannel(uint32_t pixel, X11Channel channel) {
    uint32_t value = (pixel >> channel.shift) & ((1u << channel.bits) - 1);
    if (channel.bits >= 8) return value >> (channel.bits - 8);
    // The channel's bits repeated down to the lowest of the 8.
    uint32_t wide = 0;
    for (int at = 8 - channel.bits; at > -channel.bits; at -= channel.bits) {
        wide |= at >= 0 ? value << at : value >> -at;
    }
    return wide;
}
}  // namespace

bool X11MakePixelFormat(unsigned long redMask, unsigned long greenMask, unsigned long blueMask, int bitsPerPixel,
                        bool msbFirst, X11PixelFormat* format, std::string* problem) {
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        *problem = "pixels of " + std::to_string(bitsPerPixel) + " bits";
        return false;
    }
    X11PixelFormat result = {};
    unsigned long all = redMask | greenMask | blueMask;
    if (!ChannelFromMask(redMask, &result.red) || !ChannelFromMask(greenMask, &result.green) ||
        !ChannelFromMask(blueMask, &result.blue) || (redMask & greenMask) || (redMask & blueMask) ||
        (greenMask & blueMask) || (all >> (bitsPerPixel - 1) >> 1) != 0) {
        *problem = "unusable channel masks";
        return false;
    }
    result.bytesPerPixel = bitsPerPixel / 8;
    result.msbFirst = msbFirst;
    constexpr bool HOST_MSB_FIRST = std::endian::native == std::endian::big;
    result.direct = bitsPerPixel == 32 && redMask == 0xFF0000 && greenMask == 0x00FF00 && blueMask == 0x0000FF &&
                    msbFirst == HOST_MSB_FIRST;
    *format = result;
    return true;
}

uint32_t X11PackPixel(const X11PixelFormat& format, uint32_t rgb) {
    return PackChannel((rgb >> 16) & 0xFF, format.red) | PackChannel((rgb >> 8) & 0xFF, format.green) |
           PackChannel(rgb & 0xFF, format.blue);
}

uint32_t X11UnpackPixel(const X11PixelFormat& format, uint32_t pixel) {
    return UnpackChannel(pixel, format.red) << 16 | UnpackChannel(pixel, format.green) << 8 |
           UnpackChannel(pixel, format.blue);
}

void X11ConvertRect(const X11PixelFormat& format, const uint32_t* pixels, int stride, uint8_t* image,
                    int bytesPerLine, int left, int top, int width, int height) {
    const int bytes = format.bytesPerPixel;
    for (int y = top; y < top + height; y++) {
        const uint32_t* from = pixels + (size_t)y * stride + left;
        uint8_t* to = image + (size_t)y * bytesPerLine + (size_t)left * bytes;
        for (int x = 0; x < width; x++, to += bytes) {
            uint32_t value = X11PackPixel(format, from[x]);
            for (int i = 0; i < bytes; i++) {
                int byteShift = 8 * (format.msbFirst ? bytes - 1 - i : i);
                to[i] = (uint8_t)(value >> byteShift);
            }
        }
    }
}
