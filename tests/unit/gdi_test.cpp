// gdi32 and user32's drawing calls where the headless bench shows what happened: blits and fills
// into windows and what they present, new bitmaps over reused memory, the clip boxes of window
// contexts, window and screen contexts, a full object table and the DIB reader.
// The tests that speak only Win32 are in tests/win32/gdi32_win32_test.cpp. Every test ends with
// as many live GDI objects as it began with.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi32/dib.h"
#include "platform/gdi32/gdi32_internal.h"
#include "testing/headless.h"
#include "tests/win32/support/gdi_canvas.h"

namespace {
std::vector<uint32_t> ShownPixels(HWND window) {
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(HeadlessShownPixels(window, &pixels, nullptr, nullptr));
    return pixels;
}

TEST_F(GdiTest, BitBltIntoAWindowWritesItsPixelsAndPresentsWhatItWrote) {
    HWND window = HeadlessAddForeignWindow("Test", "target", RECT{0, 0, DEST_WIDTH, DEST_HEIGHT});
    HDC windowDC = GetDC(window);
    ASSERT_NE(windowDC, nullptr);
    Canvas background = MakeCanvas(PatternBitmap(DEST_WIDTH, DEST_HEIGHT, DestPattern));
    Canvas source = MakeCanvas(PatternBitmap(SOURCE_WIDTH, SOURCE_HEIGHT, SourcePattern));
    for (const BlitCase& c : blitCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(BitBlt(windowDC, 0, 0, DEST_WIDTH, DEST_HEIGHT, background.dc, 0, 0, SRCCOPY));
        int presents = HeadlessPresentCount(window);
        EXPECT_TRUE(BitBlt(windowDC, c.x, c.y, c.width, c.height, source.dc, c.sourceX, c.sourceY, SRCPAINT));
        std::vector<uint32_t> expected = ExpectedBlit(c, SRCPAINT);
        EXPECT_EQ(ShownPixels(window), expected);
        bool wrote = expected != ExpectedBlit(BlitCase{"", 0, 0, 0, 0, 0, 0}, SRCPAINT);
        EXPECT_EQ(HeadlessPresentCount(window), presents + (wrote ? 1 : 0));
    }
    Release(source);
    Release(background);
    EXPECT_EQ(ReleaseDC(window, windowDC), 1);
}

// The fills of a window show what was filled.
TEST_F(GdiTest, FillRectIntoAWindowPresentsTheFilledRectangle) {
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    HWND window = HeadlessAddForeignWindow("Test", "target", RECT{0, 0, DEST_WIDTH, DEST_HEIGHT});
    HDC windowDC = GetDC(window);
    for (const FillCase& c : fillCases) {
        SCOPED_TRACE(c.what);
        Canvas canvas = MakeCanvas(PatternBitmap(DEST_WIDTH, DEST_HEIGHT, DestPattern));
        BitBlt(windowDC, 0, 0, DEST_WIDTH, DEST_HEIGHT, canvas.dc, 0, 0, SRCCOPY);
        EXPECT_NE(FillRect(windowDC, &c.rect, brush), 0);
        EXPECT_EQ(ShownPixels(window), ExpectedFill(c, 0x123456));
        Release(canvas);
    }
    EXPECT_EQ(ReleaseDC(window, windowDC), 1);
    EXPECT_TRUE(DeleteObject(brush));
}

// A bitmap of the size and format of the one deleted just before it takes over that one's
// pixels; the platform leaves a new bitmap's contents undefined, so no test relies on them. One
// of another size is black, whatever memory it reuses.
TEST_F(GdiTest, NewBitmapsOfAnotherSizeAreBlackWhateverMemoryTheyReuse) {
    const uint32_t fill = 0x123456;
    const struct {
        const char* what;
        RECT fill;  // in a 6x5 bitmap; then a blit of 2x2 pixels from it to a white bitmap's (0, 0)
    } cases[] = {
        {"whole rows in the middle", {0, 2, 6, 4}},
        {"whole rows from the top", {-1, -1, 7, 1}},
        {"whole rows at the bottom", {0, 4, 6, 9}},
        {"part of the rows", {1, 1, 3, 3}},
        {"nothing", {0, 0, 0, 0}},
    };
    HWND window = HeadlessAddForeignWindow("Test", "target", RECT{0, 0, 6, 5});
    HDC windowDC = GetDC(window);
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A larger white bitmap goes first, so the new one may take its memory.
        HBITMAP before = CreateCompatibleBitmap(windowDC, 7, 5);
        Canvas used = MakeCanvas(before);
        RECT all = {0, 0, 7, 5};
        FillRect(used.dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        Release(used);

        Canvas fresh = MakeCanvas(CreateCompatibleBitmap(windowDC, 6, 5));
        EXPECT_NE(FillRect(fresh.dc, &c.fill, brush), 0);
        RECT second = {0, 3, 6, 4};  // one more row, below or inside the first fill
        EXPECT_NE(FillRect(fresh.dc, &second, brush), 0);
        std::vector<uint32_t> expected;
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 6; x++) {
                bool filled = (x >= c.fill.left && x < c.fill.right && y >= c.fill.top && y < c.fill.bottom) ||
                              y == 3;
                expected.push_back(filled ? fill : 0);
            }
        Canvas target = MakeCanvas(CreateCompatibleBitmap(windowDC, 2, 2));
        FillRect(target.dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        EXPECT_TRUE(BitBlt(target.dc, 0, 0, 2, 2, fresh.dc, 0, 0, SRCCOPY));
        EXPECT_EQ(BitmapPixels(target.bitmap), (std::vector<uint32_t>{expected[0], expected[1], expected[6], expected[7]}));
        EXPECT_EQ(BitmapPixels(fresh.bitmap), expected);
        Release(target);
        Release(fresh);
    }
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(ReleaseDC(window, windowDC), 1);
}

// A window's context clips to its client area, an empty window's to nothing; the screen's
// follows the screen's size.
TEST_F(GdiTest, GetClipBoxReportsTheClientAreaOfAWindowContext) {
    HeadlessSetScreenSize(1024, 768);
    HWND window = HeadlessAddForeignWindow("Test", "target", RECT{10, 20, 110, 70});
    HWND empty = HeadlessAddForeignWindow("Test", "empty", RECT{0, 0, 0, 0});
    HDC windowDC = GetDC(window);
    HDC emptyDC = GetDC(empty);
    HDC screenDC = GetDC(nullptr);
    struct {
        HDC dc;
        int result;
        RECT rect;
    } const cases[] = {{windowDC, SIMPLEREGION, {0, 0, 100, 50}},
                       {emptyDC, NULLREGION, {0, 0, 0, 0}},
                       {screenDC, SIMPLEREGION, {0, 0, 1024, 768}}};
    for (const auto& c : cases) {
        RECT rect = {-1, -1, -1, -1};
        EXPECT_EQ(GetClipBox(c.dc, &rect), c.result);
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
    }
    EXPECT_EQ(ReleaseDC(nullptr, screenDC), 1);
    EXPECT_EQ(ReleaseDC(empty, emptyDC), 1);
    EXPECT_EQ(ReleaseDC(window, windowDC), 1);
}

TEST_F(GdiTest, WindowContextsComeFromGetDCAndGoBackThroughReleaseDC) {
    HWND window = HeadlessAddForeignWindow("Test", "target", RECT{0, 0, 4, 4});
    HWND other = HeadlessAddForeignWindow("Test", "other", RECT{0, 0, 4, 4});
    EXPECT_EQ(GetDC((HWND)(uintptr_t)0x7FFF0001), nullptr);
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GdiLiveObjectCount(), liveAtStart + 1);
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(ReleaseDC(other, dc), 0);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(ReleaseDC(window, dc), 0);

