// The seat's input into the layer's messages: keys through the compositor's keymap
// (libxkbcommon) into WM_KEYDOWN / WM_SYSKEYDOWN and their releases; pointer buttons, the wheel
// and motion into the mouse messages in client coordinates, with the pointer's screen position
// kept for GetCursorPos; and activation from the keyboard focus. A keyboard leave that an enter
// to one of our surfaces answers at once (sway does that when a keyboard joins the seat) is no
// loss of focus; one that stays unanswered for FOCUS_LOSS_GRACE_MS is.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "platform/backend/virtual_keys.h"
#include "platform/backend/wayland/wayland_internal.h"

namespace {
constexpr uint64_t FOCUS_LOSS_GRACE_MS = 100;
// The wheel's step in the compositor's axis units, and the size of a keymap we still read.
constexpr double AXIS_PER_WHEEL_STEP = 10.0;
constexpr uint32_t LARGEST_KEYMAP = 16u << 20;

HWND HandleOf(const WaylandWindow* window) { return (HWND)(uintptr_t)window->id; }

void Queue(const WaylandWindow* window, UINT message, WPARAM wParam, LPARAM lParam) {
    WaylandQueueInput(window, message, wParam, lParam);
}

bool ModifierActive(const char* name) {
    return wl.keyState && xkb_state_mod_name_is_active(wl.keyState, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

WPARAM MouseKeyState(void) {
    WPARAM flags = wl.buttons;
    if (ModifierActive(XKB_MOD_NAME_SHIFT)) flags |= MK_SHIFT;
    if (ModifierActive(XKB_MOD_NAME_CTRL)) flags |= MK_CONTROL;
    return flags;
}

// The pointer's position on the surface in the window's client coordinates, and on the screen.
POINT ClientPosition(const WaylandSurface* surface, double x, double y) {
    return {surface->x + (LONG)std::floor(x), surface->y + (LONG)std::floor(y)};
}

void UpdateCursor(const WaylandSurface* surface, double x, double y) {
    POINT client = ClientPosition(surface, x, y);
    POINT origin = WaylandWindowOrigin(surface->window);
    wl.cursor = {origin.x + client.x, origin.y + client.y};
    wl.cursorKnown = true;
}

void QueueMotion(void) {
    if (!wl.pointerSurface) return;
    POINT client = ClientPosition(wl.pointerSurface, wl.pointerX, wl.pointerY);
    Queue(wl.pointerSurface->window, WM_MOUSEMOVE, MouseKeyState(), MAKELPARAM(client.x, client.y));
}

void OnPointerEnter(void*, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    WaylandSurface* entered = WaylandSurfaceOf(surface);
    wl.pointerSurface = entered;
    wl.pointerSerial = serial;
    wl.cursorApplied = false;
    if (!entered) return;
    wl.pointerX = wl_fixed_to_double(x);
    wl.pointerY = wl_fixed_to_double(y);
    // The first enter only tells where the pointer is; a later one is the pointer moving over
    // (from another surface or from outside).
    bool known = wl.cursorKnown;
    POINT before = wl.cursor;
    UpdateCursor(entered, wl.pointerX, wl.pointerY);
    WaylandApplyCursor();
    if (known && (before.x != wl.cursor.x || before.y != wl.cursor.y)) QueueMotion();
}

void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {
    wl.pointerSurface = nullptr;
    wl.cursorApplied = false;
}

void OnPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    if (!wl.pointerSurface) return;
    wl.pointerX = wl_fixed_to_double(x);
    wl.pointerY = wl_fixed_to_double(y);
    UpdateCursor(wl.pointerSurface, wl.pointerX, wl.pointerY);
    QueueMotion();
}

void OnPointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    MouseButton which;
    switch (button) {
    case BTN_LEFT: which = MOUSE_BUTTON_LEFT; break;
    case BTN_MIDDLE: which = MOUSE_BUTTON_MIDDLE; break;
    case BTN_RIGHT: which = MOUSE_BUTTON_RIGHT; break;
    default: return;
    }
    ButtonMessages messages = ButtonMessagesOf(which);
    bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // The key state after the event: the pressed button is down, the released one up.
    wl.buttons = pressed ? wl.buttons | messages.flag : wl.buttons & ~messages.flag;
    if (!wl.pointerSurface) return;
    POINT client = ClientPosition(wl.pointerSurface, wl.pointerX, wl.pointerY);
    Queue(wl.pointerSurface->window, pressed ? messages.down : messages.up, MouseKeyState(),
          MAKELPARAM(client.x, client.y));
}

// The wheel: one message per step; the vertical axis grows downwards, the wheel's delta upwards.
void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL || !wl.pointerSurface) return;
    wl.wheelRemainder += wl_fixed_to_double(value);
    while (std::fabs(wl.wheelRemainder) >= AXIS_PER_WHEEL_STEP) {
        bool down = wl.wheelRemainder > 0;
        wl.wheelRemainder += down ? -AXIS_PER_WHEEL_STEP : AXIS_PER_WHEEL_STEP;
        short delta = down ? -WHEEL_DELTA : WHEEL_DELTA;
        Queue(wl.pointerSurface->window, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyState(), (WORD)delta),
              MAKELPARAM(wl.cursor.x, wl.cursor.y));
    }
}

void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) { wl.wheelRemainder = 0; }
void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void OnPointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}

const wl_pointer_listener POINTER_LISTENER = {
    OnPointerEnter, OnPointerLeave,      OnPointerMotion,   OnPointerButton,       OnPointerAxis,
    OnPointerFrame, OnPointerAxisSource, OnPointerAxisStop, OnPointerAxisDiscrete, OnPointerAxisValue120};

