// gdi32 on both implementations, in Win32 calls only: blits of each raster operation clipped on
// both surfaces and within one bitmap, fills, selection and deletion rules, the formats of
// compatible bitmaps, clip boxes, monochrome bitmaps, stock objects and brush descriptions, bad
// handles, BeginPaint and EndPaint, and LoadBitmapA on the real bitmap resources. Every test ends
// with as many live GDI objects as it began with.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tests/win32/support/gdi_canvas.h"

namespace {
TEST_F(GdiTest, BitBltAppliesEachRasterOperationClippedToBothSurfaces) {
    Canvas source = MakeCanvas(PatternBitmap(SOURCE_WIDTH, SOURCE_HEIGHT, SourcePattern));
    for (DWORD rop : {(DWORD)SRCCOPY, (DWORD)SRCAND, (DWORD)SRCPAINT}) {
        for (const BlitCase& c : blitCases) {
            SCOPED_TRACE(testing::Message() << c.what << ", rop " << std::hex << rop);
            Canvas dest = MakeCanvas(PatternBitmap(DEST_WIDTH, DEST_HEIGHT, DestPattern));
            EXPECT_TRUE(BitBlt(dest.dc, c.x, c.y, c.width, c.height, source.dc, c.sourceX, c.sourceY, rop));
            EXPECT_EQ(BitmapPixels(dest.bitmap), ExpectedBlit(c, rop));
            Release(dest);
        }
    }
    Release(source);
}

TEST_F(GdiTest, BitBltWithinOneBitmapReadsEverySourcePixelBeforeOverwritingIt) {
    const int shifts[][2] = {{2, 1}, {-2, -1}, {3, 0}, {-3, 0}, {0, 2}, {0, -2}, {1, -1}};
    for (const auto& shift : shifts) {
        SCOPED_TRACE(testing::Message() << "shift " << shift[0] << "," << shift[1]);
        Canvas canvas = MakeCanvas(PatternBitmap(DEST_WIDTH, DEST_HEIGHT, DestPattern));
        EXPECT_TRUE(BitBlt(canvas.dc, shift[0], shift[1], DEST_WIDTH, DEST_HEIGHT, canvas.dc, 0, 0, SRCCOPY));
        std::vector<uint32_t> pixels = BitmapPixels(canvas.bitmap);
        for (int y = 0; y < DEST_HEIGHT; y++) {
            for (int x = 0; x < DEST_WIDTH; x++) {
                int sx = x - shift[0], sy = y - shift[1];
                bool moved = sx >= 0 && sx < DEST_WIDTH && sy >= 0 && sy < DEST_HEIGHT;
                EXPECT_EQ(pixels[(size_t)y * DEST_WIDTH + x], moved ? DestPattern(sx, sy) : DestPattern(x, y))
                    << x << "," << y;
            }
        }
        Release(canvas);
    }
}

TEST_F(GdiTest, FillRectFillsTheRectangleClippedToTheSurface) {
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    for (const FillCase& c : fillCases) {
        SCOPED_TRACE(c.what);
        Canvas canvas = MakeCanvas(PatternBitmap(DEST_WIDTH, DEST_HEIGHT, DestPattern));
        EXPECT_NE(FillRect(canvas.dc, &c.rect, brush), 0);
        EXPECT_EQ(BitmapPixels(canvas.bitmap), ExpectedFill(c, 0x123456));
        // The hollow brush paints nothing.
        EXPECT_NE(FillRect(canvas.dc, &c.rect, (HBRUSH)GetStockObject(NULL_BRUSH)), 0);
        EXPECT_EQ(BitmapPixels(canvas.bitmap), ExpectedFill(c, 0x123456));
        Release(canvas);
    }
    EXPECT_TRUE(DeleteObject(brush));
}

// "An application cannot select a single bitmap into more than one DC at a time", and bitmaps
// go into memory contexts only. A new memory context holds a 1 x 1 monochrome bitmap and the
// white brush.
TEST_F(GdiTest, SelectionKeepsEachBitmapInOneContext) {
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = PatternBitmap(3, 3, DestPattern);

    HGDIOBJ firstInitial = SelectObject(first, bitmap);
    ASSERT_NE(firstInitial, nullptr);
    BITMAP description{};
    ASSERT_EQ(GetObjectA(firstInitial, sizeof description, &description), (int)sizeof description);
    EXPECT_EQ(description.bmWidth, 1);
    EXPECT_EQ(description.bmHeight, 1);
    EXPECT_EQ(description.bmBitsPixel, 1);
    EXPECT_EQ(SelectObject(first, bitmap), bitmap);  // already held: itself

    // Held by the first context, the second cannot take it; once the first lets it go, it can.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    HGDIOBJ secondInitial = SelectObject(second, firstInitial);
    EXPECT_EQ(secondInitial, firstInitial) << "the stock bitmap goes into any number of contexts";
    EXPECT_EQ(SelectObject(first, firstInitial), bitmap);
    EXPECT_EQ(SelectObject(second, bitmap), secondInitial);
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_EQ(SelectObject(first, bitmap), firstInitial) << "a deleted context lets its bitmap go";
    EXPECT_EQ(SelectObject(first, firstInitial), bitmap);

    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(SelectObject(first, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(first, GetStockObject(WHITE_BRUSH)), brush);

    // The contexts of a window and of the screen hold no bitmap.
    HWND window = CreateTestWindow(4, 4);
    ASSERT_NE(window, nullptr);
    HDC windowDC = GetDC(window);
    HDC screenDC = GetDC(nullptr);
    EXPECT_EQ(SelectObject(windowDC, bitmap), nullptr);
    EXPECT_EQ(SelectObject(screenDC, bitmap), nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, screenDC), 1);
    EXPECT_EQ(ReleaseDC(window, windowDC), 1);
    DestroyTestWindow(window);

    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap)) << "a deleted bitmap is no bitmap";
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_FALSE(DeleteDC(first));
}

