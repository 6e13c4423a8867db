// X events into the layer's input messages: keys (with virtual-key codes for the common keys),
// mouse buttons, the wheel and pointer motion in client coordinates, activation as focus and the
// window manager's active window move between programs, a window destroyed from outside, and the
// housekeeping events (exposure, size, stacking, mapping) that need no message. Sizes, mapping and
// destruction are taken only from the server's own events: any client can send an event that
// claims them (XSendEvent), and such a claim changes nothing.
#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include "platform/backend/virtual_keys.h"
#include "platform/backend/x11/x11_internal.h"

namespace {
void QueueKey(const XKeyEvent& key, bool pressed) {
    KeySym keysym = XkbKeycodeToKeysym(key.display, (KeyCode)key.keycode, 0, 0);
    WPARAM virtualKey = VirtualKeyOfKeysym((uint32_t)keysym);
    bool alt = (key.state & Mod1Mask) || virtualKey == VK_MENU;
    // Repeat count 1, scan code, the Alt context bit, and for a release the previous-state and
    // transition bits.
    DWORD flags = 1u | ((DWORD)((key.keycode - 8) & 0xFF) << 16) | (alt ? 1u << 29 : 0u) |
                  (pressed ? 0u : (1u << 30) | (1u << 31));
    UINT message = pressed ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    LayerQueueInput((HWND)(uintptr_t)key.window, message, virtualKey, (LPARAM)flags);
}

WPARAM MouseKeyState(unsigned int state) {
    WPARAM flags = 0;
    if (state & Button1Mask) flags |= MK_LBUTTON;
    if (state & Button2Mask) flags |= MK_MBUTTON;
    if (state & Button3Mask) flags |= MK_RBUTTON;
    if (state & ShiftMask) flags |= MK_SHIFT;
    if (state & ControlMask) flags |= MK_CONTROL;
    return flags;
}

bool QueueButton(const XButtonEvent& button, bool pressed) {
    HWND window = (HWND)(uintptr_t)button.window;
    WPARAM keys = MouseKeyState(button.state);
    if (button.button == Button4 || button.button == Button5) {
        if (!pressed) return false;
        int delta = button.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
        LayerQueueInput(window, WM_MOUSEWHEEL, MAKEWPARAM(keys, delta), MAKELPARAM(button.x_root, button.y_root));
        return true;
    }
    MouseButton which;
    switch (button.button) {
        case Button1: which = MOUSE_BUTTON_LEFT; break;
        case Button2: which = MOUSE_BUTTON_MIDDLE; break;
        case Button3: which = MOUSE_BUTTON_RIGHT; break;
        default: return false;
    }
    ButtonMessages messages = ButtonMessagesOf(which);
    // The key state after the event: the pressed button is down, the released one up.
    keys = pressed ? keys | messages.flag : keys & ~messages.flag;
    LayerQueueInput(window, pressed ? messages.down : messages.up, keys, MAKELPARAM(button.x, button.y));
    return true;
}

// WM_ACTIVATEAPP to each root window of ours, on a change only.
bool SetApplicationActive(bool active) {
    if (x11.applicationActive == active) return false;
    x11.applicationActive = active;
    LayerBroadcastInput(WM_ACTIVATEAPP, active, 0);
    return true;
}

bool OnFocusIn(const XFocusChangeEvent& focus) {
    if (focus.mode == NotifyUngrab || focus.detail == NotifyPointer || focus.detail == NotifyInferior) return false;
    return SetApplicationActive(true);
}

// Focus leaving for another program's window; the focus changes that a grab itself makes do not
// count.
bool OnFocusOut(const XFocusChangeEvent& focus) {
    if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab) return false;
    if (focus.detail == NotifyPointer || focus.detail == NotifyInferior) return false;
    Window now = 0;
    int revert = 0;
    XGetInputFocus(x11.display, &now, &revert);
    if (now == None || now == PointerRoot || X11IsOurWindowOrInside(now)) return false;
    return SetApplicationActive(false);
}

bool OnActiveWindowChanged(void) {
    Window active = X11ReadWindowProperty(x11.root, x11.netActiveWindow);
    if (active == x11.lastActiveWindow) return false;
    x11.lastActiveWindow = active;
    if (active == 0) return false;
    return SetApplicationActive(X11IsOurWindowOrInside(active));
}

// A saver inside a daemon's window fills it at every size the daemon gives it.
void ResizeHostedWindows(int width, int height) {
    for (const auto& [id, window] : x11.windows) {
        bool inHostWindow = window.role == BACKEND_ROLE_HOSTED || window.role == BACKEND_ROLE_OWN_WINDOW;
        if (!inHostWindow || window.gone) continue;
        XResizeWindow(x11.display, window.id, std::max(width, 1), std::max(height, 1));
    }
}

