// Presenting frames: each window's surface is an XImage in the server's pixel format, in a
// MIT-SHM segment when the server can attach one (local servers), in client memory otherwise
// (no extension, or a remote server whose attach fails). Presenting puts the given rectangle and
// flushes; nothing waits for the server to finish reading, since the next frame comes a whole
// timer tick later.
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

#include "platform/backend/x11/x11_internal.h"

namespace {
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
    if (address == (void*)-1) {
        shmctl(surface->shm.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    surface->shm.shmaddr = image->data = (char*)address;
    surface->shm.readOnly = False;
    X11TrapErrors();
    XShmAttach(x11.display, &surface->shm);
    bool attached = X11UntrapErrors() == 0;
    // Once both sides are attached the segment goes with the last detach, even after a crash.
    shmctl(surface->shm.shmid, IPC_RMID, nullptr);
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

bool CreatePlainImage(X11Surface* surface, int width, int height) {
    char* pixels = (char*)calloc((size_t)width * height, 4);
    if (!pixels) return false;
    XImage* image = XCreateImage(x11.display, x11.visual, x11.depth, ZPixmap, 0, pixels, width, height, 32, width * 4);
    if (!image) {
        free(pixels);
        return false;
    }
    surface->image = image;
    surface->shared = false;
    return true;
}

bool EnsureSurface(X11Window* window) {
    X11Surface* surface = &window->surface;
    if (surface->image && surface->image->width == window->width && surface->image->height == window->height) {
        return true;
    }
    X11FreeSurface(surface);
    if (window->width <= 0 || window->height <= 0) return false;
    if (x11.shmAvailable && CreateSharedImage(surface, window->width, window->height)) return true;
    // A server that cannot attach our segment (a remote one) will not attach the next either.
    x11.shmAvailable = false;
    return CreatePlainImage(surface, window->width, window->height);
}

void PutRectangle(X11Window* window, int x, int y, int width, int height) {
    X11Surface* surface = &window->surface;
    int left = std::max(x, 0), top = std::max(y, 0);
    int right = std::min(x + width, surface->image->width), bottom = std::min(y + height, surface->image->height);
    if (left >= right || top >= bottom) return;
    if (surface->shared) {
        XShmPutImage(x11.display, window->id, x11.gc, surface->image, left, top, left, top, right - left,
                     bottom - top, False);
    } else {
        XPutImage(x11.display, window->id, x11.gc, surface->image, left, top, left, top, right - left, bottom - top);
    }
    XFlush(x11.display);
}
}  // namespace

void X11FreeSurface(X11Surface* surface) {
    if (!surface->image) return;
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
    XImage* image = window->surface.image;
    *result = {(uint32_t*)image->data, image->width, image->height, image->bytes_per_line / 4};
    return true;
}

void X11Present(uint32_t id, const RECT* rect) {
    X11Window* window = X11FindOurWindow(id);
    if (!window || window->gone || !rect || !window->surface.image) return;
    // Differences in 64 bits: a rectangle of extreme coordinates must not overflow.
    int64_t width = (int64_t)rect->right - rect->left, height = (int64_t)rect->bottom - rect->top;
    if (width <= 0 || height <= 0) return;
    int left = (int)std::clamp<int64_t>(rect->left, 0, window->surface.image->width);
    int top = (int)std::clamp<int64_t>(rect->top, 0, window->surface.image->height);
    int right = (int)std::clamp<int64_t>(rect->right, 0, window->surface.image->width);
    int bottom = (int)std::clamp<int64_t>(rect->bottom, 0, window->surface.image->height);
    PutRectangle(window, left, top, right - left, bottom - top);
}

void X11Repaint(X11Window* window, int x, int y, int width, int height) {
    if (!EnsureSurface(window)) return;
    PutRectangle(window, x, y, width, height);
}