// DeleteObject: "If the specified handle is not valid or is currently selected into a DC, the
// return value is zero." Deleting the context lets its objects go.
TEST_F(GdiTest, DeleteObjectRefusesWhatAContextHolds) {
    if (OnWine()) GTEST_SKIP() << "Wine 8 answers success and deletes the object once it is selected out";
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = PatternBitmap(3, 3, DestPattern);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    SelectObject(dc, bitmap);
    HGDIOBJ initialBrush = SelectObject(dc, brush);
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(brush));
    BITMAP description{};
    EXPECT_EQ(GetObjectA(bitmap, sizeof description, &description), (int)sizeof description) << "still alive";
    EXPECT_EQ(SelectObject(dc, initialBrush), brush);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(bitmap)) << "the deleted context holds it no more";
}

struct FormatCase {
    const char* what;
    HDC dc;
    int bitsPerPixel;
};

// A bitmap compatible with a window or the screen has the screen's format; with a memory
// context, the format of the bitmap that it holds (monochrome in a new one). Rows are padded to
// 16-bit words; a zero side gives a 1 x 1 monochrome bitmap.
TEST_F(GdiTest, CompatibleBitmapsTakeTheFormatOfTheirContext) {
    HWND window = CreateTestWindow(4, 4);
    ASSERT_NE(window, nullptr);
    HDC windowDC = GetDC(window);
    HDC screenDC = GetDC(nullptr);
    HDC freshDC = CreateCompatibleDC(windowDC);
    Canvas colour = MakeCanvas(PatternBitmap(2, 2, DestPattern));
    HDC monoDC = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(freshDC, 2, 2);
    HGDIOBJ monoInitial = SelectObject(monoDC, mono);
    const FormatCase cases[] = {
        {"window", windowDC, 32},
        {"screen", screenDC, 32},
        {"new memory context", freshDC, 1},
        {"memory context holding a colour bitmap", colour.dc, 32},
        {"memory context holding a monochrome bitmap", monoDC, 1},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int width : {1, 16, 17, 33}) {
            HBITMAP bitmap = CreateCompatibleBitmap(c.dc, width, 3);
            ASSERT_NE(bitmap, nullptr);
            BITMAP description{};
            EXPECT_EQ(GetObjectA(bitmap, sizeof description, &description), (int)sizeof description);
            EXPECT_EQ(description.bmType, 0);
            EXPECT_EQ(description.bmWidth, width);
            EXPECT_EQ(description.bmHeight, 3);
            EXPECT_EQ(description.bmPlanes, 1);
            EXPECT_EQ(description.bmBitsPixel, c.bitsPerPixel);
            EXPECT_EQ(description.bmWidthBytes, c.bitsPerPixel == 32 ? width * 4 : (width + 15) / 16 * 2);
            EXPECT_EQ(BitmapPixels(bitmap), std::vector<uint32_t>((size_t)width * 3, 0));  // black
            EXPECT_TRUE(DeleteObject(bitmap));
        }
        for (auto size : {std::pair{0, 5}, std::pair{5, 0}}) {
            HBITMAP bitmap = CreateCompatibleBitmap(c.dc, size.first, size.second);
            BITMAP description{};
            EXPECT_EQ(GetObjectA(bitmap, sizeof description, &description), (int)sizeof description);
            EXPECT_EQ(description.bmWidth, 1);
            EXPECT_EQ(description.bmHeight, 1);
            EXPECT_EQ(description.bmBitsPixel, 1);
            EXPECT_TRUE(DeleteObject(bitmap));
        }
        EXPECT_EQ(CreateCompatibleBitmap(c.dc, INT_MAX, INT_MAX), nullptr) << "no memory for it";
    }
    BITMAP description{};
    EXPECT_EQ(GetObjectA(colour.bitmap, 0, nullptr), (int)sizeof(BITMAP));
    EXPECT_EQ(GetObjectA(colour.bitmap, sizeof description - 1, &description), 0);
    SelectObject(monoDC, monoInitial);
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_TRUE(DeleteDC(monoDC));
    Release(colour);
    EXPECT_TRUE(DeleteDC(freshDC));
    EXPECT_EQ(ReleaseDC(nullptr, screenDC), 1);
    EXPECT_EQ(ReleaseDC(window, windowDC), 1);
    DestroyTestWindow(window);
}

