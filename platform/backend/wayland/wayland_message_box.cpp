// The message box: a small modal window with the text, line by line, and an OK button, drawn
// with the dialog font; closed by the button, Return, Escape, Space, the compositor's close or a
// termination signal (which stays pending for the event loop). Over the full-screen window it is
// a layer surface above it. The text also goes to stderr, since under an idle manager nobody may
// see the window.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend/message_lines.h"
#include "platform/backend/font_text.h"
#include "platform/backend/termination_signals.h"
#include "platform/backend/wayland/wayland_internal.h"

namespace {
constexpr int POINT_SIZE = 9;
constexpr int MARGIN = 16;
constexpr int BUTTON_WIDTH = 80;
constexpr int BUTTON_HEIGHT = 26;
constexpr int MINIMUM_WIDTH = 240;
constexpr int LARGEST_SIDE = 4000;
constexpr uint32_t PAPER = 0xFFFFFF;
constexpr uint32_t INK = 0x000000;

struct MessageBoxLayout {
    std::vector<std::string> lines;
    int lineHeight;
    int width, height;
    RECT button;
};

bool boxEnded = false;
RECT boxButton = {0, 0, 0, 0};

MessageBoxLayout Layout(const char* text) {
    MessageBoxLayout layout = {};
    layout.lines = BackendSplitLines(text);
    layout.lineHeight = std::max(FontLineHeight(POINT_SIZE), 1);
    int textWidth = 0;
    for (const std::string& line : layout.lines) textWidth = std::max(textWidth, FontTextWidth(line.c_str(), POINT_SIZE));
    layout.width = std::min(std::max(textWidth + 2 * MARGIN, MINIMUM_WIDTH), LARGEST_SIDE);
    int64_t textHeight = (int64_t)layout.lineHeight * (int64_t)layout.lines.size();
    layout.height = (int)std::min<int64_t>(MARGIN + textHeight + MARGIN + BUTTON_HEIGHT + MARGIN, LARGEST_SIDE);
    int buttonLeft = (layout.width - BUTTON_WIDTH) / 2, buttonTop = layout.height - MARGIN - BUTTON_HEIGHT;
    layout.button = {buttonLeft, buttonTop, buttonLeft + BUTTON_WIDTH, buttonTop + BUTTON_HEIGHT};
    return layout;
}

void Frame(const BackendSurface& surface, const RECT& rect) {
    for (int x = (int)rect.left; x < (int)rect.right; x++) {
        surface.pixels[(size_t)rect.top * surface.stride + x] = INK;
        surface.pixels[(size_t)(rect.bottom - 1) * surface.stride + x] = INK;
    }
    for (int y = (int)rect.top; y < (int)rect.bottom; y++) {
        surface.pixels[(size_t)y * surface.stride + rect.left] = INK;
        surface.pixels[(size_t)y * surface.stride + rect.right - 1] = INK;
    }
}

void Draw(WaylandWindow* window, const MessageBoxLayout& layout) {
    uint32_t* pixels = WaylandDrawnPixels(window);
    if (!pixels) return;
    std::fill_n(pixels, (size_t)window->width * window->height, PAPER);
    BackendSurface surface = {pixels, window->width, window->height, window->width, window->generation};
    int top = MARGIN;
    for (const std::string& line : layout.lines) {
        int width = FontTextWidth(line.c_str(), POINT_SIZE);
        RECT row = {MARGIN, top, MARGIN + width, top + layout.lineHeight};
        FontDrawText(surface, &row, line.c_str(), POINT_SIZE, RGB(0, 0, 0));
        top += layout.lineHeight;
        if (top >= window->height) break;
    }
    if (layout.button.bottom <= window->height && layout.button.right <= window->width && layout.button.top >= 0) {
        Frame(surface, layout.button);
        FontDrawText(surface, &layout.button, "OK", POINT_SIZE, RGB(0, 0, 0));
    }
}

bool InButton(LPARAM position) {
    int x = (short)LOWORD(position), y = (short)HIWORD(position);
    return x >= boxButton.left && x < boxButton.right && y >= boxButton.top && y < boxButton.bottom;
}
}  // namespace

void WaylandMessageBoxInput(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_SPACE) boxEnded = true;
        break;
    case WM_LBUTTONUP:
        if (InButton(lParam)) boxEnded = true;
        break;
    case WM_CLOSE: boxEnded = true; break;
    default: break;
    }
}

int WaylandMessageBox(uint32_t, const char* text, const char* caption, UINT) {
    fprintf(stderr, "plivox: %s\n", text ? text : "");
    if (!wl.display) return IDOK;
    MessageBoxLayout layout = Layout(text);
    WaylandWindow* box = WaylandCreateMessageBoxWindow(caption ? caption : "Error", layout.width, layout.height,
                                                       [&](WaylandWindow* window) { Draw(window, layout); });
    if (!box) return IDOK;
    uint32_t id = box->id;
    boxEnded = false;
    boxButton = layout.button;
    // Everything else that arrives meanwhile (input for other windows, outputs) is handled as
    // usual and waits in the layer's queue.
    for (;;) {
        if (wl_display_dispatch_pending(wl.display) < 0) WaylandConnectionLost();
        if (boxEnded || !WaylandFindWindow(id) || TerminationSignalPending()) break;
        if (!WaylandReadEvents(-1)) WaylandConnectionLost();
    }
    WaylandDestroyWindow(id);
    WaylandLowerFullScreen(false);
    return IDOK;
}