// The pointer position that input events carry, kept before the event becomes a message, whose
// position is read from it.
void NotePointer(const XEvent& event) {
    switch (event.type) {
        case KeyPress:
        case KeyRelease:
            if (event.xkey.same_screen) X11PointerSeen(event.xkey.x_root, event.xkey.y_root);
            break;
        case ButtonPress:
        case ButtonRelease:
            if (event.xbutton.same_screen) X11PointerSeen(event.xbutton.x_root, event.xbutton.y_root);
            break;
        case MotionNotify:
            if (event.xmotion.same_screen) X11PointerSeen(event.xmotion.x_root, event.xmotion.y_root);
            break;
        case EnterNotify:
        case LeaveNotify:
            if (event.xcrossing.same_screen) X11PointerSeen(event.xcrossing.x_root, event.xcrossing.y_root);
            X11PointerCrossed(event.xcrossing.window, event.type == EnterNotify && event.xcrossing.same_screen);
            break;
        default:
            break;
    }
}
}  // namespace

bool X11TranslateEvent(const XEvent& event) {
    if (X11TranslateHostWindowEvent(event)) return true;
    X11Window* window = X11FindOurWindow((uint32_t)event.xany.window);
    if (window) NotePointer(event);
    switch (event.type) {
        case KeyPress:
        case KeyRelease:
            if (!window) return false;
            QueueKey(event.xkey, event.type == KeyPress);
            return true;
        case ButtonPress:
        case ButtonRelease:
            return window && QueueButton(event.xbutton, event.type == ButtonPress);
        case MotionNotify:
            if (!window) return false;
            LayerQueueInput((HWND)(uintptr_t)event.xmotion.window, WM_MOUSEMOVE, MouseKeyState(event.xmotion.state),
                            MAKELPARAM(event.xmotion.x, event.xmotion.y));
            return true;
        case FocusIn:
            return window && OnFocusIn(event.xfocus);
        case FocusOut:
            return window && OnFocusOut(event.xfocus);
        case PropertyNotify:
            return event.xproperty.window == x11.root && event.xproperty.atom == x11.netActiveWindow &&
                   OnActiveWindowChanged();
        case Expose:
            if (window && !window->gone) {
                X11Repaint(window, event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
            }
            return false;
        case ConfigureNotify:
            if (event.xconfigure.send_event) return false;
            if (event.xconfigure.window == x11.root) {
                x11.screenWidth = event.xconfigure.width;
                x11.screenHeight = event.xconfigure.height;
            } else if (window && event.xconfigure.window == window->id) {
                if (window->width == event.xconfigure.width && window->height == event.xconfigure.height) return false;
                window->width = event.xconfigure.width;
                window->height = event.xconfigure.height;
                LayerWindowResized((uint32_t)window->id, window->width, window->height);
            } else if (event.xconfigure.window == x11.hostWindow) {
                ResizeHostedWindows(event.xconfigure.width, event.xconfigure.height);
            }
            return false;
        case VisibilityNotify:
            if (window && window->role == BACKEND_ROLE_FULL_SCREEN && event.xvisibility.state != VisibilityUnobscured) X11RaiseFullScreen();
            return false;
        case MapNotify:
        case UnmapNotify: {
            if (event.xany.send_event) return false;
            Window mapped = event.type == MapNotify ? event.xmap.window : event.xunmap.window;
            if (window && mapped == window->id) {
                X11GrabWindowMapped(window->id, event.type == MapNotify);
            } else if (event.type == MapNotify && event.xany.window == x11.root &&
                       !X11FindOurWindow((uint32_t)mapped)) {
                X11RaiseFullScreen();
            }
            // Mapped (again): the server holds no picture of it until the next present.
            if (window && event.xmap.window == window->id) window->showWhole = true;
            return false;
        }
        case DestroyNotify: {
            if (event.xdestroywindow.send_event) return false;
            X11Window* destroyed = X11FindOurWindow((uint32_t)event.xdestroywindow.window);
            if (!destroyed || destroyed->gone) return false;
            // Destroyed by the server with its parent: the layer runs the window's destruction,
            // then the record and the surface go.
            uint32_t id = (uint32_t)destroyed->id;
            destroyed->gone = true;
            LayerWindowGone(id);
            if (X11Window* record = X11FindOurWindow(id)) {
                X11FreeSurface(&record->surface);
                x11.windows.erase(id);
            }
            return true;
        }
        case ClientMessage:
            if (window && event.xclient.message_type == x11.wmProtocols &&
                (Atom)event.xclient.data.l[0] == x11.wmDeleteWindow) {
                LayerQueueInput((HWND)(uintptr_t)window->id, WM_CLOSE, 0, 0);
                return true;
            }
            return false;
        case MappingNotify:
            XRefreshKeyboardMapping((XMappingEvent*)&event.xmapping);
            return false;
        default:
            return false;
    }
}