// The clip box of the screen's context is the whole screen (the saver sizes its full-screen
// window by it); of a memory context, the bitmap that it holds.
TEST_F(GdiTest, GetClipBoxReportsTheSurfaceOfTheScreenAndOfMemoryContexts) {
    HDC screenDC = GetDC(nullptr);
    HDC memoryDC = CreateCompatibleDC(nullptr);
    Canvas canvas = MakeCanvas(PatternBitmap(7, 3, DestPattern));
    const RECT screen = ScreenRect();
    struct {
        HDC dc;
        RECT rect;
    } const cases[] = {{screenDC, screen}, {memoryDC, {0, 0, 1, 1}}, {canvas.dc, {0, 0, 7, 3}}};
    for (const auto& c : cases) {
        RECT rect = {-1, -1, -1, -1};
        EXPECT_EQ(GetClipBox(c.dc, &rect), SIMPLEREGION);
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
    }
    EXPECT_GT(screen.right, 0);
    EXPECT_GT(screen.bottom, 0);
    Release(canvas);
    EXPECT_TRUE(DeleteDC(memoryDC));
    EXPECT_EQ(ReleaseDC(nullptr, screenDC), 1);
}

TEST_F(GdiTest, MonochromeBitmapsHoldBlackAndWhite) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(dc, 4, 1);
    HGDIOBJ initial = SelectObject(dc, mono);
    std::vector<uint32_t> colours = {0xFFFFFF, 0x000000, 0xFFFFFE, 0x808080};
    Canvas colour = MakeCanvas(GdiCreateBitmap32(4, 1, colours));
    // Colour to monochrome: only the background colour, white, stays white.
    EXPECT_TRUE(BitBlt(dc, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(BitmapPixels(mono), (std::vector<uint32_t>{0xFFFFFF, 0, 0, 0}));
    // Monochrome to colour: black stays black and white stays white.
    EXPECT_TRUE(BitBlt(colour.dc, 0, 0, 4, 1, dc, 0, 0, SRCCOPY));
    EXPECT_EQ(BitmapPixels(colour.bitmap), (std::vector<uint32_t>{0xFFFFFF, 0, 0, 0}));
    // Fills with black and white are exact.
    RECT all = {0, 0, 4, 1};
    EXPECT_NE(FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH)), 0);
    EXPECT_EQ(BitmapPixels(mono), std::vector<uint32_t>(4, 0xFFFFFF));
    EXPECT_NE(FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH)), 0);
    EXPECT_EQ(BitmapPixels(mono), std::vector<uint32_t>(4, 0));
    Release(colour);
    SelectObject(dc, initial);
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_TRUE(DeleteDC(dc));
}

