// Keysyms (the X11 and xkbcommon numbering, which is one and the same) into the platform's
// virtual-key codes, for the desktop backends.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// The virtual key of a keysym, 0 for a key without one.
WPARAM VirtualKeyOfKeysym(uint32_t keysym);
