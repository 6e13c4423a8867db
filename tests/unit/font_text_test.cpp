// The FreeType text of the wayland backend's dialogs: base units of the sans face, text drawn
// only inside its rectangle and the surface, and rectangles and sizes out of every range drawn
// without a write outside the pixels.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/backend/font_text.h"

namespace {
constexpr uint32_t WHITE = 0xFFFFFF;

struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels((size_t)w * h, WHITE) {}
    BackendSurface Surface() { return {pixels.data(), width, height, width, 0}; }
    int Dark(const RECT& area) const {
        int count = 0;
        for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, height); y++) {
            for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, width); x++) {
                count += pixels[(size_t)y * width + x] != WHITE;
            }
        }
        return count;
    }
};

TEST(FontText, GivesTheBaseUnitsOfTheSansFace) {
    int width = 0, height = 0;
    ASSERT_TRUE(FontTextMetrics(8, &width, &height)) << "no sans face through fontconfig";
    // The platform's 8-point dialog face at 96 dots per inch is 6 by 13; any sans is near that.
    EXPECT_GE(width, 4);
    EXPECT_LE(width, 9);
    EXPECT_GE(height, 10);
    EXPECT_LE(height, 18);
    int largerWidth = 0, largerHeight = 0;
    ASSERT_TRUE(FontTextMetrics(16, &largerWidth, &largerHeight));
    EXPECT_GT(largerWidth, width);
    EXPECT_GT(largerHeight, height);
    for (int size : {0, -1, 1001, INT_MIN, INT_MAX}) EXPECT_FALSE(FontTextMetrics(size, &width, &height)) << size;
    EXPECT_FALSE(FontTextMetrics(8, nullptr, &height));
    EXPECT_GT(FontTextWidth("Cancel", 8), FontTextWidth("OK", 8));
    EXPECT_EQ(FontTextWidth("", 8), 0);
}

TEST(FontText, DrawsCentredInsideItsRectangleOnly) {
    Canvas canvas(200, 60);
    const RECT button = {50, 10, 150, 40};
    FontDrawText(canvas.Surface(), &button, "Cancel", 8, RGB(0, 0, 0));
    EXPECT_GT(canvas.Dark(button), 20);
    EXPECT_EQ(canvas.Dark({0, 0, 200, 60}), canvas.Dark(button)) << "ink outside the rectangle";
    // Centred: about as much ink left of the middle as right of it.
    int left = canvas.Dark({50, 10, 100, 40}), right = canvas.Dark({100, 10, 150, 40});
    EXPECT_LT(std::abs(left - right), (left + right) / 2);
}

TEST(FontText, RectanglesAndSizesOutOfRangeWriteNothingOutsideThePixels) {
    const RECT rects[] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {-1000, -1000, 5, 5},     {150, 40, 100000, 100000},
                          {INT_MAX - 10, 0, INT_MAX, 20},       {0, INT_MIN, 50, INT_MIN + 10}, {100, 30, 50, 10},
                          {-2000000000, 0, -1999999000, 60}};
    for (const RECT& rect : rects) {
        for (int size : {8, 1000, 0, -5}) {
            Canvas canvas(200, 60);
            FontDrawText(canvas.Surface(), &rect, "Wide text WWWWWWWWWWWWWWW \xE9\xFF", size, RGB(0, 0, 0));
            if (rect.right <= 0 || rect.left >= 200 || rect.bottom <= 0 || rect.top >= 60 || size <= 0) {
                EXPECT_EQ(canvas.Dark({0, 0, 200, 60}), 0) << rect.left << " " << rect.top << " size " << size;
            }
        }
    }
    Canvas canvas(10, 10);
    FontDrawText(canvas.Surface(), nullptr, "x", 8, 0);
    RECT whole = {0, 0, 10, 10};
    FontDrawText(canvas.Surface(), &whole, nullptr, 8, 0);
    BackendSurface none = {nullptr, 0, 0, 0, 0};
    FontDrawText(none, &whole, "x", 8, 0);
    EXPECT_EQ(canvas.Dark(whole), 0);
}
}  // namespace