// The desktop platform dithers a solid brush of a colour that the surface cannot show (only
// the embedded platform's documentation says that it has no dithered brushes).
TEST_F(GdiTest, MixedColourFillsOnMonochromeBitmapsAreDithered) {
    if (OnTheLayer()) {
        GTEST_SKIP() << "the layer fills a monochrome bitmap with the nearer of black and white; "
                        "Plivox never fills one";
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(dc, 8, 8);
    HGDIOBJ initial = SelectObject(dc, mono);
    RECT all = {0, 0, 8, 8};
    int previousWhite = 64;
    for (int brush : {LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH}) {
        EXPECT_NE(FillRect(dc, &all, (HBRUSH)GetStockObject(brush)), 0);
        std::vector<uint32_t> pixels = BitmapPixels(mono);
        int white = 0;
        for (uint32_t pixel : pixels) white += pixel == 0xFFFFFF;
        EXPECT_GT(white, 0) << brush;
        EXPECT_LT(white, previousWhite) << brush << ": a darker grey has fewer white pixels";
        previousWhite = white;
    }
    SelectObject(dc, initial);
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiTest, StockObjectsAreSharedAndSurviveDeleteObjectAndBrushesDescribeThemselves) {
    std::vector<HGDIOBJ> stock;
    for (int object = WHITE_BRUSH; object <= NULL_BRUSH; object++) {
        HGDIOBJ handle = GetStockObject(object);
        ASSERT_NE(handle, nullptr) << object;
        EXPECT_EQ(GetStockObject(object), handle);
        EXPECT_TRUE(DeleteObject(handle));
        stock.push_back(handle);
    }
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(9), nullptr) << "between NULL_PEN and OEM_FIXED_FONT";
    EXPECT_EQ(GetStockObject(1000), nullptr);
    const uint32_t expected[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    Canvas canvas = MakeCanvas(PatternBitmap(2, 1, DestPattern));
    RECT all = {0, 0, 2, 1};
    for (int object = WHITE_BRUSH; object <= BLACK_BRUSH; object++) {
        EXPECT_NE(FillRect(canvas.dc, &all, (HBRUSH)stock[object]), 0);
        EXPECT_EQ(BitmapPixels(canvas.bitmap), std::vector<uint32_t>(2, expected[object])) << object;
    }
    Release(canvas);

    // Brushes describe themselves as LOGBRUSH records.
    HBRUSH solid = CreateSolidBrush(RGB(1, 2, 3));
    const struct {
        HGDIOBJ brush;
        UINT style;
        COLORREF color;
    } brushes[] = {{stock[GRAY_BRUSH], BS_SOLID, RGB(128, 128, 128)}, {stock[NULL_BRUSH], BS_NULL, 0},
                   {solid, BS_SOLID, RGB(1, 2, 3)}};
    for (const auto& c : brushes) {
        LOGBRUSH description{};
        EXPECT_EQ(GetObjectA(c.brush, 0, nullptr), (int)sizeof description);
        EXPECT_EQ(GetObjectA(c.brush, sizeof description - 1, &description), (int)sizeof description - 1)
            << "a short buffer takes what fits";
        ASSERT_EQ(GetObjectA(c.brush, sizeof description, &description), (int)sizeof description);
        EXPECT_EQ(description.lbStyle, c.style);
        EXPECT_EQ(description.lbColor, c.color);
    }
    EXPECT_TRUE(DeleteObject(solid));
}

TEST_F(GdiTest, BadHandlesGetTheFailureResults) {
    HDC deadDC = CreateCompatibleDC(nullptr);
    DeleteDC(deadDC);
    HBITMAP deadBitmap = PatternBitmap(1, 1, DestPattern);
    DeleteObject(deadBitmap);
    HBRUSH deadBrush = CreateSolidBrush(0);
    DeleteObject(deadBrush);
    HBRUSH liveBrush = CreateSolidBrush(0);
    Canvas canvas = MakeCanvas(PatternBitmap(2, 2, DestPattern));
    const void* const bad[] = {
        nullptr, (void*)(uintptr_t)0x1234, (void*)(uintptr_t)0xFFFFFFFF, (void*)(uintptr_t)0x02000000,
        deadDC, deadBitmap, deadBrush, (void*)(((uintptr_t)canvas.dc) | ((uintptr_t)1 << (sizeof(void*) * 8 - 1))),
    };
    RECT rect = {0, 0, 1, 1};
    for (const void* handle : bad) {
        SCOPED_TRACE(testing::Message() << "handle " << handle);
        HDC dc = (HDC)handle;
        if (handle) {
            EXPECT_EQ(CreateCompatibleDC(dc), nullptr);
        }
        EXPECT_EQ(CreateCompatibleBitmap(dc, 2, 2), nullptr);
        EXPECT_EQ(SelectObject(dc, liveBrush), nullptr);
        EXPECT_EQ(SelectObject(canvas.dc, (HGDIOBJ)handle), nullptr);
        EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, canvas.dc, 0, 0, SRCCOPY));
        EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
        EXPECT_FALSE(DeleteDC(dc));
        EXPECT_EQ(GetClipBox(dc, &rect), ERROR);
        EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
        if (handle) {
            EXPECT_FALSE(DeleteObject((HGDIOBJ)handle));
        }
        BITMAP description{};
        EXPECT_EQ(GetObjectA((HGDIOBJ)handle, sizeof description, &description), 0);
    }
    // Objects of the wrong kind.
    EXPECT_EQ(CreateCompatibleBitmap((HDC)liveBrush, 2, 2), nullptr);
    EXPECT_FALSE(DeleteDC((HDC)liveBrush));
    EXPECT_EQ(BitmapPixels(canvas.bitmap), (std::vector<uint32_t>{DestPattern(0, 0), DestPattern(1, 0),
                                                                    DestPattern(0, 1), DestPattern(1, 1)}));
    Release(canvas);
    EXPECT_TRUE(DeleteObject(liveBrush));
}

