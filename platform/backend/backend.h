// The tables between the Win32 layer and what the machine provides: a display driver (x11,
// wayland, and the test bench's headless one) and a sound output (alsa, and the bench's), each a
// table of named entries filled in its own folder and chosen by name, apart from the other. The
// layer's user32, gdi32 and winmm call only these entries; the drivers make windows, move pixels
// and deliver input, and Win32's behaviour stays in the layer. Window identifiers are the
// display's native 32-bit IDs (X window IDs under x11, IDs of the driver's own making under
// wayland and headless) and are used unchanged as window handles. Also what the drivers share
// with the layer: window roles, the process entry's request of the display, and the calls back
// into user32.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Pixels of a window or bitmap: 32 bits each, 0x00RRGGBB, rows top to bottom.
struct BackendSurface {
    uint32_t* pixels;
    int width;
    int height;
    int stride;  // in pixels
    // Window surfaces: changes whenever the backend makes the pixels anew (a new surface, a
    // resize), even at the same address and size, so that what the layer knew of them no longer
    // holds. 0 for bitmaps.
    uint32_t generation;
};

// What a window is to the display. user32 decides it once, from the window's styles, its owner and
// what the process entry asked of the display; the drivers go by it alone.
enum BackendWindowRole {
    // The saver over the whole screen: borderless, above every other window, holding the keyboard
    // and the pointer.
    BACKEND_ROLE_FULL_SCREEN,
    // The full-screen saver drawn inside a foreign window that a screen-saver daemon gave
    // (HOST_WINDOW_GIVEN: --window-id, or XSCREENSAVER_WINDOW for /s); the daemon keeps the
    // input. Only x11 can draw into another program's window.
    BACKEND_ROLE_HOSTED,
    // The full-screen saver in a managed window of the backend's own (HOST_WINDOW_OWN), which starts
    // at OWN_WINDOW_WIDTH x OWN_WINDOW_HEIGHT cut to the screen and may be resized; its keys and its
    // close end the run.
    BACKEND_ROLE_OWN_WINDOW,
    // A managed top-level window at the size the layer laid out (a dialog), transient for its owner
    // when it has one.
    BACKEND_ROLE_DIALOG,
    // A top-most pop-up (top-most itself, or owned by a top-most window): above its owner and the
    // full-screen saver, and taking the keys while it shows (a message box over the saver).
    BACKEND_ROLE_POPUP,
    // Inside its parent's client area (a preview, a dialog's control).
    BACKEND_ROLE_CHILD,
};

// The saver's own window: the size it starts at and its title (and class).
constexpr int OWN_WINDOW_WIDTH = 800;
constexpr int OWN_WINDOW_HEIGHT = 600;
constexpr char OWN_WINDOW_TITLE[] = "Plivox";
// The name that the desktop knows the program's windows by (X's WM_CLASS name, Wayland's app id).
constexpr char APPLICATION_ID[] = "plivox";

struct BackendWindowDesc {
    const char* className;
    const char* title;
    BackendWindowRole role;
    int x, y, width, height;  // screen coordinates for top-level windows, parent client for children
    uint32_t parent;          // children only: the parent, ours or foreign
    uint32_t owner;           // top-level windows only: the window this one belongs to, or 0
};

enum BackendCursor { BACKEND_CURSOR_NONE = 0, BACKEND_CURSOR_ARROW = 1 };

struct DisplayBackend {
    const char* name;
    // Connects to the display; false when there is none or it cannot be drawn on, after one line
    // on standard error that says which.
    bool (*open)(void);
    void (*close)(void);
    // Milliseconds on the backend's clock (virtual on the headless backend).
    uint64_t (*nowMs)(void);
    // Waits until input has been queued (LayerQueueInput) or the clock reaches deadlineMs
    // (UINT64_MAX: no deadline). Returns false when the display is gone for good.
    bool (*wait)(uint64_t deadlineMs);
    // The rectangle of the whole screen, or of the window the full screen is drawn into (a
    // daemon's, or the saver's own).
    void (*screenRect)(RECT* rect);
    // Creates a visible native window as its role says; returns its ID, 0 on failure.
    uint32_t (*createWindow)(const BackendWindowDesc* desc);
    void (*destroyWindow)(uint32_t window);
    // Any window of the display, foreign ones included.
    bool (*isWindow)(uint32_t window);
    bool (*clientSize)(uint32_t window, int* width, int* height);
    // The parent of a foreign window, 0 when it is top-level or unknown.
    uint32_t (*parentOf)(uint32_t window);
    // Searches the top-level windows of the display by class and title; either may be null
    // (any). Top level as on the platform: windows without a parent. Under x11 these are
    // the children of the root window and the client windows that a reparenting window manager
    // has framed (those that carry WM_STATE); a window inside another window is never found.
    uint32_t (*findWindow)(const char* className, const char* title);
    uint32_t (*foregroundWindow)(void);
    bool (*setForegroundWindow)(uint32_t window);
    bool (*cursorPos)(POINT* point);
    void (*setCursor)(uint32_t window, BackendCursor cursor);
    // The window's pixels, valid until the next call that changes its size; false without one.
    bool (*windowSurface)(uint32_t window, BackendSurface* surface);
    // Shows the given client rectangles of the window's pixels on the screen: the damage of one
    // write, possibly none. After an exposure, a map, a resize or a new surface the whole
    // surface is shown instead, since the screen no longer holds what was shown before.
    void (*present)(uint32_t window, const RECT* rects, int count);
};

