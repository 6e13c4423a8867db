// Keysyms (the X11 and xkbcommon numbering, which is one and the same) into the platform's
// virtual-key codes, and mouse buttons into the platform's messages, for the desktop backends.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// The virtual key of a keysym, 0 for a key without one.
WPARAM VirtualKeyOfKeysym(uint32_t keysym);

// A mouse button's messages: going down, going up, and its flag in the key state while held.
struct ButtonMessages {
    UINT down, up;
    WPARAM flag;
};
enum MouseButton { MOUSE_BUTTON_LEFT, MOUSE_BUTTON_MIDDLE, MOUSE_BUTTON_RIGHT };
ButtonMessages ButtonMessagesOf(MouseButton button);
