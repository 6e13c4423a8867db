// gdi32's text on the layer: the sans face's metrics and extents through a device context, text
// drawn only inside its clip rectangle and the surface, in the context's colour, fonts as objects
// that a context holds, and rectangles and heights out of every range drawn without a write
// outside the pixels.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/gdi32/gdi32_internal.h"
#include "platform/win32.h"
#include "testing/headless.h"

namespace {
constexpr uint32_t WHITE = 0xFFFFFF;

// A memory context over a white 32-bit bitmap, with an 8-point font selected.
struct Canvas {
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previousBitmap;
    HFONT font;
    HGDIOBJ previousFont;
    Canvas(int w, int h, int fontHeight = -11) : width(w), height(h) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        previousBitmap = SelectObject(dc, bitmap);
        RECT whole = {0, 0, w, h};
        FillRect(dc, &whole, (HBRUSH)GetStockObject(WHITE_BRUSH));
        font = CreateFontA(fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Shell Dlg");
        previousFont = SelectObject(dc, font);
    }
    ~Canvas() {
        SelectObject(dc, previousFont);
        SelectObject(dc, previousBitmap);
        DeleteObject(font);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    uint32_t At(int x, int y) const {
        BackendSurface surface;
        GdiBitmapPixels(bitmap, &surface);
        return surface.pixels[(size_t)y * surface.stride + x];
    }
    int Dark(const RECT& area) const {
        int count = 0;
        for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, height); y++) {
            for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, width); x++) {
                count += At(x, y) != WHITE;
            }
        }
        return count;
    }
};

class TextTest : public ::testing::Test {
protected:
    void SetUp() override { HeadlessReset(); }
    void TearDown() override { EXPECT_EQ(GdiLiveObjectCount(), 0); }
};

TEST_F(TextTest, MetricsAndExtentsOfTheSansFace) {
    Canvas canvas(10, 10);
    TEXTMETRICA metrics;
    ASSERT_TRUE(GetTextMetricsA(canvas.dc, &metrics));
    SIZE sample;
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &sample));
    // The platform's 8-point dialog face at 96 dots per inch gives base units of 6 by 13; any sans
    // is near that.
    int average = (sample.cx / 26 + 1) / 2;
    EXPECT_GE(average, 4);
    EXPECT_LE(average, 9);
    EXPECT_GE(metrics.tmHeight, 10);
    EXPECT_LE(metrics.tmHeight, 18);
    EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
    EXPECT_EQ(sample.cy, metrics.tmHeight);
    Canvas larger(10, 10, -22);
    TEXTMETRICA largerMetrics;
    ASSERT_TRUE(GetTextMetricsA(larger.dc, &largerMetrics));
    EXPECT_GT(largerMetrics.tmHeight, metrics.tmHeight);
    SIZE ok, cancel, none;
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "OK", 2, &ok));
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "Cancel", 6, &cancel));
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "", 0, &none));
    EXPECT_GT(cancel.cx, ok.cx);
    EXPECT_EQ(none.cx, 0);
    // Bad arguments.
    EXPECT_FALSE(GetTextMetricsA(canvas.dc, nullptr));
    EXPECT_FALSE(GetTextMetricsA(nullptr, &metrics));
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.dc, nullptr, 3, &ok));
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.dc, "x", -1, &ok));
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.dc, "x", 1, nullptr));
}