void FreeKeymap(void) {
    if (wl.keyState) xkb_state_unref(wl.keyState);
    if (wl.keymap) xkb_keymap_unref(wl.keymap);
    wl.keyState = nullptr;
    wl.keymap = nullptr;
}

void OnKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0 || size > LARGEST_KEYMAP) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    if (!wl.xkbContext) wl.xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = wl.xkbContext ? xkb_keymap_new_from_buffer(wl.xkbContext, (const char*)text,
                                                                    strnlen((const char*)text, size),
                                                                    XKB_KEYMAP_FORMAT_TEXT_V1,
                                                                    XKB_KEYMAP_COMPILE_NO_FLAGS)
                                         : nullptr;
    munmap(text, size);
    if (!keymap) return;
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    FreeKeymap();
    wl.keymap = keymap;
    wl.keyState = state;
}

void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
    WaylandSurface* entered = WaylandSurfaceOf(surface);
    wl.keyboardSurface = entered;
    if (!entered) return;
    wl.focusLossDueMs = 0;
    WaylandSetApplicationActive(true);
}

void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {
    wl.keyboardSurface = nullptr;
    if (wl.applicationActive) wl.focusLossDueMs = BackendMonotonicMs() + FOCUS_LOSS_GRACE_MS;
}

void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    if (!wl.keyboardSurface || !wl.keymap) return;
    const xkb_keycode_t code = key + 8;  // evdev codes sit 8 below the XKB keycodes
    // The key's unshifted symbol names the virtual key, as the first level of the first layout.
    const xkb_keysym_t* symbols = nullptr;
    int count = xkb_keymap_key_get_syms_by_level(wl.keymap, code, 0, 0, &symbols);
    WPARAM virtualKey = count > 0 ? VirtualKeyOfKeysym(symbols[0]) : 0;
    bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    bool alt = ModifierActive(XKB_MOD_NAME_ALT) || virtualKey == VK_MENU;
    // Repeat count 1, scan code, the Alt context bit, and for a release the previous-state and
    // transition bits.
    DWORD flags = 1u | ((DWORD)(key & 0xFF) << 16) | (alt ? 1u << 29 : 0u) | (pressed ? 0u : (1u << 30) | (1u << 31));
    UINT message = pressed ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    Queue(wl.keyboardSurface->window, message, virtualKey, (LPARAM)flags);
}

void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                 uint32_t group) {
    if (wl.keyState) xkb_state_update_mask(wl.keyState, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener KEYBOARD_LISTENER = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                OnKey,    OnModifiers,     OnRepeatInfo};

void ReleasePointer(void) {
    if (!wl.pointer) return;
    if (wl_pointer_get_version(wl.pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) {
        wl_pointer_release(wl.pointer);
    } else {
        wl_pointer_destroy(wl.pointer);
    }
    wl.pointer = nullptr;
    wl.pointerSurface = nullptr;
}

void ReleaseKeyboard(void) {
    if (!wl.keyboard) return;
    if (wl_keyboard_get_version(wl.keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
        wl_keyboard_release(wl.keyboard);
    } else {
        wl_keyboard_destroy(wl.keyboard);
    }
    wl.keyboard = nullptr;
    wl.keyboardSurface = nullptr;
    FreeKeymap();
}
}  // namespace

void WaylandQueueInput(const WaylandWindow* window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window->role == BACKEND_ROLE_OWN_WINDOW) {
        // The saver in a window of its own takes no input; a key in it ends the run.
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
            LayerRequestClose();
            wl.delivered = true;
        }
        return;
    }
    if (window->id == wl.creatingWindow) {
        wl.heldInput.push_back({window->id, message, wParam, lParam});
        return;
    }
    LayerQueueInput(HandleOf(window), message, wParam, lParam);
    wl.delivered = true;
}

bool WaylandHandOnHeldInput(void) {
    if (wl.heldInput.empty()) return false;
    for (const WaylandHeldInput& held : wl.heldInput) {
        LayerQueueInput((HWND)(uintptr_t)held.window, held.message, held.wParam, held.lParam);
    }
    wl.heldInput.clear();
    return true;
}

void WaylandSeatCapabilities(uint32_t capabilities) {
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !wl.pointer) {
        wl.pointer = wl_seat_get_pointer(wl.seat);
        wl_pointer_add_listener(wl.pointer, &POINTER_LISTENER, nullptr);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_POINTER)) {
        ReleasePointer();
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !wl.keyboard) {
        wl.keyboard = wl_seat_get_keyboard(wl.seat);
        wl_keyboard_add_listener(wl.keyboard, &KEYBOARD_LISTENER, nullptr);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD)) {
        ReleaseKeyboard();
    }
}

void WaylandReleaseInput(void) {
    ReleasePointer();
    ReleaseKeyboard();
    if (wl.xkbContext) xkb_context_unref(wl.xkbContext);
    wl.xkbContext = nullptr;
}

void WaylandSetApplicationActive(bool active) {
    if (wl.applicationActive == active) return;
    wl.applicationActive = active;
    LayerBroadcastInput(WM_ACTIVATEAPP, active, 0);
}

void WaylandCheckFocusLoss(uint64_t nowMs) {
    if (wl.focusLossDueMs == 0 || nowMs < wl.focusLossDueMs) return;
    wl.focusLossDueMs = 0;
    if (!wl.keyboardSurface) WaylandSetApplicationActive(false);
}

void WaylandForgetSurface(WaylandSurface* surface) {
    if (wl.pointerSurface == surface) wl.pointerSurface = nullptr;
    if (wl.keyboardSurface == surface) wl.keyboardSurface = nullptr;
}
