// The table between the Win32 layer and what the machine provides. The layer's user32, gdi32 and
// winmm call only these entries; each backend (headless, x11, alsa) fills one table in its own
// folder. Window identifiers are the backend's native 32-bit IDs (X window IDs under x11) and are
// used unchanged as window handles.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Pixels of a window or bitmap: 32 bits each, 0x00RRGGBB, rows top to bottom.
struct BackendSurface {
    uint32_t* pixels;
    int width;
    int height;
    int stride;  // in pixels
    // Window surfaces: changes whenever the backend makes the pixels anew or writes them itself
    // (text), so that what the layer knew of them no longer holds; pixels that move with the same
    // generation hold the same picture. 0 for bitmaps.
    uint32_t generation;
};

struct BackendWindowDesc {
    const char* className;
    const char* title;
    DWORD style;
    DWORD exStyle;
    int x, y, width, height;  // screen coordinates for top-level windows, parent client for children
    uint32_t parent;          // 0 for a top-level window
    uint32_t owner;           // top-level windows only: the window this one is transient for, or 0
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
    // The rectangle of the whole screen (or of the window a screen-saver daemon gave us).
    void (*screenRect)(RECT* rect);
    // Creates a visible native window; returns its ID, 0 on failure.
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
    // A modal message box; returns the button pressed (IDOK).
    int (*messageBox)(uint32_t owner, const char* text, const char* caption, UINT type);
    // Draws one line of 8-bit text (Latin-1) centred in a rectangle of the window's client area,
    // in the backend's sans face at the point size, into the window's pixels; the layer presents.
    void (*drawText)(uint32_t window, const RECT* rect, const char* text, int pointSize, COLORREF color);
    // The dialog base units of that face at the point size: the average width of the letters
    // A-Z and a-z, and the line height, in pixels; false when there is no such font.
    bool (*textMetrics)(int pointSize, int* averageWidth, int* height);
};

// The sound output under winmm. winmm keeps the devices and their queues and hands the backend
// one buffer at a time per device as a voice; the backend plays every voice at once, mixed, and
// reports each one back with WinmmVoiceDone (platform/winmm/winmm_internal.h) once it has
// consumed its bytes.
enum SoundCall { SOUND_CALL_OPEN, SOUND_CALL_PREPARE, SOUND_CALL_WRITE };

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
    // Test faults: true when this call of winmm should fail. Null: never.
    bool (*fails)(SoundCall call);
};

// The active backends. PlatformSelectBackend picks a display backend by name ("headless", "x11",
// "wayland") together with its sound backend; false for an unknown name. With sound set off,
// ActiveSound is a backend without a usable output, as on a machine without sound.
bool PlatformSelectBackend(const char* name);
void PlatformSetSoundOff(bool off);
const DisplayBackend* ActiveDisplay(void);
const SoundBackend* ActiveSound(void);

// What the Linux process entry asks of the display before it opens: the x11 backend reads it in
// open; the headless backend has no use for it. The strings live as long as the process.
enum HostWindowChoice {
    HOST_WINDOW_FROM_ENVIRONMENT,  // the window that XSCREENSAVER_WINDOW names, when it is set
    HOST_WINDOW_GIVEN,             // givenWindow (--window-id), whatever the environment says
    HOST_WINDOW_OWN,               // a managed top-level window of the backend's own (--window)
};
struct DisplayRequest {
    const char* displayName;      // null: the DISPLAY variable
    HostWindowChoice hostWindow;
    uint32_t givenWindow;
    const char* givenWindowText;  // givenWindow as it was written, for messages
};
void PlatformRequestDisplay(const DisplayRequest* request);
const DisplayRequest* PlatformDisplayRequest(void);
// Reads a window ID as daemons and tools write it: 0x and hexadecimal digits, or decimal digits,
// within 32 bits and with nothing around them; false for anything else.
bool PlatformParseWindowId(const char* text, uint32_t* window);

// Called by backends, implemented by the layer's user32: queues one input message for a window
// of ours (mouse, key, activation, power, registered messages), in arrival order.
void LayerQueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Called by backends for events that the platform broadcasts (power): queues one input message
// for every root window of ours (one whose parent is not ours), in arrival order.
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
