// The connection to the compositor named by WAYLAND_DISPLAY: the registry and the globals bound
// from it, the outputs as they appear, change and go, the screen as the union of the outputs,
// bounded waiting for the compositor's answers, and the end of the run when the compositor goes
// away. The power events' bus connection opens and closes with it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend/logind/logind_power.h"
#include "platform/backend/rectangles.h"
#include "platform/backend/termination_signals.h"
#include "platform/backend/wayland/wayland_internal.h"
#include "platform/backend/wayland/wayland_window_list.h"

WaylandConnection wl;

namespace {
// How long the compositor may take to answer a request whose answer the layer waits for.
constexpr int ANSWER_TIMEOUT_MS = 2000;

// PLIVOX_WAYLAND_SHELL=xdg shows the full screen as on compositors without the layer shell.
bool XdgShellOnly(void) {
    const char* shell = getenv("PLIVOX_WAYLAND_SHELL");
    return shell && strcmp(shell, "xdg") == 0;
}

void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WM_BASE_LISTENER = {OnPing};

// wl_output: the geometry carries the position, the mode the size in pixels.
void OnOutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
                      const char*, int32_t transform) {
    WaylandOutput* output = (WaylandOutput*)data;
    if (!output->logicalFromXdgOutput) {
        output->x = x;
        output->y = y;
    }
    output->transform = transform;
}

void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    WaylandOutput* output = (WaylandOutput*)data;
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    output->modeWidth = width;
    output->modeHeight = height;
}

void OnOutputScale(void* data, wl_output*, int32_t factor) { ((WaylandOutput*)data)->scale = std::max(factor, 1); }

// Without xdg_output the logical size is the mode at the output's scale, turned by its
// transform.
void DeriveLogicalSize(WaylandOutput* output) {
    if (output->logicalFromXdgOutput) return;
    bool turned = output->transform == WL_OUTPUT_TRANSFORM_90 || output->transform == WL_OUTPUT_TRANSFORM_270 ||
                  output->transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 ||
                  output->transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
    int width = output->modeWidth / output->scale, height = output->modeHeight / output->scale;
    output->width = turned ? height : width;
    output->height = turned ? width : height;
}

// An output is ready once its logical rectangle is known: where the compositor offers
// xdg_output, from that (its wl_output may be described first).
void OnOutputDone(void* data, wl_output*) {
    WaylandOutput* output = (WaylandOutput*)data;
    DeriveLogicalSize(output);
    bool described = !output->xdgOutput || output->logicalFromXdgOutput;
    output->ready = described && output->width > 0 && output->height > 0;
    WaylandOutputsChanged();
}

void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener OUTPUT_LISTENER = {OnOutputGeometry, OnOutputMode,        OnOutputDone,
                                            OnOutputScale,    OnOutputName, OnOutputDescription};

void OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    WaylandOutput* output = (WaylandOutput*)data;
    output->logicalFromXdgOutput = true;
    output->x = x;
    output->y = y;
}

void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    WaylandOutput* output = (WaylandOutput*)data;
    output->logicalFromXdgOutput = true;
    output->width = width;
    output->height = height;
}

// Before version 3 of xdg_output its own done ends a description; from 3 on wl_output.done does.
void OnXdgOutputDone(void* data, zxdg_output_v1*) { OnOutputDone(data, nullptr); }
void OnXdgOutputName(void*, zxdg_output_v1*, const char*) {}
void OnXdgOutputDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener XDG_OUTPUT_LISTENER = {OnLogicalPosition, OnLogicalSize, OnXdgOutputDone,
                                                     OnXdgOutputName, OnXdgOutputDescription};

void WatchLogicalGeometry(WaylandOutput* output) {
    if (!wl.outputManager || output->xdgOutput) return;
    output->xdgOutput = zxdg_output_manager_v1_get_xdg_output(wl.outputManager, output->output);
    zxdg_output_v1_add_listener(output->xdgOutput, &XDG_OUTPUT_LISTENER, output);
}

void AddOutput(uint32_t name, uint32_t version) {
    auto output = std::make_unique<WaylandOutput>();
    *output = {};
    output->name = name;
    output->scale = 1;
    output->output = (wl_output*)wl_registry_bind(wl.registry, name, &wl_output_interface, std::min(version, 4u));
    wl_output_add_listener(output->output, &OUTPUT_LISTENER, output.get());
    WatchLogicalGeometry(output.get());
    wl.outputs.push_back(std::move(output));
}

