// The cursor over our surfaces: none (wl_pointer.set_cursor with no surface) or the arrow from
// the cursor theme (XCURSOR_THEME and XCURSOR_SIZE, as other clients read them) through
// wayland-cursor, whose built-in cursors serve where no theme is installed. The shape is set on
// each pointer enter and when the window under the pointer asks for another; GetCursorPos gets
// the pointer's last known position.
#include <wayland-cursor.h>

#include <cstdlib>

#include "platform/backend/wayland/wayland_internal.h"

namespace {
constexpr int DEFAULT_CURSOR_SIZE = 24;
constexpr int LARGEST_CURSOR_SIZE = 256;

struct ArrowCursor {
    bool tried;
    wl_cursor_theme* theme;
    wl_cursor_image* image;
    wl_surface* surface;
};
ArrowCursor arrow;

int ThemeSize(void) {
    const char* text = getenv("XCURSOR_SIZE");
    int size = text ? atoi(text) : 0;
    return size > 0 && size <= LARGEST_CURSOR_SIZE ? size : DEFAULT_CURSOR_SIZE;
}

// The arrow's surface, made on first use; null when no arrow could be had.
bool LoadArrow(void) {
    if (arrow.tried) return arrow.surface != nullptr;
    arrow.tried = true;
    arrow.theme = wl_cursor_theme_load(getenv("XCURSOR_THEME"), ThemeSize(), wl.shm);
    if (!arrow.theme) return false;
    wl_cursor* cursor = wl_cursor_theme_get_cursor(arrow.theme, "left_ptr");
    if (!cursor) cursor = wl_cursor_theme_get_cursor(arrow.theme, "default");
    wl_buffer* buffer = cursor && cursor->image_count > 0 ? wl_cursor_image_get_buffer(cursor->images[0]) : nullptr;
    if (!buffer) return false;
    arrow.image = cursor->images[0];
    arrow.surface = wl_compositor_create_surface(wl.compositor);
    wl_surface_attach(arrow.surface, buffer, 0, 0);
    wl_surface_damage(arrow.surface, 0, 0, (int32_t)arrow.image->width, (int32_t)arrow.image->height);
    wl_surface_commit(arrow.surface);
    return true;
}
}  // namespace

void WaylandApplyCursor(void) {
    if (!wl.pointer || !wl.pointerSurface) return;
    BackendCursor wanted = wl.pointerSurface->window->cursor;
    if (wl.cursorApplied && wl.appliedCursor == wanted) return;
    if (wanted == BACKEND_CURSOR_ARROW && LoadArrow()) {
        wl_pointer_set_cursor(wl.pointer, wl.pointerSerial, arrow.surface, (int32_t)arrow.image->hotspot_x,
                              (int32_t)arrow.image->hotspot_y);
    } else {
        wl_pointer_set_cursor(wl.pointer, wl.pointerSerial, nullptr, 0, 0);
    }
    wl.cursorApplied = true;
    wl.appliedCursor = wanted;
    wl_display_flush(wl.display);
}

void WaylandSetCursor(uint32_t id, BackendCursor cursor) {
    if (!wl.display) return;
    for (auto& [windowId, window] : wl.windows) {
        if (id == 0 || id == windowId) window->cursor = cursor;
    }
    WaylandApplyCursor();
}

bool WaylandCursorPos(POINT* point) {
    if (!wl.display || !point) return false;
    *point = wl.cursor;
    return true;
}

void WaylandFreeCursors(void) {
    if (arrow.surface) wl_surface_destroy(arrow.surface);
    if (arrow.theme) wl_cursor_theme_destroy(arrow.theme);
    arrow = {};
}
