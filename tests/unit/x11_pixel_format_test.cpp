// The x11 backend's pixel conversion, without a server: the layer's 0x00RRGGBB pixels in every
// TrueColor layout a server may have (channel order, channel widths, 16, 24 or 32 bits per pixel,
// either byte order), and the layouts that are refused.
#include "platform/backend/x11/x11_pixel_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {
const bool HOST_MSB_FIRST = std::endian::native == std::endian::big;

struct LayoutCase {
    const char* name;
    unsigned long red, green, blue;
    int bitsPerPixel;
    bool msbFirst;
    bool direct;
    // 0x123456, then white, as the bytes of one pixel in memory.
    std::vector<uint8_t> sample, white;
};

TEST(X11PixelFormat, ConvertsIntoEveryTrueColorLayout) {
    const LayoutCase cases[] = {
        // 0x12 >> 3 = 2, 0x34 >> 2 = 13, 0x56 >> 3 = 10: 00010 001101 01010 = 0x11AA.
        {"5-6-5 LSB first", 0xF800, 0x07E0, 0x001F, 16, false, false, {0xAA, 0x11}, {0xFF, 0xFF}},
        {"5-6-5 MSB first", 0xF800, 0x07E0, 0x001F, 16, true, false, {0x11, 0xAA}, {0xFF, 0xFF}},
        // Blue 0x56 >> 3 = 10, green 0x34 >> 3 = 6, red 2: 0 01010 00110 00010 = 0x28C2.
        {"5-5-5 BGR", 0x001F, 0x03E0, 0x7C00, 16, false, false, {0xC2, 0x28}, {0xFF, 0x7F}},
        {"8-8-8 RGB in 24 bits", 0xFF0000, 0x00FF00, 0x0000FF, 24, true, false, {0x12, 0x34, 0x56}, {0xFF, 0xFF, 0xFF}},
        {"8-8-8 BGR in 32 bits", 0x0000FF, 0x00FF00, 0xFF0000, 32, false, false, {0x12, 0x34, 0x56, 0x00},
         {0xFF, 0xFF, 0xFF, 0x00}},
        {"8-8-8 RGB in 32 bits of the other byte order", 0xFF0000, 0x00FF00, 0x0000FF, 32, !HOST_MSB_FIRST, false,
         HOST_MSB_FIRST ? std::vector<uint8_t>{0x56, 0x34, 0x12, 0x00} : std::vector<uint8_t>{0x00, 0x12, 0x34, 0x56},
         HOST_MSB_FIRST ? std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00} : std::vector<uint8_t>{0x00, 0xFF, 0xFF, 0xFF}},
        // 10 bits each, the 8 bits repeated into the low ones: 0x12 -> 0x048, 0x34 -> 0x0D0, 0x56 -> 0x159.
        {"10-10-10 in 32 bits", 0x3FF00000, 0x000FFC00, 0x000003FF, 32, false, false, {0x59, 0x41, 0x83, 0x04},
         {0xFF, 0xFF, 0xFF, 0x3F}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        X11PixelFormat format;
        std::string problem;
        ASSERT_TRUE(X11MakePixelFormat(c.red, c.green, c.blue, c.bitsPerPixel, c.msbFirst, &format, &problem));
        EXPECT_EQ(format.direct, c.direct);
        const uint32_t pixels[] = {0x808080, 0x123456, 0xFFFFFF};
        size_t bytes = c.sample.size();
        // One row of three pixels: the first stays untouched, the others are converted.
        std::vector<uint8_t> image(3 * bytes, 0xEE);
        X11ConvertRect(format, pixels, 3, image.data(), (int)image.size(), 1, 0, 2, 1);
        EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + bytes), std::vector<uint8_t>(bytes, 0xEE));
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + bytes, image.begin() + 2 * bytes), c.sample);
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2 * bytes, image.end()), c.white);
        // Back: the high bits of each channel, and white stays white.
        EXPECT_EQ(X11UnpackPixel(format, X11PackPixel(format, 0xFFFFFF)), 0xFFFFFFu);
        EXPECT_EQ(X11UnpackPixel(format, X11PackPixel(format, 0)), 0u);
        uint32_t back = X11UnpackPixel(format, X11PackPixel(format, 0x123456));
        EXPECT_EQ(X11PackPixel(format, back), X11PackPixel(format, 0x123456));
    }
}

TEST(X11PixelFormat, TheUsualLayoutOfThisMachineNeedsNoConversion) {
    X11PixelFormat format;
    std::string problem;
    ASSERT_TRUE(X11MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, HOST_MSB_FIRST, &format, &problem));
    EXPECT_TRUE(format.direct);
    for (uint32_t rgb : {0x000000u, 0x123456u, 0xFFFFFFu}) {
        EXPECT_EQ(X11PackPixel(format, rgb), rgb);
        EXPECT_EQ(X11UnpackPixel(format, rgb), rgb);
    }
}

TEST(X11PixelFormat, RefusesLayoutsItCannotProduce) {
    struct Case {
        const char* name;
        unsigned long red, green, blue;
        int bitsPerPixel;
        const char* problem;
    };
    const Case cases[] = {
        {"8 bits per pixel", 0xE0, 0x1C, 0x03, 8, "pixels of 8 bits"},
        {"a mask beyond the pixel", 0x1F0000, 0x07E0, 0x001F, 16, "unusable channel masks"},
        {"overlapping masks", 0xFF0000, 0xFFFF00, 0x0000FF, 32, "unusable channel masks"},
        {"a mask with a gap", 0xF00F00, 0x0000F0, 0x00000F, 32, "unusable channel masks"},
        {"no blue", 0xFF0000, 0x00FF00, 0, 32, "unusable channel masks"},
        {"a channel of 17 bits", 0xFFFF8000, 0x7C00, 0x03FF, 32, "unusable channel masks"},
    };
    for (const Case& c : cases) {
        X11PixelFormat format;
        std::string problem;
        EXPECT_FALSE(X11MakePixelFormat(c.red, c.green, c.blue, c.bitsPerPixel, false, &format, &problem)) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
}
}  // namespace
