// Text on the headless display. There is no font: the base units are those of the platform's
// 8-point dialog face at 96 dots per inch, 6 wide and 13 high, scaled for other sizes; drawing
// leaves the pixels alone and records the string, its rectangle, size and colour.
#include "testing/headless_text.h"

namespace {
constexpr int REFERENCE_POINTS = 8;
constexpr int REFERENCE_WIDTH = 6;
constexpr int REFERENCE_HEIGHT = 13;
constexpr int LARGEST_POINTS = 1000;

std::vector<HeadlessDrawnText> drawn;

int Scaled(int reference, int pointSize) { return (reference * pointSize + REFERENCE_POINTS / 2) / REFERENCE_POINTS; }
}  // namespace

void HeadlessDrawText(uint32_t window, const RECT* rect, const char* text, int pointSize, COLORREF color) {
    if (!rect || !text) return;
    drawn.push_back(HeadlessDrawnText{(HWND)(uintptr_t)window, *rect, text, pointSize, color});
}

bool HeadlessTextMetrics(int pointSize, int* averageWidth, int* height) {
    if (pointSize <= 0 || pointSize > LARGEST_POINTS || !averageWidth || !height) return false;
    *averageWidth = Scaled(REFERENCE_WIDTH, pointSize);
    *height = Scaled(REFERENCE_HEIGHT, pointSize);
    return true;
}

std::vector<HeadlessDrawnText> HeadlessDrawnTexts(void) { return drawn; }

void HeadlessClearDrawnTexts(void) { drawn.clear(); }
