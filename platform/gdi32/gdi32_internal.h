// What the layer's gdi32 shares with user32 (window device contexts, FillRect, bitmaps from
// resources) and with tests (the count of live objects and the pixels of a bitmap).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win32.h"

// Logical units are pixels at this many dots per inch (GetDeviceCaps with LOGPIXELSY).
constexpr int GDI_LOGICAL_DPI = 96;

// Bitmaps, brushes, fonts and device contexts that exist now; stock objects are not counted.
int GdiLiveObjectCount(void);

// A device context over a window's pixels (window 0: the whole screen), as GetDC hands it out;
// NULL when the display has no such window.
HDC GdiOpenWindowDC(uint32_t window);
// Releases a context that GdiOpenWindowDC made for that window; false for any other handle.
bool GdiReleaseWindowDC(uint32_t window, HDC dc);

// Fills the rectangle, clipped to the context's surface, with a brush handle. False for a bad
// context or brush.
bool GdiFillRect(HDC dc, const RECT* rect, HBRUSH brush);

// A 32-bit bitmap of the display format that takes over width x height pixels (0x00RRGGBB, rows
// top-down, no padding); NULL when the size does not match.
HBITMAP GdiCreateBitmap32(int width, int height, std::vector<uint32_t> pixels);

// The pixels of a live bitmap, for reading; false for a bad handle.
bool GdiBitmapPixels(HBITMAP bitmap, BackendSurface* surface);

// Tracking (on at start): fills and copies keep, per row of each bitmap and window surface,
// whether it holds a single colour and which spans were drawn over since, and write only what
// differs from what a surface already holds; a write into a window presents only what changed.
// Off, every call writes all it covers and presents the whole rectangle written, as a plain
// reference for tests. Switching forgets everything that was known.
void GdiSetTracking(bool on);
