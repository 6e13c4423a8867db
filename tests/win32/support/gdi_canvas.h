// The fixture of the gdi32 tests on both implementations: pattern bitmaps, memory contexts that
// hold them, a window for window contexts, the blit and fill cases with what each leaves, and a
// check that every test ends with as many live GDI objects as it began with.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "tests/win32/support/platform_under_test.h"

inline constexpr int DEST_WIDTH = 8, DEST_HEIGHT = 6;
inline constexpr int SOURCE_WIDTH = 5, SOURCE_HEIGHT = 4;

// Distinct pixels whose AND and OR differ from either side.
inline uint32_t DestPattern(int x, int y) { return 0xA0A0A0u | (uint32_t)(y << 8) | (uint32_t)x; }
inline uint32_t SourcePattern(int x, int y) { return 0x5050F0u | (uint32_t)(x << 16) | (uint32_t)(y << 8); }

inline HBITMAP PatternBitmap(int width, int height, uint32_t (*pattern)(int, int)) {
    std::vector<uint32_t> pixels((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) pixels[(size_t)y * width + x] = pattern(x, y);
    return GdiCreateBitmap32(width, height, std::move(pixels));
}

inline std::vector<uint32_t> BitmapPixels(HBITMAP bitmap) {
    std::vector<uint32_t> pixels = ReadBitmapPixels(bitmap);
    EXPECT_FALSE(pixels.empty());
    return pixels;
}

// A memory context holding a bitmap; Release puts the initial bitmap back and deletes both.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ initial;
};

inline Canvas MakeCanvas(HBITMAP bitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    return Canvas{dc, bitmap, SelectObject(dc, bitmap)};
}

inline void Release(const Canvas& canvas) {
    EXPECT_NE(SelectObject(canvas.dc, canvas.initial), nullptr);
    EXPECT_TRUE(DeleteObject(canvas.bitmap));
    EXPECT_TRUE(DeleteDC(canvas.dc));
}

// A hidden pop-up window of its own class, for window contexts; DestroyTestWindow removes both.
inline HWND CreateTestWindow(int width, int height) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "GdiTestWindow";
    if (!RegisterClassA(&windowClass)) return nullptr;
    return CreateWindowExA(0, "GdiTestWindow", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
                           nullptr);
}

inline void DestroyTestWindow(HWND window) {
    EXPECT_TRUE(DestroyWindow(window));
    ForgetWindowClass("GdiTestWindow", nullptr);
}

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        liveAtStart = GdiLiveObjectCount();
    }
    void TearDown() override { EXPECT_EQ(GdiLiveObjectCount(), liveAtStart); }
    int liveAtStart = 0;
};

struct BlitCase {
    const char* what;
    int x, y, width, height, sourceX, sourceY;
};

inline const BlitCase blitCases[] = {
    {"inside both surfaces", 1, 1, 3, 2, 1, 1},
    {"negative destination", -2, -1, 5, 4, 0, 0},
    {"source beyond its right and bottom", 4, 3, 5, 4, 2, 1},
    {"negative source origin", 2, 1, 4, 4, -1, -2},
    {"beyond the destination's right and bottom", 6, 4, 5, 5, 0, 0},
    {"zero width", 1, 1, 0, 3, 0, 0},
    {"zero height", 1, 1, 3, 0, 0, 0},
    {"negative size", 3, 3, -2, -2, 0, 0},
    {"negative size within both surfaces", 5, 4, -3, -2, 4, 3},
    {"negative width only", 4, 2, -3, 2, 3, 0},
    {"destination entirely outside", 8, 0, 3, 3, 0, 0},
    {"source entirely outside", 0, 0, 3, 3, 5, 0},
    {"coordinates at the ends of the range", INT_MAX - 1, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX},
    {"size at the end of the range", -4, -4, INT_MAX, INT_MAX, -1, -1},
};

inline uint32_t ApplyRop(DWORD rop, uint32_t dest, uint32_t source) {
    return rop == SRCCOPY ? source : rop == SRCAND ? (dest & source) : (dest | source);
}

// Whether a coordinate lies within an extent from its start: start to start + extent - 1, or for
// a negative extent start + extent + 1 to start, as the platform draws it.
inline bool WithinExtent(int64_t at, int64_t start, int64_t extent) {
    return extent >= 0 ? at >= start && at < start + extent : at > start + extent && at <= start;
}

// What a destination pixel holds after the blit: changed only where it lies in the destination
// rectangle and its source pixel lies in the source bitmap.
inline std::vector<uint32_t> ExpectedBlit(const BlitCase& c, DWORD rop) {
    std::vector<uint32_t> expected;
    for (int y = 0; y < DEST_HEIGHT; y++) {
        for (int x = 0; x < DEST_WIDTH; x++) {
            int64_t sx = (int64_t)x - c.x + c.sourceX, sy = (int64_t)y - c.y + c.sourceY;
            bool inRect = WithinExtent(x, c.x, c.width) && WithinExtent(y, c.y, c.height);
            bool inSource = sx >= 0 && sx < SOURCE_WIDTH && sy >= 0 && sy < SOURCE_HEIGHT;
            expected.push_back(inRect && inSource ? ApplyRop(rop, DestPattern(x, y), SourcePattern((int)sx, (int)sy))
                                                  : DestPattern(x, y));
        }
    }
    return expected;
}

// Rectangles for FillRect on a DEST_WIDTH x DEST_HEIGHT surface: what lies inside the surface is
// filled, the right and bottom edges excluded; an empty one fills nothing.
struct FillCase {
    const char* what;
    RECT rect;
};

inline const FillCase fillCases[] = {
    {"inside", {1, 1, 4, 3}},
    {"over the top-left corner", {-3, -2, 2, 2}},
    {"beyond the right and bottom", {5, 4, 20, 30}},
    {"the whole surface and more", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
    {"empty", {3, 3, 3, 5}},
    {"outside", {8, 0, 10, 6}},
};

// The surface's pixels after the fill of a DestPattern surface with a brush of the given pixel.
inline std::vector<uint32_t> ExpectedFill(const FillCase& c, uint32_t brushPixel) {
    std::vector<uint32_t> expected;
    for (int y = 0; y < DEST_HEIGHT; y++)
        for (int x = 0; x < DEST_WIDTH; x++) {
            bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
            expected.push_back(inside ? brushPixel : DestPattern(x, y));
        }
    return expected;
}