    // Drawing into the context of a window that has gone fails without touching anything.
    dc = GetDC(window);
    HeadlessScheduleWindowDestroy(HeadlessNowMs(), window);
    HeadlessAdvanceClock(HeadlessNowMs() + 1);
    RECT all = {0, 0, 4, 4};
    EXPECT_EQ(FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH)), 0);
    Canvas canvas = MakeCanvas(PatternBitmap(2, 2, DestPattern));
    EXPECT_FALSE(BitBlt(dc, 0, 0, 2, 2, canvas.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 2, 2, dc, 0, 0, SRCCOPY));
    Release(canvas);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
}

// Arguments that the platform leaves undocumented get the layer's own answers: an inverted
// rectangle fills nothing, a bitmap of a negative side is none, and a clip box needs its record.
// Wine 8 fills an inverted rectangle between its edges, makes bitmaps of negative sides, and
// crashes in GetClipBox without a record.
TEST_F(GdiTest, ArgumentsThatThePlatformLeavesOpenGetTheLayersAnswers) {
    Canvas canvas = MakeCanvas(PatternBitmap(DEST_WIDTH, DEST_HEIGHT, DestPattern));
    const RECT inverted = {4, 4, 1, 1};
    EXPECT_NE(FillRect(canvas.dc, &inverted, (HBRUSH)GetStockObject(BLACK_BRUSH)), 0);
    EXPECT_EQ(BitmapPixels(canvas.bitmap), ExpectedBlit(BlitCase{"", 0, 0, 0, 0, 0, 0}, SRCCOPY));
    EXPECT_EQ(CreateCompatibleBitmap(canvas.dc, -1, 5), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(canvas.dc, 5, -1), nullptr);
    EXPECT_EQ(GetClipBox(canvas.dc, nullptr), ERROR);
    Release(canvas);
}