// The sound output under winmm. winmm keeps the devices and their queues and hands the backend
// one buffer at a time per device as a voice; the backend plays every voice at once, mixed, and
// reports each one back with WinmmVoiceDone (platform/winmm/winmm_internal.h) once it has
// consumed its bytes.
struct SoundBackend {
    const char* name;
    // Called for every wave device that opens, with no lock of winmm held; false when there is no
    // usable output. It never waits on the output for longer than a short bounded time (about
    // 100 ms): an output that has not answered by then counts as open, and as lost if it fails
    // or stays silent later.
    bool (*open)(void);
    // Called for every wave device that has closed.
    void (*close)(void);
    // Starts playing `bytes` sample bytes in `format` (a PCM format that winmm accepted) as the
    // voice with that number; the bytes stay valid until the voice is done or stopped.
    void (*play)(uint64_t voice, const WAVEFORMATEX* format, const BYTE* samples, DWORD bytes);
    // Stops the voice if it still plays; once stop returns its bytes are no longer read (a
    // WinmmVoiceDone for it that still arrives is ignored).
    void (*stop)(uint64_t voice);
};

// The active backends, each picked by the name in its table: a display ("x11", "wayland") and, on
// its own, a sound output ("alsa"); false for an unknown name, which leaves the active one.
// PlatformUseBackend makes any pair of tables the active one (the test bench, or a table that a
// test wraps). With sound set off, ActiveSound is an output that never opens, as on a machine
// without sound.
bool PlatformSelectDisplay(const char* name);
bool PlatformSelectSound(const char* name);
void PlatformUseBackend(const DisplayBackend* display, const SoundBackend* sound);
void PlatformSetSoundOff(bool off);
const DisplayBackend* ActiveDisplay(void);
const SoundBackend* ActiveSound(void);

// What the Linux process entry asks of the display before it opens, resolved there once from the
// switches and the environment. The strings live as long as the process.
enum HostWindowChoice {
    HOST_WINDOW_NONE,   // the full screen is a window of the backend's own that covers the screen
    HOST_WINDOW_GIVEN,  // the full screen is drawn inside givenWindow, a daemon's window
    HOST_WINDOW_OWN,    // the full screen is drawn inside a managed top-level window (--window)
};
struct DisplayRequest {
    const char* displayName;   // null: the DISPLAY variable
    HostWindowChoice hostWindow;
    uint32_t givenWindow;      // 0 when what named it is no window ID
    const char* unusableNote;  // HOST_WINDOW_GIVEN: the line to print when givenWindow cannot be used
};
void PlatformRequestDisplay(const DisplayRequest* request);
const DisplayRequest* PlatformDisplayRequest(void);

// Called by backends, implemented by the layer's user32: queues one input message for a window
// of ours (mouse, key, activation, power, registered messages), in arrival order.
void LayerQueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Called by backends for events that the platform broadcasts (activation, power): queues one
// input message for every root window of ours (one whose parent is not ours), in arrival order.
void LayerBroadcastInput(UINT message, WPARAM wParam, LPARAM lParam);
// Called by a backend when one of our windows was destroyed from outside (its parent went away):
// the layer runs its destruction as DestroyWindow would.
void LayerWindowGone(uint32_t window);
// Called by a backend when one of our windows was resized from outside (the daemon window it
// fills changed size): the layer's client size follows.
void LayerWindowResized(uint32_t window, int width, int height);
// Called by a backend when a close of the whole run was requested (SIGTERM, SIGINT): the layer
// posts WM_CLOSE to every top-level window of ours, or ends the modal loop of a dialog.
void LayerRequestClose(void);
