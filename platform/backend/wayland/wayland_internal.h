// What the wayland backend's files share: the connection and the globals bound from the
// registry, the outputs, the records of this process's windows with the surfaces that show them
// and the shared-memory frames that hold their pixels, the seat's input state, and the entry points each file
// provides to the others. Window IDs are made by this backend: unique among the session's Plivox
// processes (see wayland_window_list.h).
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/monotonic_clock.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

struct WaylandOutput {
    uint32_t name;  // the registry's name of the global
    wl_output* output;
    zxdg_output_v1* xdgOutput;
    // The logical rectangle in the compositor's space: from xdg_output when the compositor
    // offers it, else from the geometry and the current mode at the output's scale.
    int x, y, width, height;
    int modeWidth, modeHeight, scale, transform;
    bool logicalFromXdgOutput;
    bool ready;  // the first complete description has arrived
};

struct WaylandFrame;
struct WaylandSurface;

// A wl_shm buffer that shows one surface's part of a frame. The compositor may read it from the
// commit until it releases it.
struct WaylandSurfaceBuffer {
    WaylandFrame* frame;
    WaylandSurface* surface;
    wl_buffer* buffer;
    RECT region;  // the part of the window it shows, in window coordinates
    bool busy;    // committed and not yet released
};

struct WaylandWindow;

// A window's pixels in shared memory that the compositor maps too: a frame of the window's size
// (see wayland_present.cpp).
struct WaylandFrame {
    WaylandWindow* window;
    wl_shm_pool* pool;
    uint32_t* pixels;  // width × height of the window, rows top to bottom
    size_t bytes;
    // Rectangles of the window (window coordinates) drawn in another frame since this one was
    // drawn into, which it takes over before it is drawn into again.
    std::vector<RECT> stale;
    std::vector<std::unique_ptr<WaylandSurfaceBuffer>> buffers;
    uint64_t lastDrawnMs;  // when the layer last came to draw into it
};

struct WaylandWindow;
struct libdecor_frame;

// One wl_surface that shows a part of a window: a layer surface or a full-screen toplevel per
// output for the full-screen window, an xdg_toplevel for other top-level windows, a subsurface
// for a child.
struct WaylandSurface {
    WaylandWindow* window;
    wl_surface* surface;
    zwlr_layer_surface_v1* layerSurface;
    xdg_surface* xdgSurface;
    xdg_toplevel* toplevel;
    libdecor_frame* frame;  // a decorated toplevel: libdecor owns its xdg_surface and xdg_toplevel
    wl_subsurface* subsurface;
    uint32_t outputName;  // the output a full-screen surface covers, 0 otherwise
    int x, y;             // where the surface's top-left corner lies in the window's client area
    int width, height;    // the size the compositor configured
    bool configured;
    bool dirty;  // the whole surface waits to be shown, once its buffer is released
};

struct WaylandWindow {
    uint32_t id;
    // The saver's own window (BACKEND_ROLE_OWN_WINDOW) is an ordinary resizable toplevel: the window
    // follows its size and takes no input. BACKEND_ROLE_HOSTED is never made: Wayland shows no other
    // program's surfaces to us.
    BackendWindowRole role;
    uint32_t parent;  // children only
    std::string className, title;
    int x, y;  // screen position of a top-level window (as asked; the compositor places it), parent client of a child
    int width, height;
    // What the layer draws into: one frame at a time, `drawn`; the others wait for the compositor.
    std::vector<std::unique_ptr<WaylandFrame>> frames;
    WaylandFrame* drawn;
    uint32_t generation;  // changes when the pixels are made anew
    std::vector<std::unique_ptr<WaylandSurface>> surfaces;
    BackendCursor cursor;
    // Full screen: the compositor configured a surface to the whole layout (cage does), which then
    // shows all of the window alone.
    bool coversLayout;
};

