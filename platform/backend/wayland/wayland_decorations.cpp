// Decorations of the ordinary top-level windows (the saver in a window of its own, dialogs)
// through libdecor: it asks the compositor for server-side decorations where it offers them and
// draws a title bar with its plugin elsewhere. libdecor owns the xdg_surface and xdg_toplevel of
// such a window and reports their configure and close here. The full screen is never decorated,
// and no decoration protocol is bound beside libdecor (two decoration objects on one toplevel are
// a protocol error).
#include <libdecor.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/backend/wayland/wayland_internal.h"

namespace {
libdecor* context;

// libdecor 0.1 and its plugin keep a few blocks for the life of the process (their D-Bus settings,
// and a protocol object made when the plugin is ready) that no call of ours can free; the leak
// checker of sanitizer builds leaves what they allocate while a decoration is made, drawn or
// mapped out of its report.
struct LibdecorAllocations {
    LibdecorAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~LibdecorAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
};

// Reports of protocol trouble (a compositor it cannot work with): the window stays as it is.
void OnLibdecorError(libdecor*, libdecor_error, const char*) {}

// The interfaces end in reserved entries, left empty.
libdecor_interface CONTEXT_INTERFACE = [] {
    libdecor_interface callbacks = {};
    callbacks.error = OnLibdecorError;
    return callbacks;
}();

void OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    WaylandSurface* surface = (WaylandSurface*)data;
    int width = 0, height = 0;
    // No content size: the size is ours to choose.
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height)) width = height = 0;
    WaylandToplevelConfigured(surface, width, height);
    {
        // The plugin draws its title bar here, into buffers of its own.
        LibdecorAllocations libdecorOwn;
        libdecor_state* state = libdecor_state_new(surface->width, surface->height);
        libdecor_frame_commit(frame, state, configuration);
        libdecor_state_free(state);
    }
    WaylandToplevelShown(surface);
}

void OnFrameClose(libdecor_frame*, void* data) { WaylandToplevelClosed(((WaylandSurface*)data)->window); }

// The decorations changed in a way that applies with the window's own commit.
void OnFrameCommit(libdecor_frame*, void* data) { wl_surface_commit(((WaylandSurface*)data)->surface); }

void OnDismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface FRAME_INTERFACE = [] {
    libdecor_frame_interface callbacks = {};
    callbacks.configure = OnFrameConfigure;
    callbacks.close = OnFrameClose;
    callbacks.commit = OnFrameCommit;
    callbacks.dismiss_popup = OnDismissPopup;
    return callbacks;
}();
}  // namespace

bool WaylandDecorated(BackendWindowRole role) {
    return role == BACKEND_ROLE_OWN_WINDOW || role == BACKEND_ROLE_DIALOG;
}

bool WaylandDecorateToplevel(WaylandSurface* surface, const char* title, const WaylandSurface* owner) {
    LibdecorAllocations libdecorOwn;
    if (!context) {
        context = libdecor_new(wl.display, &CONTEXT_INTERFACE);
        if (!context) return false;
        // The plugin readies itself at the compositor's answer, and keeps what it makes then.
        WaylandRoundtrip();
    }
    surface->frame = libdecor_decorate(context, surface->surface, &FRAME_INTERFACE, surface);
    if (!surface->frame) return false;
    libdecor_frame_set_title(surface->frame, title);
    libdecor_frame_set_app_id(surface->frame, APPLICATION_ID);
    if (owner && owner->frame) libdecor_frame_set_parent(surface->frame, owner->frame);
    return true;
}

void WaylandFixDecoratedSize(WaylandSurface* surface, int width, int height) {
    libdecor_frame_set_min_content_size(surface->frame, width, height);
    libdecor_frame_set_max_content_size(surface->frame, width, height);
    // A window of one size is neither resized nor made full screen.
    libdecor_frame_unset_capabilities(surface->frame, (libdecor_capabilities)(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN));
}

void WaylandMapDecorated(WaylandSurface* surface) {
    LibdecorAllocations libdecorOwn;
    libdecor_frame_map(surface->frame);
}

void WaylandUndecorate(WaylandSurface* surface) {
    libdecor_frame_unref(surface->frame);
    surface->frame = nullptr;
}

void WaylandFreeDecorations(void) {
    if (context) libdecor_unref(context);
    context = nullptr;
}
