// Text for dialogs: fontconfig's "sans" face through Xft, sized as the platform sizes a point
// size at 96 dots per inch. Text is drawn into the window's surface (through a pixmap that holds
// the rectangle's pixels while Xft blends the glyphs over them), so that the surface stays the
// whole picture of the window and an exposure shows it again unchanged.
#include "platform/backend/x11/x11_text.h"

#include <X11/Xft/Xft.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/backend/x11/x11_internal.h"

namespace {
constexpr double LOGICAL_DPI = 96.0;
constexpr double POINTS_PER_INCH = 72.0;
constexpr int LARGEST_POINTS = 1000;
const char AVERAGE_SAMPLE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

XftFont* OpenFont(int pointSize) {
    if (!x11.display || pointSize <= 0 || pointSize > LARGEST_POINTS) return nullptr;
    double pixels = pointSize * LOGICAL_DPI / POINTS_PER_INCH;
    return XftFontOpen(x11.display, x11.screen, XFT_FAMILY, XftTypeString, "sans", XFT_PIXEL_SIZE, XftTypeDouble,
                       pixels, nullptr);
}

// The rectangle's 0x00RRGGBB pixels as an image in the server's format.
XImage* ServerImage(const std::vector<uint32_t>& pixels, int width, int height) {
    XImage* image = X11CreatePlainImage(width, height);
    if (image) {
        X11ConvertRect(x11.pixelFormat, pixels.data(), width, (uint8_t*)image->data, image->bytes_per_line, 0, 0,
                       width, height);
    }
    return image;
}
}  // namespace

// fontconfig loses a few bytes while it parses its configuration, once per process, beyond the
// reach of FcFini. Its frames carry no frame pointers, so the leak checker of sanitizer builds
// sees only the library: blocks that fontconfig itself allocates are not reported.
extern "C" const char* __lsan_default_suppressions(void) { return "leak:libfontconfig.so\n"; }

bool X11TextMetrics(int pointSize, int* averageWidth, int* height) {
    if (!averageWidth || !height) return false;
    XftFont* font = OpenFont(pointSize);
    if (!font) return false;
    XGlyphInfo extents;
    XftTextExtents8(x11.display, font, (const FcChar8*)AVERAGE_SAMPLE, (int)strlen(AVERAGE_SAMPLE), &extents);
    // The platform's rounding: half the width of 26 letters, rounded.
    *averageWidth = (extents.xOff / 26 + 1) / 2;
    *height = font->ascent + font->descent;
    XftFontClose(x11.display, font);
    return *averageWidth > 0 && *height > 0;
}

void X11DrawText(uint32_t window, const RECT* rect, const char* text, int pointSize, COLORREF color) {
    BackendSurface surface;
    if (!rect || !text || !X11WindowSurface(window, &surface)) return;
    const int left = std::max<int>(rect->left, 0), top = std::max<int>(rect->top, 0);
    const int right = std::min<int>(rect->right, surface.width), bottom = std::min<int>(rect->bottom, surface.height);
    const int width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0) return;
    XftFont* font = OpenFont(pointSize);
    if (!font) return;

    std::vector<uint32_t> pixels((size_t)width * height);
    for (int y = 0; y < height; y++) {
        const uint32_t* row = surface.pixels + (size_t)(top + y) * surface.stride + left;
        std::copy(row, row + width, pixels.begin() + (size_t)y * width);
    }
    const int length = (int)strlen(text);
    XGlyphInfo extents;
    XftTextExtents8(x11.display, font, (const FcChar8*)text, length, &extents);
    // Centred in the whole rectangle, whatever part of it lies on the surface.
    const int x = (int)(rect->left - left) + ((int)(rect->right - rect->left) - extents.xOff) / 2;
    const int baseline =
        (int)(rect->top - top) + ((int)(rect->bottom - rect->top) - (font->ascent + font->descent)) / 2 + font->ascent;

    X11TrapErrors();
    Pixmap pixmap = XCreatePixmap(x11.display, x11.root, width, height, x11.depth);
    XImage* before = ServerImage(pixels, width, height);
    XImage* after = nullptr;
    if (before) {
        XPutImage(x11.display, pixmap, x11.gc, before, 0, 0, 0, 0, width, height);
        XDestroyImage(before);
        XftDraw* draw = XftDrawCreate(x11.display, pixmap, x11.visual, x11.colormap);
        XRenderColor shade = {(unsigned short)(GetRValue(color) * 257), (unsigned short)(GetGValue(color) * 257),
                              (unsigned short)(GetBValue(color) * 257), 0xFFFF};
        XftColor ink;
        if (draw && XftColorAllocValue(x11.display, x11.visual, x11.colormap, &shade, &ink)) {
            XftDrawString8(draw, &ink, font, x, baseline, (const FcChar8*)text, length);
            XftColorFree(x11.display, x11.visual, x11.colormap, &ink);
        }
        if (draw) XftDrawDestroy(draw);
        after = XGetImage(x11.display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    }
    XFreePixmap(x11.display, pixmap);
    X11UntrapErrors();
    XftFontClose(x11.display, font);
    if (!after) return;
    for (int y = 0; y < height; y++) {
        uint32_t* row = surface.pixels + (size_t)(top + y) * surface.stride + left;
        for (int column = 0; column < width; column++) {
            row[column] = X11UnpackPixel(x11.pixelFormat, (uint32_t)XGetPixel(after, column, y));
        }
    }
    XDestroyImage(after);
    X11SurfaceWritten(window);
}