// FillRect: "If the function fails, the return value is zero"; DeleteObject takes "a logical pen,
// brush, font, bitmap, region, or palette" and returns zero for a handle that is not valid.
TEST_F(GdiTest, FillRectFailsOnBadHandlesAndDeleteObjectRefusesAContext) {
    if (OnWine()) {
        GTEST_SKIP() << "Wine 8 reports success for a fill on a bad context or with a bad brush, and "
                        "DeleteObject deletes a device context";
    }
    HBRUSH liveBrush = CreateSolidBrush(0);
    Canvas canvas = MakeCanvas(PatternBitmap(2, 2, DestPattern));
    HDC deadDC = CreateCompatibleDC(nullptr);
    DeleteDC(deadDC);
    RECT rect = {0, 0, 1, 1};
    for (const void* handle : {(void*)nullptr, (void*)(uintptr_t)0x1234, (void*)deadDC}) {
        SCOPED_TRACE(testing::Message() << "handle " << handle);
        EXPECT_EQ(FillRect((HDC)handle, &rect, liveBrush), 0);
        EXPECT_EQ(FillRect(canvas.dc, &rect, (HBRUSH)handle), 0);
    }
    EXPECT_EQ(FillRect(canvas.dc, nullptr, liveBrush), 0);
    EXPECT_FALSE(DeleteObject(canvas.dc));
    EXPECT_EQ(BitmapPixels(canvas.bitmap), (std::vector<uint32_t>{DestPattern(0, 0), DestPattern(1, 0),
                                                                    DestPattern(0, 1), DestPattern(1, 1)}));
    Release(canvas);
    EXPECT_TRUE(DeleteObject(liveBrush));
}