void FreeOutput(WaylandOutput* output) {
    if (output->xdgOutput) zxdg_output_v1_destroy(output->xdgOutput);
    if (wl_output_get_version(output->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(output->output);
    } else {
        wl_output_destroy(output->output);
    }
}

void RemoveOutput(uint32_t name) {
    auto found = std::find_if(wl.outputs.begin(), wl.outputs.end(),
                              [name](const std::unique_ptr<WaylandOutput>& output) { return output->name == name; });
    if (found == wl.outputs.end()) return;
    std::unique_ptr<WaylandOutput> output = std::move(*found);
    wl.outputs.erase(found);
    WaylandOutputsChanged();
    FreeOutput(output.get());
}

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (strcmp(interface, wl_compositor_interface.name) == 0 && !wl.compositor) {
        wl.compositorVersion = std::min(version, 4u);
        wl.compositor = (wl_compositor*)wl_registry_bind(registry, name, &wl_compositor_interface, wl.compositorVersion);
    } else if (strcmp(interface, wl_subcompositor_interface.name) == 0 && !wl.subcompositor) {
        wl.subcompositor = (wl_subcompositor*)wl_registry_bind(registry, name, &wl_subcompositor_interface, 1);
    } else if (strcmp(interface, wl_shm_interface.name) == 0 && !wl.shm) {
        wl.shm = (wl_shm*)wl_registry_bind(registry, name, &wl_shm_interface, 1);
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && !wl.seat) {
        wl.seat = (wl_seat*)wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u));
        static const wl_seat_listener SEAT_LISTENER = {
            [](void*, wl_seat*, uint32_t capabilities) { WaylandSeatCapabilities(capabilities); },
            [](void*, wl_seat*, const char*) {}};
        wl_seat_add_listener(wl.seat, &SEAT_LISTENER, nullptr);
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0 && !wl.wmBase) {
        wl.wmBase = (xdg_wm_base*)wl_registry_bind(registry, name, &xdg_wm_base_interface, std::min(version, 3u));
        xdg_wm_base_add_listener(wl.wmBase, &WM_BASE_LISTENER, nullptr);
    } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !wl.layerShell && !XdgShellOnly()) {
        wl.layerShell =
            (zwlr_layer_shell_v1*)wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 4u));
    } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !wl.outputManager) {
        wl.outputManager = (zxdg_output_manager_v1*)wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface,
                                                                     std::min(version, 3u));
        for (auto& output : wl.outputs) WatchLogicalGeometry(output.get());
    } else if (strcmp(interface, wl_output_interface.name) == 0) {
        AddOutput(name, version);
    }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t name) { RemoveOutput(name); }

const wl_registry_listener REGISTRY_LISTENER = {OnGlobal, OnGlobalRemove};

bool CheckedDispatchPending(void) { return wl_display_dispatch_pending(wl.display) >= 0; }

void FreeGlobals(void) {
    for (auto& output : wl.outputs) FreeOutput(output.get());
    wl.outputs.clear();
    if (wl.outputManager) zxdg_output_manager_v1_destroy(wl.outputManager);
    if (wl.layerShell) zwlr_layer_shell_v1_destroy(wl.layerShell);
    if (wl.wmBase) xdg_wm_base_destroy(wl.wmBase);
    if (wl.seat) wl_seat_destroy(wl.seat);
    if (wl.shm) wl_shm_destroy(wl.shm);
    if (wl.subcompositor) wl_subcompositor_destroy(wl.subcompositor);
    if (wl.compositor) wl_compositor_destroy(wl.compositor);
    if (wl.registry) wl_registry_destroy(wl.registry);
}
}  // namespace

bool WaylandDispatchUntil(const std::function<bool()>& done, int timeoutMs) {
    uint64_t deadline = BackendMonotonicMs() + (uint64_t)std::max(timeoutMs, 0);
    for (;;) {
        if (!CheckedDispatchPending()) WaylandConnectionLost();
        if (done()) return true;
        uint64_t now = BackendMonotonicMs();
        if (now >= deadline) return false;
        if (!WaylandReadEvents((int)std::min<uint64_t>(deadline - now, INT_MAX))) WaylandConnectionLost();
    }
}

bool WaylandRoundtrip(void) {
    bool answered = false;
    wl_callback* callback = wl_display_sync(wl.display);
    static const wl_callback_listener DONE_LISTENER = {
        [](void* data, wl_callback*, uint32_t) { *(bool*)data = true; }};
    wl_callback_add_listener(callback, &DONE_LISTENER, &answered);
    bool inTime = WaylandDispatchUntil([&] { return answered; }, ANSWER_TIMEOUT_MS);
    wl_callback_destroy(callback);
    return inTime;
}