// An input message for a window that the layer does not know yet.
struct WaylandHeldInput {
    uint32_t window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct WaylandConnection {
    wl_display* display;
    wl_registry* registry;
    wl_compositor* compositor;
    uint32_t compositorVersion;
    wl_subcompositor* subcompositor;
    wl_shm* shm;
    wl_seat* seat;
    xdg_wm_base* wmBase;
    zwlr_layer_shell_v1* layerShell;
    zxdg_output_manager_v1* outputManager;
    std::vector<std::unique_ptr<WaylandOutput>> outputs;
    std::map<uint32_t, std::unique_ptr<WaylandWindow>> windows;
    // Set by event handlers that queued input or called into the layer.
    bool delivered;
    // The window being made: the layer learns of it only once it is made, so its input from the
    // compositor meanwhile (a key while the compositor takes its time to place the pointer) is
    // held and handed on at the next wait.
    uint32_t creatingWindow;
    std::vector<WaylandHeldInput> heldInput;
    // The display request: the full-screen mode in a toplevel of our own (--window), or in a
    // window of another program, which Wayland cannot draw into.
    bool hostedInOwnWindow;

    // The seat's devices.
    wl_pointer* pointer;
    wl_keyboard* keyboard;
    xkb_context* xkbContext;
    xkb_keymap* keymap;
    xkb_state* keyState;

    // The pointer: the surface it is over, the serial of that enter, its position on that
    // surface, the last known position in screen coordinates, the buttons held (MK_ flags).
    WaylandSurface* pointerSurface;
    uint32_t pointerSerial;
    double pointerX, pointerY;
    POINT cursor;
    bool cursorKnown;
    WPARAM buttons;
    bool cursorApplied;  // the shape of the pointer surface's window has been set since the enter
    BackendCursor appliedCursor;
    double wheelRemainder;

    // The keyboard focus: the surface that has it; a leave waits until focusLossDueMs for an
    // enter that answers it (a keyboard added to the seat) before it counts as a loss.
    WaylandSurface* keyboardSurface;
    bool applicationActive;
    uint64_t focusLossDueMs;  // 0: no leave pending
};

extern WaylandConnection wl;

// The connection.
bool WaylandOpen(void);
void WaylandClose(void);
// The compositor is gone (or ended the connection): the run ends at once with exit code 0.
[[noreturn]] void WaylandConnectionLost(void);
// Dispatches events until done() holds or timeoutMs pass; false on timeout.
bool WaylandDispatchUntil(const std::function<bool()>& done, int timeoutMs);
// Sends everything and waits until the compositor has handled it (bounded); false on timeout.
bool WaylandRoundtrip(void);

// Outputs and the screen: the union of the outputs, its top-left corner at (0, 0).
void WaylandScreenRect(RECT* rect);
WaylandOutput* WaylandFindOutput(uint32_t name);
// Where an output's top-left corner lies on the screen.
POINT WaylandOutputOrigin(const WaylandOutput* output);
// Called when an output was described, changed or went: the full-screen windows follow.
void WaylandOutputsChanged(void);

// The event loop.
bool WaylandWait(uint64_t deadlineMs);
// Waits at most timeoutMs (-1: no limit) for events or a termination signal and reads the
// events without dispatching them; false when the connection failed.
bool WaylandReadEvents(int timeoutMs);

// Windows.
WaylandWindow* WaylandFindWindow(uint32_t id);
WaylandSurface* WaylandSurfaceOf(wl_surface* surface);
uint32_t WaylandCreateWindow(const BackendWindowDesc* desc);
void WaylandDestroyWindow(uint32_t window);
bool WaylandIsWindow(uint32_t window);
bool WaylandClientSize(uint32_t window, int* width, int* height);
uint32_t WaylandParentOf(uint32_t window);
uint32_t WaylandFindForeignWindow(const char* className, const char* title);
uint32_t WaylandForegroundWindow(void);
bool WaylandSetForegroundWindow(uint32_t window);
// Makes, places and drops the full-screen window's surfaces to match the outputs.
void WaylandArrangeFullScreen(WaylandWindow* window);
// Moves the full-screen surfaces to the layer below and lets them take no keys while a pop-up is
// over them (lowered), or back: a compositor may keep an older surface of the same layer above a
// newer one and give it the keyboard (sway does).
void WaylandLowerFullScreen(bool lowered);
// Resizes a window's pixels (keeping what overlaps) and tells the layer.
void WaylandResizeWindow(WaylandWindow* window, int width, int height);
void WaylandDestroySurface(WaylandSurface* surface);
// The screen position of a window's client area.
POINT WaylandWindowOrigin(const WaylandWindow* window);

// The xdg toplevels of our windows, plain or decorated: the size of a configure (0: ours to
// choose) applied to the window, the surface shown once the configure is acknowledged, and the
// compositor's close.
void WaylandToplevelConfigured(WaylandSurface* surface, int width, int height);
void WaylandToplevelShown(WaylandSurface* surface);
void WaylandToplevelClosed(WaylandWindow* window);
extern const char WAYLAND_APPLICATION_ID[];

// Decorations (libdecor). Whether a window of the role is an ordinary toplevel that is
// decorated: the saver in a window of its own and the top-level dialogs, never the full screen.
bool WaylandDecorated(BackendWindowRole role);
// Makes the surface a decorated toplevel with the title, transient for the owner's when it is
// decorated too; false where libdecor cannot, and the caller makes a plain toplevel.
bool WaylandDecorateToplevel(WaylandSurface* surface, const char* title, const WaylandSurface* owner);
// Keeps a decorated toplevel at one content size.
void WaylandFixDecoratedSize(WaylandSurface* surface, int width, int height);
// The first commit of a decorated toplevel, after which it is configured.
void WaylandMapDecorated(WaylandSurface* surface);
void WaylandUndecorate(WaylandSurface* surface);
void WaylandFreeDecorations(void);

// Surfaces and presenting.
// Makes the window's pixels anew at the size, which becomes the window's, keeping what overlaps of
// the old ones (black elsewhere); false when memory runs out.
bool WaylandMakeFrames(WaylandWindow* window, int width, int height);
void WaylandFreeFrames(WaylandWindow* window);
// The pixels that the window's frame to be drawn into holds; null when it has none.
uint32_t* WaylandDrawnPixels(WaylandWindow* window);
// True when a frame is free to be drawn into without making another one.
bool WaylandFrameFree(const WaylandWindow* window);
bool WaylandWindowSurface(uint32_t window, BackendSurface* surface);
void WaylandPresent(uint32_t window, const RECT* rects, int count);
// Marks the pixels of the window as made anew (see BackendSurface).
void WaylandPixelsRenewed(WaylandWindow* window);
// Shows the whole of the surface (a new size, a new surface).
void WaylandShowWholeSurface(WaylandSurface* surface);
// Destroys the surface's buffers (a new size or place, or the surface goes); a buffer that the
// compositor holds keeps its memory on the compositor's side.
void WaylandForgetSurfaceBuffers(WaylandSurface* surface);

// Input.
// Gives an input message for one of our windows to the layer.
void WaylandQueueInput(const WaylandWindow* window, UINT message, WPARAM wParam, LPARAM lParam);
// Gives the layer the input held while a window was being made; false when there was none.
bool WaylandHandOnHeldInput(void);
void WaylandSeatCapabilities(uint32_t capabilities);
void WaylandReleaseInput(void);
// Turns a keyboard leave that no enter answered into a loss of activation, once it is due.
void WaylandCheckFocusLoss(uint64_t nowMs);
// Forgets the input state that refers to a surface about to be destroyed.
void WaylandForgetSurface(WaylandSurface* surface);
// WM_ACTIVATEAPP to each root window of ours, on a change only.
void WaylandSetApplicationActive(bool active);

// Cursors.
void WaylandSetCursor(uint32_t window, BackendCursor cursor);
// Sets the shape of the window under the pointer, if it is not set since the enter.
void WaylandApplyCursor(void);
bool WaylandCursorPos(POINT* point);
void WaylandFreeCursors(void);


