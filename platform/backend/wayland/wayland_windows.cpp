// Windows of this process by their role and the surfaces that show them: the full-screen window
// as one layer surface per output on the overlay layer (anchored on all edges, over every
// exclusive zone, taking the keyboard), or a full-screen xdg_toplevel per output where the
// compositor has no layer shell; a pop-up over it alone on the overlay layer, taking the keyboard
// while the full screen steps down; other top-level windows as xdg_toplevels; children as
// subsurfaces of their parent. Also the questions about any window: other Plivox processes'
// windows come from the session's window list.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/backend/rectangles.h"
#include "platform/backend/wayland/wayland_internal.h"
#include "platform/backend/wayland/wayland_window_list.h"

namespace {
uint32_t surfaceGeneration = 0;
// How long the compositor may take to configure a new surface, and after that to say where the
// pointer is (the saver reads the position once its window exists, and measures every move from
// it). The full screen lies under the pointer wherever it is, so the compositor says so; mutter
// takes more than a second to.
constexpr int CONFIGURE_TIMEOUT_MS = 2000;
constexpr int POINTER_ENTER_TIMEOUT_MS = 250;
constexpr int FULL_SCREEN_POINTER_ENTER_TIMEOUT_MS = 3000;
const char LAYER_NAMESPACE[] = "plivox";

uint32_t NewWindowId(void) {
    for (uint32_t index = 1; index <= WINDOW_LIST_MAX_INDEX; index++) {
        uint32_t id = WindowListHandle(getpid(), index);
        if (id != 0 && !wl.windows.count(id)) return id;
    }
    return 0;
}

void SurfaceSizeChanged(WaylandSurface* surface, int width, int height) {
    if (surface->width == width && surface->height == height) return;
    surface->width = width;
    surface->height = height;
    // Buffers of the old size are of no further use.
    WaylandForgetSurfaceBuffers(surface);
}

// Layer surfaces: the compositor gives the output's size.
void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
    WaylandSurface* surface = (WaylandSurface*)data;
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    SurfaceSizeChanged(surface, ClampWindowSide((int)width), ClampWindowSide((int)height));
    bool first = !surface->configured;
    surface->configured = true;
    if (!first) WaylandShowWholeSurface(surface);
}

// Layer surfaces of the full screen that the compositor closed, by the sync request that
// answers once it has sent everything that came with the close.
struct ClosedLayer {
    uint32_t window, outputName;
};
std::map<wl_callback*, ClosedLayer> closedLayers;

// An output that is still there after the close: the compositor closed the saver itself (KWin
// does so for a window closed on one output), which ends it as the xdg close does. Where the
// output went, a surface is made again when the outputs change.
void OnClosedLayerSynced(void*, wl_callback* callback, uint32_t) {
    ClosedLayer closed = closedLayers[callback];
    closedLayers.erase(callback);
    wl_callback_destroy(callback);
    WaylandWindow* window = WaylandFindWindow(closed.window);
    if (window && WaylandFindOutput(closed.outputName)) WaylandQueueInput(window, WM_CLOSE, 0, 0);
}

const wl_callback_listener CLOSED_LAYER_LISTENER = {OnClosedLayerSynced};

// The surface goes at once. A compositor removes an output's global around the closes of its
// surfaces, so what the close means is decided after a round trip.
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
    WaylandSurface* surface = (WaylandSurface*)data;
    if (surface->outputName != 0) {
        wl_callback* synced = wl_display_sync(wl.display);
        closedLayers[synced] = {surface->window->id, surface->outputName};
        wl_callback_add_listener(synced, &CLOSED_LAYER_LISTENER, nullptr);
    }
    WaylandDestroySurface(surface);
}

const zwlr_layer_surface_v1_listener LAYER_LISTENER = {OnLayerConfigure, OnLayerClosed};

// xdg toplevels: the size arrives with the toplevel's configure and applies with the surface's.
struct ToplevelSize {
    int width, height;
};
std::map<WaylandSurface*, ToplevelSize> pendingSizes;

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    pendingSizes[(WaylandSurface*)data] = {ClampWindowSide(width), ClampWindowSide(height)};
}