[[noreturn]] void WaylandConnectionLost(void) {
    // Nothing can be shown or read any more. The run ends as a close would, with exit code 0:
    // output flushed, this process's entries taken out of the window list, and no exit-time
    // destructors racing the sound thread.
    int error = wl.display ? wl_display_get_error(wl.display) : 0;
    if (error != 0 && error != EPIPE && error != ECONNRESET) {
        fprintf(stderr, "plivox: the compositor ended the connection (%s)\n", strerror(error));
    }
    fflush(nullptr);
    WindowListClose();
    _exit(0);
}

bool WaylandOpen(void) {
    if (wl.display) return true;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        const char* name = getenv("WAYLAND_DISPLAY");
        fprintf(stderr, "plivox: cannot connect to the Wayland compositor \"%s\"\n", name ? name : "wayland-0");
        return false;
    }
    wl = {};
    wl.display = display;
    wl.registry = wl_display_get_registry(display);
    wl_registry_add_listener(wl.registry, &REGISTRY_LISTENER, nullptr);
    // The globals, then the first events of the bound ones (outputs, the seat).
    if (!WaylandRoundtrip() || !WaylandRoundtrip()) {
        fputs("plivox: the Wayland compositor does not answer\n", stderr);
        FreeGlobals();
        wl_display_disconnect(display);
        wl = {};
        return false;
    }
    if (!wl.compositor || !wl.shm || (!wl.layerShell && !wl.wmBase)) {
        fprintf(stderr, "plivox: the compositor offers no %s\n",
                !wl.compositor ? "wl_compositor" : !wl.shm ? "wl_shm" : "shell (layer shell or xdg_wm_base)");
        FreeGlobals();
        wl_display_disconnect(display);
        wl = {};
        return false;
    }
    const DisplayRequest* request = PlatformDisplayRequest();
    wl.hostedInOwnWindow = request->hostWindow == HOST_WINDOW_OWN;
    WindowListOpen();
    TerminationSignalPipe();
    LogindPowerOpen();
    return true;
}

void WaylandClose(void) {
    if (!wl.display) return;
    std::vector<uint32_t> ids;
    for (const auto& [id, window] : wl.windows) ids.push_back(id);
    // Children first, so that no subsurface outlives its parent.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) WaylandDestroyWindow(*it);
    WaylandFreeDecorations();
    WaylandReleaseInput();
    WaylandFreeCursors();
    FreeGlobals();
    wl_display_flush(wl.display);
    wl_display_disconnect(wl.display);
    WindowListClose();
    LogindPowerClose();
    wl = {};
}

WaylandOutput* WaylandFindOutput(uint32_t name) {
    for (auto& output : wl.outputs) {
        if (output->name == name) return output.get();
    }
    return nullptr;
}

// The bounding rectangle of the ready outputs, in the compositor's space.
static RECT OutputUnion(void) {
    RECT bounds = {0, 0, 0, 0};
    bool any = false;
    for (const auto& output : wl.outputs) {
        if (!output->ready) continue;
        RECT area = {output->x, output->y, output->x + output->width, output->y + output->height};
        bounds = any ? RectUnion(bounds, area) : area;
        any = true;
    }
    return bounds;
}

void WaylandScreenRect(RECT* rect) {
    *rect = {0, 0, 0, 0};
    if (!wl.display) return;
    RECT bounds = OutputUnion();
    *rect = {0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
    if (!wl.hostedInOwnWindow) return;
    // The screen of a saver in a window of its own is that window, as a daemon's window is on X.
    for (const auto& [id, window] : wl.windows) {
        if (window->role == BACKEND_ROLE_OWN_WINDOW) {
            *rect = {0, 0, window->width, window->height};
            return;
        }
    }
    *rect = {0, 0, std::min<LONG>(rect->right, OWN_WINDOW_WIDTH), std::min<LONG>(rect->bottom, OWN_WINDOW_HEIGHT)};
}

POINT WaylandOutputOrigin(const WaylandOutput* output) {
    RECT bounds = OutputUnion();
    return {output->x - bounds.left, output->y - bounds.top};
}

void WaylandOutputsChanged(void) {
    for (auto& [id, window] : wl.windows) {
        if (window->role == BACKEND_ROLE_FULL_SCREEN) WaylandArrangeFullScreen(window.get());
    }
    // sway puts its own arrow back when it configures an output, with no new enter for the
    // surface under the pointer: the shape is set again.
    wl.cursorApplied = false;
    WaylandApplyCursor();
}