// The layer provides the raster operations that Plivox uses; any other fails without drawing.
TEST_F(GdiTest, RasterOperationsThatAreNotProvidedFail) {
    Canvas canvas = MakeCanvas(PatternBitmap(2, 2, DestPattern));
    EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 1, 1, canvas.dc, 0, 0, 0x00550009));  // DSTINVERT
    EXPECT_EQ(BitmapPixels(canvas.bitmap), (std::vector<uint32_t>{DestPattern(0, 0), DestPattern(1, 0),
                                                                    DestPattern(0, 1), DestPattern(1, 1)}));
    Release(canvas);
}

TEST_F(GdiTest, AFullObjectTableRefusesNewObjectsUntilSomeAreDeleted) {
    std::vector<HBRUSH> brushes;
    for (int i = 0; i < 100000; i++) {
        HBRUSH brush = CreateSolidBrush(RGB(i, 0, 0));
        if (!brush) break;
        brushes.push_back(brush);
    }
    ASSERT_LT(brushes.size(), 100000u);
    EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
    EXPECT_EQ(GetDC(nullptr), nullptr);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    EXPECT_TRUE(DeleteObject(brushes.back()));
    brushes.pop_back();
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_NE(dc, nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 2, 2), nullptr);
    EXPECT_TRUE(DeleteDC(dc));
    for (HBRUSH brush : brushes) EXPECT_TRUE(DeleteObject(brush));
}

// A packed DIB: the 40-byte header, then the given colour table and rows as stored.
std::vector<uint8_t> Dib(int32_t width, int32_t height, uint16_t bitsPerPixel, uint32_t colorsUsed,
                         const std::vector<uint8_t>& tableAndRows, uint32_t headerSize = 40) {
    std::vector<uint8_t> bytes(headerSize, 0);
    auto put32 = [&](size_t at, uint32_t value) { memcpy(&bytes[at], &value, 4); };
    put32(0, headerSize);
    put32(4, (uint32_t)width);
    put32(8, (uint32_t)height);
    bytes[12] = 1;  // planes
    bytes[14] = (uint8_t)bitsPerPixel;
    put32(32, colorsUsed);
    bytes.insert(bytes.end(), tableAndRows.begin(), tableAndRows.end());
    return bytes;
}

struct DibCase {
    const char* what;
    std::vector<uint8_t> bytes;
    int width, height;
    std::vector<uint32_t> pixels;  // top-down
};