TEST_F(GdiTest, BeginPaintGivesAContextOnTheClientAndEndPaintReleasesIt) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "GdiTestPaint";
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "GdiTestPaint", "paint", WS_POPUP | WS_VISIBLE, 0, 0, 30, 20, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(paint.hdc, dc);
    EXPECT_EQ(paint.rcPaint.right, 30);
    EXPECT_EQ(paint.rcPaint.bottom, 20);
    if (CountsLiveGdiObjects()) {
        EXPECT_EQ(GdiLiveObjectCount(), liveAtStart + 1);
    }
    EXPECT_TRUE(EndPaint(window, &paint));
    EXPECT_EQ(GdiLiveObjectCount(), liveAtStart);
    EXPECT_EQ(BeginPaint((HWND)(uintptr_t)0x7FFF0001, &paint), nullptr);
    EXPECT_EQ(BeginPaint(window, nullptr), nullptr);
    DestroyWindow(window);
}

TEST_F(GdiTest, LoadBitmapAConvertsTheBitmapResourcesOfTheModule) {
    HMODULE module = GetModuleHandleA(nullptr);
    HBITMAP mask = LoadBitmapA(module, "mask");
    ASSERT_NE(mask, nullptr);
    std::vector<uint32_t> maskPixels = BitmapPixels(mask);
    for (const char* name : {"ballblu", "ballgrn", "ballmag", "BALLORA"}) {
        SCOPED_TRACE(name);
        HBITMAP ball = LoadBitmapA(module, name);
        ASSERT_NE(ball, nullptr);
        BITMAP description{};
        ASSERT_EQ(GetObjectA(ball, sizeof description, &description), (int)sizeof description);
        EXPECT_EQ(description.bmWidth, 38);
        EXPECT_EQ(description.bmHeight, 39);
        EXPECT_EQ(description.bmBitsPixel, 32);
        std::vector<uint32_t> pixels = BitmapPixels(ball);
        int disc = 0;
        for (size_t i = 0; i < pixels.size(); i++) {
            EXPECT_EQ(pixels[i] != 0, maskPixels[i] == 0) << i;
            EXPECT_TRUE(maskPixels[i] == 0 || maskPixels[i] == 0xFFFFFE) << i;
            disc += pixels[i] != 0;
        }
        EXPECT_EQ(disc, 812);
        EXPECT_TRUE(DeleteObject(ball));
    }
    EXPECT_TRUE(DeleteObject(mask));
    EXPECT_EQ(LoadBitmapA(nullptr, "mask"), nullptr);
    EXPECT_EQ(LoadBitmapA(module, "nosuchbitmap"), nullptr);
    EXPECT_EQ(LoadBitmapA(module, MAKEINTRESOURCEA(999)), nullptr);
    EXPECT_EQ(LoadBitmapA(module, "ballsound"), nullptr);  // not a bitmap
    EXPECT_EQ(LoadBitmapA((HMODULE)(uintptr_t)0x12340000, "mask"), nullptr);
}
}  // namespace
