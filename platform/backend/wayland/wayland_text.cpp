// The wayland display's text entries: FreeType with fontconfig's sans face, drawn into the
// window's pixels (the layer presents them).
#include "platform/backend/font_text.h"
#include "platform/backend/wayland/wayland_internal.h"

void WaylandDrawText(uint32_t window, const RECT* rect, const char* text, int pointSize, COLORREF color) {
    BackendSurface surface;
    if (!WaylandWindowSurface(window, &surface)) return;
    FontDrawText(surface, rect, text, pointSize, color);
    // The layer's knowledge of these pixels no longer holds.
    WaylandPixelsRenewed(WaylandFindWindow(window));
}

bool WaylandTextMetrics(int pointSize, int* averageWidth, int* height) {
    return FontTextMetrics(pointSize, averageWidth, height);
}