TEST(DibTest, ConvertsEachSupportedFormatIntoTopDownPixels) {
    const DibCase cases[] = {
        {"1 bit, bottom-up, first pixel in the high bit",
         Dib(10, 2, 1, 0, {0x00, 0x00, 0xFF, 0, /**/ 0xFF, 0xFF, 0xFF, 0, /**/ 0xA0, 0x40, 0, 0, /**/ 0x01, 0xC0, 0, 0}),
         10, 2,
         {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
          0xFFFFFF, 0xFF0000, 0xFFFFFF, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFFFFFF}},
        {"4 bit, top-down, high nibble first",
         Dib(3, -2, 4, 3, {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0, 0x70, 0x80, 0x90, 0, /**/ 0x01, 0x20, 0, 0,
                           /**/ 0x21, 0x50, 0, 0}),
         3, 2, {0x302010, 0x605040, 0x908070, 0x908070, 0x605040, 0x000000}},
        {"8 bit, bottom-up, index past the table is black",
         Dib(2, 3, 8, 2, {1, 2, 3, 0, 4, 5, 6, 0, /**/ 0, 1, 0, 0, /**/ 1, 0, 0, 0, /**/ 7, 1, 0, 0}), 2, 3,
         {0x000000, 0x060504, 0x060504, 0x030201, 0x030201, 0x060504}},
        {"24 bit, bottom-up, rows padded to 4 bytes",
         Dib(3, 2, 24, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, /**/ 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}), 3,
         2, {0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}},
        {"24 bit with an optional colour table",
         Dib(1, 1, 24, 2, {9, 9, 9, 0, 8, 8, 8, 0, /**/ 0x33, 0x22, 0x11, 0}), 1, 1, {0x112233}},
        {"32 bit, top-down, high byte ignored",
         Dib(2, -2, 32, 0, {1, 2, 3, 0xFF, 4, 5, 6, 0x80, /**/ 7, 8, 9, 0, 10, 11, 12, 1}), 2, 2,
         {0x030201, 0x060504, 0x090807, 0x0C0B0A}},
        {"8 bit after a larger header",
         Dib(1, 1, 8, 1, {0x56, 0x34, 0x12, 0, /**/ 0, 0, 0, 0}, 108), 1, 1, {0x123456}},
    };
    for (const DibCase& c : cases) {
        SCOPED_TRACE(c.what);
        DibImage image{};
        ASSERT_TRUE(DibToPixels(c.bytes.data(), c.bytes.size(), &image));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.pixels, c.pixels);
    }
}

TEST(DibTest, RejectsMalformedAndTruncatedInput) {
    // A valid 8-bit 3x2 image with a 2-entry table; each case breaks one thing.
    const std::vector<uint8_t> valid = Dib(3, 2, 8, 2, {1, 2, 3, 0, 4, 5, 6, 0, /**/ 0, 1, 0, 0, /**/ 1, 0, 1, 0});
    DibImage image{};
    ASSERT_TRUE(DibToPixels(valid.data(), valid.size(), &image));
    auto with32 = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = valid;
        memcpy(&bytes[at], &value, 4);
        return bytes;
    };
    auto with16 = [&](size_t at, uint16_t value) {
        std::vector<uint8_t> bytes = valid;
        memcpy(&bytes[at], &value, 2);
        return bytes;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"core header", with32(0, 12)},
        {"header larger than the data", with32(0, 1000)},
        {"header size at the end of the range", with32(0, 0xFFFFFFFF)},
        {"zero width", with32(4, 0)},
        {"negative width", with32(4, (uint32_t)-3)},
        {"zero height", with32(8, 0)},
        {"height at the end of the range", with32(8, 0x80000000)},
        {"outsize image", Dib(0x7FFFFFFF, 0x7FFFFFFF, 1, 0, std::vector<uint8_t>(64))},
        {"rows larger than the data", Dib(4000, 1000, 32, 0, std::vector<uint8_t>(64))},
        {"two planes", with16(12, 2)},
        {"16 bits per pixel", with16(14, 16)},
        {"0 bits per pixel", with16(14, 0)},
        {"run-length compression", with32(16, 1)},
        {"bit-field masks", with32(16, 3)},
        {"colour table larger than the format allows", with32(32, 257)},
        {"colour table past the end", with32(32, 200)},
        {"24-bit colour table at the end of the range", Dib(1, 1, 24, 0xFFFFFFFF, {1, 2, 3, 0})},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(DibToPixels(c.bytes.data(), c.bytes.size(), &image)) << c.what;
    }
    for (size_t size = 0; size < valid.size(); size++) {
        EXPECT_FALSE(DibToPixels(valid.data(), size, &image)) << "truncated to " << size;
    }
    EXPECT_FALSE(DibToPixels(nullptr, 100, &image));
}

}  // namespace
