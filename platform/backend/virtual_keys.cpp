// The virtual keys of the letters, digits, keypad digits, function keys and the common control
// keys, numbered as the platform documents them, and the messages of the three mouse buttons.
// Keysyms are named by xkbcommon's constants, whose values are X11's.
#include "platform/backend/virtual_keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace {
constexpr WPARAM VK_NUMPAD0 = 0x60;
constexpr WPARAM VK_F1 = 0x70;

struct KeyMapping {
    uint32_t keysym;
    WPARAM virtualKey;
};

const KeyMapping KEY_MAPPINGS[] = {
    {XKB_KEY_BackSpace, VK_BACK},     {XKB_KEY_Tab, VK_TAB},           {XKB_KEY_ISO_Left_Tab, VK_TAB},
    {XKB_KEY_Return, VK_RETURN},      {XKB_KEY_KP_Enter, VK_RETURN},   {XKB_KEY_Escape, VK_ESCAPE},
    {XKB_KEY_space, VK_SPACE},        {XKB_KEY_Shift_L, VK_SHIFT},     {XKB_KEY_Shift_R, VK_SHIFT},
    {XKB_KEY_Control_L, VK_CONTROL},  {XKB_KEY_Control_R, VK_CONTROL}, {XKB_KEY_Alt_L, VK_MENU},
    {XKB_KEY_Alt_R, VK_MENU},         {XKB_KEY_Meta_L, VK_MENU},       {XKB_KEY_Meta_R, VK_MENU},
    {XKB_KEY_Left, VK_LEFT},          {XKB_KEY_Up, VK_UP},             {XKB_KEY_Right, VK_RIGHT},
    {XKB_KEY_Down, VK_DOWN},
    {XKB_KEY_Pause, 0x13},        // VK_PAUSE
    {XKB_KEY_Caps_Lock, 0x14},    // VK_CAPITAL
    {XKB_KEY_Prior, 0x21},        // VK_PRIOR
    {XKB_KEY_Next, 0x22},         // VK_NEXT
    {XKB_KEY_End, 0x23},          // VK_END
    {XKB_KEY_Home, 0x24},         // VK_HOME
    {XKB_KEY_Print, 0x2C},        // VK_SNAPSHOT
    {XKB_KEY_Insert, 0x2D},       // VK_INSERT
    {XKB_KEY_Delete, 0x2E},       // VK_DELETE
    {XKB_KEY_Super_L, 0x5B},      // VK_LWIN
    {XKB_KEY_Super_R, 0x5C},      // VK_RWIN
    {XKB_KEY_Menu, 0x5D},         // VK_APPS
    {XKB_KEY_Num_Lock, 0x90},     // VK_NUMLOCK
    {XKB_KEY_Scroll_Lock, 0x91},  // VK_SCROLL
};
}  // namespace

WPARAM VirtualKeyOfKeysym(uint32_t keysym) {
    if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) return 'A' + (keysym - XKB_KEY_a);
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z) return 'A' + (keysym - XKB_KEY_A);
    if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9) return '0' + (keysym - XKB_KEY_0);
    if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9) return VK_NUMPAD0 + (keysym - XKB_KEY_KP_0);
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F24) return VK_F1 + (keysym - XKB_KEY_F1);
    for (const KeyMapping& mapping : KEY_MAPPINGS) {
        if (mapping.keysym == keysym) return mapping.virtualKey;
    }
    return 0;
}

ButtonMessages ButtonMessagesOf(MouseButton button) {
    switch (button) {
    case MOUSE_BUTTON_LEFT: return {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON};
    case MOUSE_BUTTON_MIDDLE: return {WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON};
    case MOUSE_BUTTON_RIGHT: break;
    }
    return {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON};
}