TEST_F(TextTest, DrawsCentredInsideItsRectangleOnlyInTheTextColour) {
    Canvas canvas(200, 60);
    RECT button = {50, 10, 150, 40};
    SetTextColor(canvas.dc, RGB(255, 0, 0));
    EXPECT_GT(DrawTextA(canvas.dc, "Cancel", -1, &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
    EXPECT_GT(canvas.Dark(button), 20);
    EXPECT_EQ(canvas.Dark({0, 0, 200, 60}), canvas.Dark(button)) << "ink outside the rectangle";
    // Centred: about as much ink left of the middle as right of it, above as below.
    int left = canvas.Dark({50, 10, 100, 40}), right = canvas.Dark({100, 10, 150, 40});
    EXPECT_LT(std::abs(left - right), (left + right) / 2);
    int above = canvas.Dark({50, 10, 150, 25}), below = canvas.Dark({50, 25, 150, 40});
    EXPECT_LT(std::abs(above - below), (above + below) / 2);
    // Ink in red, blended over white: green and blue fall together, red stays full.
    bool fullInk = false;
    for (int y = 10; y < 40; y++) {
        for (int x = 50; x < 150; x++) {
            uint32_t pixel = canvas.At(x, y);
            EXPECT_EQ(pixel >> 16, 0xFFu);
            EXPECT_EQ((pixel >> 8) & 0xFF, pixel & 0xFF);
            fullInk |= pixel == 0xFF0000;
        }
    }
    EXPECT_TRUE(fullInk);
}

TEST_F(TextTest, LinesBreakAtLineFeedsAndCalcRectMeasuresThem) {
    Canvas canvas(200, 80);
    TEXTMETRICA metrics;
    ASSERT_TRUE(GetTextMetricsA(canvas.dc, &metrics));
    RECT measured = {10, 5, 10, 5};
    EXPECT_EQ(DrawTextA(canvas.dc, "No available timer!\r\nSecond", -1, &measured, DT_LEFT | DT_CALCRECT),
              2 * metrics.tmHeight);
    SIZE first;
    GetTextExtentPoint32A(canvas.dc, "No available timer!", 19, &first);
    EXPECT_EQ(measured.right, 10 + first.cx);
    EXPECT_EQ(measured.bottom, 5 + 2 * metrics.tmHeight);
    EXPECT_EQ(canvas.Dark({0, 0, 200, 80}), 0) << "DT_CALCRECT draws nothing";
    RECT box = measured;
    DrawTextA(canvas.dc, "No available timer!\r\nSecond", -1, &box, DT_LEFT);
    EXPECT_GT(canvas.Dark({10, 5, 200, 5 + metrics.tmHeight}), 20);
    EXPECT_GT(canvas.Dark({10, 5 + metrics.tmHeight, 200, 5 + 2 * metrics.tmHeight}), 20);
    EXPECT_EQ(canvas.Dark({0, 0, 200, 80}), canvas.Dark(measured));
}

TEST_F(TextTest, RectanglesAndHeightsOutOfRangeWriteNothingOutsideThePixels) {
    const RECT rects[] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {-1000, -1000, 5, 5},     {150, 40, 100000, 100000},
                          {INT_MAX - 10, 0, INT_MAX, 20},       {0, INT_MIN, 50, INT_MIN + 10}, {100, 30, 50, 10},
                          {-2000000000, 0, -1999999000, 60}};
    for (const RECT& rect : rects) {
        for (int height : {-11, -1333, 0, 5, INT_MIN, INT_MAX}) {
            Canvas canvas(200, 60, height);
            RECT inside = rect;
            DrawTextA(canvas.dc, "Wide text WWWWWWWWWWWWWWW \xE9\xFF", -1, &inside,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            if (rect.right <= 0 || rect.left >= 200 || rect.bottom <= 0 || rect.top >= 60) {
                EXPECT_EQ(canvas.Dark({0, 0, 200, 60}), 0) << rect.left << " " << rect.top << " height " << height;
            }
        }
    }
    Canvas canvas(10, 10);
    RECT whole = {0, 0, 10, 10};
    EXPECT_EQ(DrawTextA(canvas.dc, "x", -1, nullptr, 0), 0);
    EXPECT_EQ(DrawTextA(canvas.dc, nullptr, -1, &whole, 0), 0);
    EXPECT_FALSE(ExtTextOutA(canvas.dc, 0, 0, ETO_CLIPPED, nullptr, "x", 1, nullptr));
    EXPECT_FALSE(ExtTextOutA(canvas.dc, 0, 0, 0, nullptr, nullptr, 1, nullptr));
    HDC screen = GetDC(nullptr);
    EXPECT_FALSE(ExtTextOutA(screen, 0, 0, 0, nullptr, "x", 1, nullptr)) << "the screen has no pixels of ours";
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(canvas.Dark(whole), 0);
}

// A font is an object: it counts while it lives, a context that holds it keeps it alive, and the
// stock font that every context starts with cannot be deleted.
TEST_F(TextTest, FontsLiveAsObjectsThatContextsHold) {
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, "MS Shell Dlg");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GdiLiveObjectCount(), 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = SelectObject(dc, font);
    ASSERT_NE(stock, nullptr);
    EXPECT_FALSE(DeleteObject(font)) << "selected";
    EXPECT_EQ(SelectObject(dc, stock), font);
    EXPECT_TRUE(DeleteObject(stock)) << "stock objects are never deleted";
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font)) << "stale";
    DeleteDC(dc);
}

// Text into a window presents what it drew, and later fills know nothing of those pixels.
TEST_F(TextTest, TextIntoAWindowIsPresentedAndForgetsWhatWasKnown) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "TextTest";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "TextTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 30, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(window, nullptr);
    HDC dc = GetDC(window);
    RECT whole = {0, 0, 100, 30};
    FillRect(dc, &whole, (HBRUSH)GetStockObject(WHITE_BRUSH));
    int presents = HeadlessPresentCount(window);
    DrawTextA(dc, "Plivox", -1, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EXPECT_EQ(HeadlessPresentCount(window), presents + 1);
    std::vector<uint32_t> shown;
    int width = 0, height = 0;
    ASSERT_TRUE(HeadlessShownPixels(window, &shown, &width, &height));
    int dark = 0;
    for (uint32_t pixel : shown) dark += pixel != WHITE;
    EXPECT_GT(dark, 20);
    // White again everywhere: the fill must not skip the pixels under the text.
    FillRect(dc, &whole, (HBRUSH)GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(HeadlessShownPixels(window, &shown, &width, &height));
    for (uint32_t pixel : shown) ASSERT_EQ(pixel, WHITE);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}
}  // namespace
