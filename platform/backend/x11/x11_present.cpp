// Presenting frames: each window's surface is an XImage in the server's pixel format, in a
// MIT-SHM segment when the server can attach one (local servers), in client memory otherwise
// (no extension, or a remote server whose attach fails). The layer draws 0x00RRGGBB pixels: into
// the image itself when the server's format is that one, else into a buffer of the surface's own
// that presenting converts into the image. Presenting puts the damaged rectangles, joined where
// one request is cheaper than two, or the whole surface when the server holds no picture of it (a
// new surface, a resize, an exposure), and flushes; nothing waits for the server to finish
// reading, since the next frame comes a whole timer tick later. No surface is larger than the
// screen: a window that another client made huge gets none.
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

#include "platform/backend/rectangles.h"
#include "platform/backend/x11/x11_internal.h"
#include "platform/layer_hooks.h"

namespace {
// What one more request costs the server beside its pixels, counted in pixels.
constexpr int64_t REQUEST_COST_PIXELS = 4096;
constexpr int MAX_PUT_RECTS = 64;

// Never reset, so that no surface passes for an earlier one.
uint32_t surfaceGeneration = 0;

bool CreateSharedImage(X11Surface* surface, int width, int height) {
    XImage* image =
        XShmCreateImage(x11.display, x11.visual, x11.depth, ZPixmap, nullptr, &surface->shm, width, height);
    if (!image) return false;
    size_t bytes = (size_t)image->bytes_per_line * height;
    surface->shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (surface->shm.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void* address = shmat(surface->shm.shmid, nullptr, 0);
    // Marked for removal at once: Linux keeps a removed segment attachable for the server, and the
    // segment goes with the last detach even when this process is killed before the next line.
    shmctl(surface->shm.shmid, IPC_RMID, nullptr);
    if (address == (void*)-1) {
        XDestroyImage(image);
        return false;
    }
    surface->shm.shmaddr = image->data = (char*)address;
    surface->shm.readOnly = False;
    bool attached = false;
    if (!LayerHookSaysFail(&LayerHooks::sharedSegmentFails)) {
        X11TrapErrors();
        XShmAttach(x11.display, &surface->shm);
        attached = X11UntrapErrors() == 0;
    }
    if (!attached) {
        shmdt(address);
        image->data = nullptr;
        XDestroyImage(image);
        return false;
    }
    surface->image = image;
    surface->shared = true;
    return true;
}

// The layer's pixels: the image's own when they need no conversion, else a buffer of their own.
bool AttachLayerPixels(X11Surface* surface) {
    XImage* image = surface->image;
    if (x11.pixelFormat.direct) {
        surface->pixels = (uint32_t*)image->data;
        surface->stride = image->bytes_per_line / 4;
        return true;
    }
    surface->pixels = (uint32_t*)calloc((size_t)image->width * image->height, 4);
    surface->stride = image->width;
    return surface->pixels != nullptr;
}

bool EnsureSurface(X11Window* window) {
    X11Surface* surface = &window->surface;
    if (surface->image && surface->image->width == window->width && surface->image->height == window->height) {
        return true;
    }
    X11FreeSurface(surface);
    if (window->width <= 0 || window->height <= 0) return false;
    if (window->width > x11.screenWidth || window->height > x11.screenHeight) return false;
    // A segment that failed (a remote server, or one short of memory) is tried again at the
    // next size.
    if (!(x11.shmAvailable && CreateSharedImage(surface, window->width, window->height))) {
        surface->image = X11CreatePlainImage(window->width, window->height);
        surface->shared = false;
        if (!surface->image) return false;
    }
    if (!AttachLayerPixels(surface)) {
        X11FreeSurface(surface);
        return false;
    }
    surface->generation = ++surfaceGeneration;
    window->showWhole = true;
    return true;
}

void PutRectangle(X11Window* window, const RECT& rect) {
    X11Surface* surface = &window->surface;
    RECT put;
    if (!RectClip(rect, surface->image->width, surface->image->height, &put)) return;
    int left = (int)put.left, top = (int)put.top;
    int width = (int)(put.right - put.left), height = (int)(put.bottom - put.top);
    if (!x11.pixelFormat.direct) {
        X11ConvertRect(x11.pixelFormat, surface->pixels, surface->stride, (uint8_t*)surface->image->data,
                       surface->image->bytes_per_line, left, top, width, height);
    }
    if (surface->shared) {
        XShmPutImage(x11.display, window->id, x11.gc, surface->image, left, top, left, top, width, height, False);
    } else {
        XPutImage(x11.display, window->id, x11.gc, surface->image, left, top, left, top, width, height);
    }
}
}  // namespace

XImage* X11CreatePlainImage(int width, int height) {
    XImage* image = XCreateImage(x11.display, x11.visual, x11.depth, ZPixmap, 0, nullptr, width, height, 32, 0);
    if (!image) return nullptr;
    image->data = (char*)calloc((size_t)image->bytes_per_line * height, 1);
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

void X11FreeSurface(X11Surface* surface) {
    if (!surface->image) return;
    if (!x11.pixelFormat.direct) free(surface->pixels);
    if (surface->shared) {
        XShmDetach(x11.display, &surface->shm);
        shmdt(surface->shm.shmaddr);
        surface->image->data = nullptr;
    }
    XDestroyImage(surface->image);
    *surface = {};
}

bool X11WindowSurface(uint32_t id, BackendSurface* result) {
    X11Window* window = X11FindOurWindow(id);
    if (!window || window->gone || !result || !EnsureSurface(window)) return false;
    const X11Surface& surface = window->surface;
    *result = {surface.pixels, surface.image->width, surface.image->height, surface.stride, surface.generation};
    return true;
}

void X11Present(uint32_t id, const RECT* rects, int count) {
    X11Window* window = X11FindOurWindow(id);
    if (!window || window->gone || !window->surface.image || (count > 0 && !rects)) return;
    const XImage* image = window->surface.image;
    if (window->showWhole) {
        window->showWhole = false;
        PutRectangle(window, RECT{0, 0, image->width, image->height});
        XFlush(x11.display);
        return;
    }
    RECT puts[MAX_PUT_RECTS + 1];
    int putCount = 0;
    for (int i = 0; i < count; i++) {
        if (!RectClip(rects[i], image->width, image->height, &puts[putCount])) continue;
        putCount++;
        RectsKeepAtMost(puts, &putCount, MAX_PUT_RECTS);
    }
    if (putCount == 0) return;
    // Joined where one request for the union costs no more than two for the pieces.
    RectsJoinWhereCheap(puts, &putCount, REQUEST_COST_PIXELS);
    for (int i = 0; i < putCount; i++) {
        PutRectangle(window, puts[i]);
    }
    XFlush(x11.display);
}

void X11Repaint(X11Window* window, int x, int y, int width, int height) {
    if (!EnsureSurface(window)) return;
    PutRectangle(window, RECT{x, y, x + width, y + height});
    XFlush(x11.display);
    window->showWhole = true;
}