void OnToplevelClose(void* data, xdg_toplevel*) { WaylandToplevelClosed(((WaylandSurface*)data)->window); }

void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener TOPLEVEL_LISTENER = {OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                                 OnToplevelCapabilities};

// A full-screen size that is the whole layout of several outputs, not the output's own.
bool CoversLayout(const WaylandOutput* output, int width, int height) {
    RECT screen;
    WaylandScreenRect(&screen);
    return output && wl.outputs.size() > 1 && width == screen.right && height == screen.bottom &&
           (width != output->width || height != output->height);
}

// The compositor places that surface at the layout's origin: it shows the whole window, and the
// other outputs' surfaces, which it would lay over the same place, go.
void ShowLayoutAlone(WaylandSurface* layout) {
    WaylandWindow* window = layout->window;
    window->coversLayout = true;
    layout->x = 0;
    layout->y = 0;
    std::vector<WaylandSurface*> others;
    for (auto& surface : window->surfaces) {
        if (surface.get() != layout) others.push_back(surface.get());
    }
    for (WaylandSurface* other : others) WaylandDestroySurface(other);
}

void OnXdgSurfaceConfigure(void* data, xdg_surface* xdgSurface, uint32_t serial) {
    WaylandSurface* surface = (WaylandSurface*)data;
    xdg_surface_ack_configure(xdgSurface, serial);
    ToplevelSize size = {0, 0};
    if (auto pending = pendingSizes.find(surface); pending != pendingSizes.end()) {
        size = pending->second;
        pendingSizes.erase(pending);
    }
    WaylandToplevelConfigured(surface, size.width, size.height);
    WaylandToplevelShown(surface);
}

const xdg_surface_listener XDG_SURFACE_LISTENER = {OnXdgSurfaceConfigure};

WaylandSurface* AddSurface(WaylandWindow* window) {
    auto surface = std::make_unique<WaylandSurface>();
    *surface = {};
    surface->window = window;
    surface->surface = wl_compositor_create_surface(wl.compositor);
    window->surfaces.push_back(std::move(surface));
    return window->surfaces.back().get();
}

// An xdg toplevel with the title, decorated where the window is an ordinary one and libdecor
// can decorate it, transient for the owner's toplevel when there is one.
void MakeToplevelRole(WaylandSurface* surface, const char* title, const WaylandSurface* owner = nullptr) {
    if (WaylandDecorated(surface->window->role) && WaylandDecorateToplevel(surface, title, owner)) return;
    surface->xdgSurface = xdg_wm_base_get_xdg_surface(wl.wmBase, surface->surface);
    xdg_surface_add_listener(surface->xdgSurface, &XDG_SURFACE_LISTENER, surface);
    surface->toplevel = xdg_surface_get_toplevel(surface->xdgSurface);
    xdg_toplevel_add_listener(surface->toplevel, &TOPLEVEL_LISTENER, surface);
    xdg_toplevel_set_title(surface->toplevel, title);
    xdg_toplevel_set_app_id(surface->toplevel, APPLICATION_ID);
    if (owner && owner->toplevel) xdg_toplevel_set_parent(surface->toplevel, owner->toplevel);
}

// A toplevel of one size: dialogs and message boxes keep the size the layer laid them out for.
void FixToplevelSize(WaylandSurface* surface, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (surface->frame) {
        WaylandFixDecoratedSize(surface, width, height);
        return;
    }
    xdg_toplevel_set_min_size(surface->toplevel, width, height);
    xdg_toplevel_set_max_size(surface->toplevel, width, height);
}

// The first commit of a toplevel, which the compositor answers with its configure.
void CommitToplevelRole(WaylandSurface* surface) {
    if (surface->frame) {
        WaylandMapDecorated(surface);
    } else {
        wl_surface_commit(surface->surface);
    }
}

void AddOutputSurface(WaylandWindow* window, WaylandOutput* output) {
    WaylandSurface* surface = AddSurface(window);
    surface->outputName = output->name;
    if (wl.layerShell) {
        surface->layerSurface = zwlr_layer_shell_v1_get_layer_surface(wl.layerShell, surface->surface, output->output,
                                                                      ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, LAYER_NAMESPACE);
        zwlr_layer_surface_v1_add_listener(surface->layerSurface, &LAYER_LISTENER, surface);
        zwlr_layer_surface_v1_set_anchor(surface->layerSurface,
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(surface->layerSurface, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(surface->layerSurface, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(surface->layerSurface,
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else {
        MakeToplevelRole(surface, window->title.c_str());
        xdg_toplevel_set_fullscreen(surface->toplevel, output->output);
    }
    wl_surface_commit(surface->surface);
}

bool Configured(const WaylandWindow* window) {
    for (const auto& surface : window->surfaces) {
        if (!surface->configured) return false;
    }
    return true;
}

// Waits until the compositor has configured every surface of the window and shows them, so
// that they are mapped; then until it has said where the pointer is, if there is one.
void MapSurfaces(uint32_t id) {
    WaylandDispatchUntil(
        [id] {
            WaylandWindow* window = WaylandFindWindow(id);
            return !window || Configured(window);
        },
        CONFIGURE_TIMEOUT_MS);
    WaylandWindow* window = WaylandFindWindow(id);
    if (!window) return;
    for (auto& surface : window->surfaces) WaylandShowWholeSurface(surface.get());
    WaylandRoundtrip();
    if (wl.pointer && !wl.cursorKnown) {
        int timeoutMs = window->role == BACKEND_ROLE_FULL_SCREEN ? FULL_SCREEN_POINTER_ENTER_TIMEOUT_MS : POINTER_ENTER_TIMEOUT_MS;
        WaylandDispatchUntil([] { return !wl.pointer || wl.cursorKnown; }, timeoutMs);
    }
}

WaylandSurface* OwnerSurfaceOf(uint32_t id) {
    WaylandWindow* window = WaylandFindWindow(id);
    if (!window || window->role == BACKEND_ROLE_FULL_SCREEN || window->surfaces.empty()) return nullptr;
    return window->surfaces[0]->toplevel ? window->surfaces[0].get() : nullptr;
}

bool FullScreenShown(void) {
    return std::any_of(wl.windows.begin(), wl.windows.end(),
                       [](const auto& entry) { return entry.second->role == BACKEND_ROLE_FULL_SCREEN; });
}

// A pop-up on the overlay layer, over the full screen.
bool OnOverlay(const WaylandWindow* window) {
    return window->role == BACKEND_ROLE_POPUP && !window->surfaces.empty() && window->surfaces[0]->layerSurface;
}

// Whether a pop-up can be shown: over the full screen with the layer shell, else as a toplevel.
bool PopupShowable(void) { return wl.wmBase || (wl.layerShell && FullScreenShown()); }

// A toplevel at the size the layer laid out, above its owner's toplevel if it has one.
void AddFixedToplevel(WaylandWindow* window, uint32_t owner) {
    WaylandSurface* surface = AddSurface(window);
    MakeToplevelRole(surface, window->title.c_str(), OwnerSurfaceOf(owner));
    FixToplevelSize(surface, window->width, window->height);
    CommitToplevelRole(surface);
}

void AddPopupSurface(WaylandWindow* window, uint32_t owner) {
    if (!wl.layerShell || !FullScreenShown()) {
        AddFixedToplevel(window, owner);
        return;
    }
    // Alone on the overlay layer: a compositor may keep an older surface of the same layer above a
    // newer one and give it the keyboard (sway does).
    WaylandLowerFullScreen(true);
    WaylandSurface* surface = AddSurface(window);
    surface->layerSurface = zwlr_layer_shell_v1_get_layer_surface(wl.layerShell, surface->surface, nullptr,
                                                                  ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, LAYER_NAMESPACE);
    zwlr_layer_surface_v1_add_listener(surface->layerSurface, &LAYER_LISTENER, surface);
    zwlr_layer_surface_v1_set_size(surface->layerSurface, (uint32_t)std::max(window->width, 1),
                                   (uint32_t)std::max(window->height, 1));
    zwlr_layer_surface_v1_set_keyboard_interactivity(surface->layerSurface,
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    wl_surface_commit(surface->surface);
}
}  // namespace

void WaylandToplevelConfigured(WaylandSurface* surface, int width, int height) {
    WaylandWindow* window = surface->window;
    if (window->role == BACKEND_ROLE_FULL_SCREEN) {
        // A size of 0 leaves it to us: the output's.
        const WaylandOutput* output = WaylandFindOutput(surface->outputName);
        if (width == 0) width = output ? output->width : surface->width;
        if (height == 0) height = output ? output->height : surface->height;
        SurfaceSizeChanged(surface, width, height);
        if (!window->coversLayout && CoversLayout(output, width, height)) ShowLayoutAlone(surface);
    } else if (window->role == BACKEND_ROLE_OWN_WINDOW) {
        // A window of its own follows the size it is given (0: the size it has).
        WaylandResizeWindow(window, width > 0 ? width : window->width, height > 0 ? height : window->height);
        SurfaceSizeChanged(surface, window->width, window->height);
    } else {
        // Other top-level windows keep the size the layer gave them.
        SurfaceSizeChanged(surface, window->width, window->height);
    }
}

void WaylandToplevelShown(WaylandSurface* surface) {
    bool first = !surface->configured;
    surface->configured = true;
    if (!first) WaylandShowWholeSurface(surface);
}

void WaylandToplevelClosed(WaylandWindow* window) {
    if (window->role == BACKEND_ROLE_OWN_WINDOW) {
        // Closing a window of its own ends the run, as SIGTERM does.
        LayerRequestClose();
        wl.delivered = true;
        return;
    }
    WaylandQueueInput(window, WM_CLOSE, 0, 0);
}

void WaylandPixelsRenewed(WaylandWindow* window) { window->generation = ++surfaceGeneration; }

WaylandWindow* WaylandFindWindow(uint32_t id) {
    auto found = wl.windows.find(id);
    return found == wl.windows.end() ? nullptr : found->second.get();
}

WaylandSurface* WaylandSurfaceOf(wl_surface* surface) {
    if (!surface) return nullptr;
    for (auto& [id, window] : wl.windows) {
        for (auto& candidate : window->surfaces) {
            if (candidate->surface == surface) return candidate.get();
        }
    }
    return nullptr;
}

POINT WaylandWindowOrigin(const WaylandWindow* window) {
    if (window->role != BACKEND_ROLE_CHILD) return {window->x, window->y};
    const WaylandWindow* parent = WaylandFindWindow(window->parent);
    POINT origin = parent ? WaylandWindowOrigin(parent) : POINT{0, 0};
    return {origin.x + window->x, origin.y + window->y};
}

void WaylandResizeWindow(WaylandWindow* window, int width, int height) {
    width = ClampWindowSide(width);
    height = ClampWindowSide(height);
    if (window->width == width && window->height == height) return;
    // Without memory for the new size the window has no pixels: the layer draws nothing.
    WaylandMakeFrames(window, width, height);
    WaylandPixelsRenewed(window);
    LayerWindowResized(window->id, width, height);
    wl.delivered = true;
}

void WaylandDestroySurface(WaylandSurface* surface) {
    WaylandWindow* window = surface->window;
    WaylandForgetSurface(surface);
    pendingSizes.erase(surface);
    WaylandForgetSurfaceBuffers(surface);
    if (surface->subsurface) wl_subsurface_destroy(surface->subsurface);
    if (surface->layerSurface) zwlr_layer_surface_v1_destroy(surface->layerSurface);
    if (surface->frame) WaylandUndecorate(surface);
    if (surface->toplevel) xdg_toplevel_destroy(surface->toplevel);
    if (surface->xdgSurface) xdg_surface_destroy(surface->xdgSurface);
    wl_surface_destroy(surface->surface);
    std::erase_if(window->surfaces, [surface](const std::unique_ptr<WaylandSurface>& s) { return s.get() == surface; });
}

void WaylandArrangeFullScreen(WaylandWindow* window) {
    std::vector<WaylandSurface*> orphans;
    for (auto& surface : window->surfaces) {
        const WaylandOutput* output = WaylandFindOutput(surface->outputName);
        if (!output || !output->ready) orphans.push_back(surface.get());
    }
    for (WaylandSurface* orphan : orphans) WaylandDestroySurface(orphan);
    // The surface that showed the whole layout went with its output: one per output again.
    if (window->surfaces.empty()) window->coversLayout = false;
    for (auto& output : wl.outputs) {
        if (!output->ready || window->coversLayout) continue;
        bool covered = std::any_of(window->surfaces.begin(), window->surfaces.end(),
                                   [&](const std::unique_ptr<WaylandSurface>& s) { return s->outputName == output->name; });
        if (!covered) AddOutputSurface(window, output.get());
    }
    // The window covers the whole screen at (0, 0) and follows it; each surface shows the part
    // of the window where its output lies.
    RECT screen;
    WaylandScreenRect(&screen);
    if (screen.right > 0 && screen.bottom > 0) WaylandResizeWindow(window, screen.right, screen.bottom);
    for (auto& surface : window->surfaces) {
        const WaylandOutput* output = WaylandFindOutput(surface->outputName);
        POINT origin = window->coversLayout ? POINT{0, 0} : WaylandOutputOrigin(output);
        int x = origin.x - window->x, y = origin.y - window->y;
        if (x == surface->x && y == surface->y) continue;
        surface->x = x;
        surface->y = y;
        // Its buffers show another part of the window.
        WaylandForgetSurfaceBuffers(surface.get());
        if (surface->configured) WaylandShowWholeSurface(surface.get());
    }
}

void WaylandLowerFullScreen(bool lowered) {
    for (auto& [id, window] : wl.windows) {
        if (window->role != BACKEND_ROLE_FULL_SCREEN) continue;
        for (auto& surface : window->surfaces) {
            if (!surface->layerSurface) continue;
            if (zwlr_layer_surface_v1_get_version(surface->layerSurface) >= ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION) {
                zwlr_layer_surface_v1_set_layer(surface->layerSurface, lowered ? ZWLR_LAYER_SHELL_V1_LAYER_TOP
                                                                               : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY);
            }
            zwlr_layer_surface_v1_set_keyboard_interactivity(
                surface->layerSurface, lowered ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE
                                               : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
            wl_surface_commit(surface->surface);
        }
    }
    wl_display_flush(wl.display);
}

uint32_t WaylandCreateWindow(const BackendWindowDesc* desc) {
    if (!wl.display || !desc) return 0;
    uint32_t id = NewWindowId();
    if (id == 0) return 0;
    bool child = desc->role == BACKEND_ROLE_CHILD;
    WaylandWindow* parent = child ? WaylandFindWindow(desc->parent) : nullptr;
    switch (desc->role) {
    case BACKEND_ROLE_CHILD:
        // Only a window of ours can hold a child: Wayland shows no other client's surfaces to us.
        if (!parent || parent->surfaces.empty() || !wl.subcompositor) return 0;
        break;
    case BACKEND_ROLE_HOSTED:
        fputs("plivox: on Wayland the saver cannot be drawn into another program's window\n", stderr);
        return 0;
    case BACKEND_ROLE_FULL_SCREEN: break;
    case BACKEND_ROLE_POPUP:
        if (!PopupShowable()) return 0;
        break;
    case BACKEND_ROLE_OWN_WINDOW:
    case BACKEND_ROLE_DIALOG:
        if (!wl.wmBase) return 0;
        break;
    }

    auto record = std::make_unique<WaylandWindow>();
    WaylandWindow* window = record.get();
    window->id = id;
    window->role = desc->role;
    window->parent = child ? desc->parent : 0;
    window->className = desc->className ? desc->className : "";
    window->title = desc->title ? desc->title : "";
    window->x = desc->x;
    window->y = desc->y;
    WaylandMakeFrames(window, ClampWindowSide(desc->width), ClampWindowSide(desc->height));
    WaylandPixelsRenewed(window);
    // The saver's class names no cursor: none shows over the full screen until one is set.
    window->cursor = window->role == BACKEND_ROLE_FULL_SCREEN ? BACKEND_CURSOR_NONE : BACKEND_CURSOR_ARROW;
    wl.windows[id] = std::move(record);
    wl.creatingWindow = id;

    switch (window->role) {
    case BACKEND_ROLE_CHILD: {
        WaylandSurface* surface = AddSurface(window);
        WaylandSurface* under = parent->surfaces[0].get();
        surface->subsurface = wl_subcompositor_get_subsurface(wl.subcompositor, surface->surface, under->surface);
        surface->x = 0;
        surface->y = 0;
        wl_subsurface_set_position(surface->subsurface, desc->x - under->x, desc->y - under->y);
        // Each control shows its presents at once, without waiting for the dialog's commit.
        wl_subsurface_set_desync(surface->subsurface);
        surface->width = window->width;
        surface->height = window->height;
        surface->configured = true;
        WaylandShowWholeSurface(surface);
        // The position applies with the parent's next commit.
        wl_surface_commit(under->surface);
        break;
    }
    case BACKEND_ROLE_FULL_SCREEN:
        WaylandArrangeFullScreen(window);
        MapSurfaces(id);
        break;
    case BACKEND_ROLE_OWN_WINDOW: {
        // An ordinary resizable window.
        WaylandSurface* surface = AddSurface(window);
        MakeToplevelRole(surface, OWN_WINDOW_TITLE);
        CommitToplevelRole(surface);
        MapSurfaces(id);
        break;
    }
    case BACKEND_ROLE_DIALOG:
        // Dialogs keep the size the layer laid them out for.
        AddFixedToplevel(window, desc->owner);
        MapSurfaces(id);
        break;
    case BACKEND_ROLE_POPUP:
        AddPopupSurface(window, desc->owner);
        MapSurfaces(id);
        break;
    case BACKEND_ROLE_HOSTED: break;
    }
    // A saver in a window of its own is no top-level saver that another one should find, as inside
    // a daemon's window on X.
    bool listed = window->role != BACKEND_ROLE_CHILD && window->role != BACKEND_ROLE_OWN_WINDOW;
    if (WaylandFindWindow(id) && listed) WindowListAdd(id, window->className, window->title);
    wl.creatingWindow = 0;
    if (!WaylandFindWindow(id)) std::erase_if(wl.heldInput, [id](const WaylandHeldInput& held) { return held.window == id; });
    return WaylandFindWindow(id) ? id : 0;
}

void WaylandDestroyWindow(uint32_t id) {
    auto found = wl.windows.find(id);
    if (found == wl.windows.end()) return;
    WaylandWindow* window = found->second.get();
    bool popup = window->role == BACKEND_ROLE_POPUP;
    WindowListRemove(id);
    while (!window->surfaces.empty()) WaylandDestroySurface(window->surfaces.back().get());
    WaylandFreeFrames(window);
    wl.windows.erase(found);
    // The full screen takes the overlay layer and the keyboard back once no pop-up is over it.
    bool popupLeft = std::any_of(wl.windows.begin(), wl.windows.end(),
                                 [](const auto& entry) { return OnOverlay(entry.second.get()); });
    if (popup && !popupLeft) WaylandLowerFullScreen(false);
    wl_display_flush(wl.display);
}

bool WaylandIsWindow(uint32_t id) {
    if (!wl.display || id == 0) return false;
    return WaylandFindWindow(id) != nullptr || WindowListIsLive(id);
}

bool WaylandClientSize(uint32_t id, int* width, int* height) {
    WaylandWindow* window = WaylandFindWindow(id);
    if (!window || !width || !height) return false;
    *width = window->width;
    *height = window->height;
    return true;
}

uint32_t WaylandParentOf(uint32_t id) {
    WaylandWindow* window = WaylandFindWindow(id);
    return window && window->role == BACKEND_ROLE_CHILD ? window->parent : 0;
}

uint32_t WaylandFindForeignWindow(const char* className, const char* title) {
    return wl.display ? WindowListFind(className, title) : 0;
}

uint32_t WaylandForegroundWindow(void) {
    if (!wl.applicationActive || !wl.keyboardSurface) return 0;
    const WaylandWindow* window = wl.keyboardSurface->window;
    while (window->role == BACKEND_ROLE_CHILD) {
        const WaylandWindow* parent = WaylandFindWindow(window->parent);
        if (!parent) break;
        window = parent;
    }
    return window->id;
}

bool WaylandSetForegroundWindow(uint32_t id) {
    // The compositor alone moves the focus. Our full-screen surfaces are on the overlay layer and
    // take the keyboard already; another Plivox process's window is in the same place.
    return WaylandIsWindow(id);
}
