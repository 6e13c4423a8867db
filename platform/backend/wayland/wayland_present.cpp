// Presenting frames: a window's pixels live in shared memory that the compositor maps too, as
// X11's live in the shared image. The layer draws into one frame (a file of the window's size);
// each surface of the window is shown from a wl_shm buffer over its part of that frame, and a
// present damages what changed on each surface (wl_surface.damage_buffer) and commits. The
// compositor may read a frame from the commit until it releases its buffers, so a frame is drawn
// into only while the compositor holds none of them: when the layer comes back to draw, the window
// moves on to a frame that is free, which first takes over what was drawn since it was last drawn
// into. The pixels move; their picture stays, so the layer's knowledge of them holds. Another
// frame is made only while the compositor holds all there are (at most FRAMES_PER_WINDOW), and
// one that is not drawn into for SPARE_FRAME_MS while the drawn one is free goes: a compositor
// that releases a frame before the next tick leaves the window one frame, one that holds it until
// the next commit two. With all of them held the layer goes on drawing into the frame it has, and
// each surface shows it once released.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/backend/monotonic_clock.h"
#include "platform/backend/rectangles.h"
#include "platform/backend/wayland/wayland_internal.h"

namespace {
constexpr size_t FRAMES_PER_WINDOW = 3;
// A frame not drawn into for this long, while the drawn one is free, goes.
constexpr uint64_t SPARE_FRAME_MS = 1000;
// Beyond this many separate rectangles a frame's stale ones join, the cheapest pair first.
constexpr int MOST_STALE_RECTANGLES = 64;

bool Intersect(const RECT& a, const RECT& b, RECT* both) {
    *both = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
    return both->left < both->right && both->top < both->bottom;
}

void AddStale(WaylandFrame* frame, const RECT& rect) {
    std::vector<RECT>& stale = frame->stale;
    for (const RECT& known : stale) {
        if (RectContains(known, rect)) return;
    }
    std::erase_if(stale, [&](const RECT& known) { return RectContains(rect, known); });
    stale.push_back(rect);
    int count = (int)stale.size();
    RectsKeepAtMost(stale.data(), &count, MOST_STALE_RECTANGLES);
    stale.resize(count);
}

bool Held(const WaylandFrame* frame) {
    return std::any_of(frame->buffers.begin(), frame->buffers.end(),
                       [](const std::unique_ptr<WaylandSurfaceBuffer>& b) { return b->busy; });
}

// A frame other than `except` that the compositor holds nothing of, or null.
WaylandFrame* FreeFrame(const WaylandWindow* window, const WaylandFrame* except) {
    for (const auto& frame : window->frames) {
        if (frame.get() != except && !Held(frame.get())) return frame.get();
    }
    return nullptr;
}

void DestroyFrame(WaylandFrame* frame) {
    // The compositor keeps a mapping of its own of a buffer it still holds, so destroying one it
    // holds never pulls the memory from under it; only its next release is never heard of.
    for (auto& buffer : frame->buffers) wl_buffer_destroy(buffer->buffer);
    if (frame->pool) wl_shm_pool_destroy(frame->pool);
    if (frame->pixels) munmap(frame->pixels, frame->bytes);
    WaylandWindow* window = frame->window;
    if (window->drawn == frame) window->drawn = nullptr;
    std::erase_if(window->frames, [frame](const std::unique_ptr<WaylandFrame>& f) { return f.get() == frame; });
}

// A new black frame of the window's size, all of it stale; null when memory runs out.
WaylandFrame* NewFrame(WaylandWindow* window) {
    // One row more than the window: the compositor wants a buffer's last row to reach a whole
    // stride past its start, which for a buffer that begins right of the window's left edge lies
    // beyond the window.
    const size_t stride = (size_t)window->width * 4, bytes = stride * ((size_t)window->height + 1);
    if (window->width <= 0 || window->height <= 0 || bytes > INT32_MAX) return nullptr;
    int fd = memfd_create("plivox-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, (off_t)bytes) == 0) pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // The compositor maps the file too; it must never shrink under it.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    wl_shm_pool* pool = wl_shm_create_pool(wl.shm, fd, (int32_t)bytes);
    close(fd);

    auto frame = std::make_unique<WaylandFrame>();
    *frame = {};
    frame->window = window;
    frame->pool = pool;
    frame->pixels = (uint32_t*)pixels;
    frame->bytes = bytes;
    frame->stale.push_back(RECT{0, 0, window->width, window->height});
    window->frames.push_back(std::move(frame));
    return window->frames.back().get();
}

void CopyRect(const WaylandWindow* window, const WaylandFrame* from, WaylandFrame* to, const RECT& rect) {
    const size_t width = (size_t)(rect.right - rect.left);
    for (int y = (int)rect.top; y < (int)rect.bottom; y++) {
        const size_t at = (size_t)y * window->width + rect.left;
        memcpy(to->pixels + at, from->pixels + at, width * 4);
    }
}

// The frame that the layer may draw into now: the one it has, while the compositor holds none
// of it; else the free one drawn into last, made up to date from the one it had, or a new one.
// Free frames not drawn into for SPARE_FRAME_MS go.
WaylandFrame* DrawableFrame(WaylandWindow* window) {
    WaylandFrame* drawn = window->drawn;
    if (!drawn) return nullptr;
    const uint64_t now = BackendMonotonicMs();
    WaylandFrame* next = Held(drawn) ? nullptr : drawn;
    std::vector<WaylandFrame*> idle;
    for (const auto& frame : window->frames) {
        if (frame.get() == drawn || Held(frame.get())) continue;
        if (!next || (next != drawn && frame->lastDrawnMs > next->lastDrawnMs)) {
            if (next && next != drawn) idle.push_back(next);
            next = frame.get();
        } else {
            idle.push_back(frame.get());
        }
    }
    for (WaylandFrame* frame : idle) {
        if (now - frame->lastDrawnMs >= SPARE_FRAME_MS) DestroyFrame(frame);
    }
    if (!next && window->frames.size() < FRAMES_PER_WINDOW) next = NewFrame(window);
    if (!next) return drawn;
    next->lastDrawnMs = now;
    if (next == drawn) return drawn;
    for (const RECT& rect : next->stale) CopyRect(window, drawn, next, rect);
    next->stale.clear();
    window->drawn = next;
    return next;
}

void OnRelease(void* data, wl_buffer*);
const wl_buffer_listener BUFFER_LISTENER = {OnRelease};

// The buffer over the surface's part of the frame, made at first use; null when no part of the
// window lies on the surface or the surface has no size yet.
WaylandSurfaceBuffer* BufferOf(WaylandFrame* frame, WaylandSurface* surface) {
    for (auto& buffer : frame->buffers) {
        if (buffer->surface == surface) return buffer.get();
    }
    const WaylandWindow* window = frame->window;
    RECT region;
    if (!surface->configured || !frame->pool ||
        !Intersect(RECT{surface->x, surface->y, surface->x + surface->width, surface->y + surface->height},
                   RECT{0, 0, window->width, window->height}, &region)) {
        return nullptr;
    }
    const int32_t offset = (int32_t)(((size_t)region.top * window->width + region.left) * 4);
    wl_buffer* handle = wl_shm_pool_create_buffer(frame->pool, offset, region.right - region.left,
                                                  region.bottom - region.top, window->width * 4, WL_SHM_FORMAT_XRGB8888);
    auto buffer = std::make_unique<WaylandSurfaceBuffer>();
    *buffer = {frame, surface, handle, region, false};
    wl_buffer_add_listener(handle, &BUFFER_LISTENER, buffer.get());
    frame->buffers.push_back(std::move(buffer));
    return frame->buffers.back().get();
}

void Damage(wl_surface* surface, const RECT& rect) {
    const int32_t x = rect.left, y = rect.top, width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (wl.compositorVersion >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(surface, x, y, width, height);
    } else {
        // Buffers are shown at scale 1 untransformed, so buffer and surface coordinates agree.
        wl_surface_damage(surface, x, y, width, height);
    }
}

// Shows the given window rectangles of the drawn frame on the surface (all of it when the
// surface waits to be shown whole), unless the compositor still holds its buffer.
void Show(WaylandSurface* surface, const RECT* rects, int count) {
    WaylandWindow* window = surface->window;
    if (!window->drawn || surface->width <= 0 || surface->height <= 0) return;
    WaylandSurfaceBuffer* buffer = BufferOf(window->drawn, surface);
    if (!buffer) return;
    if (buffer->busy) {
        surface->dirty = true;
        return;
    }
    const RECT& region = buffer->region;
    bool damaged = false;
    if (surface->dirty) {
        Damage(surface->surface, RECT{0, 0, region.right - region.left, region.bottom - region.top});
        damaged = true;
    } else {
        for (int i = 0; i < count; i++) {
            RECT part;
            if (!Intersect(rects[i], region, &part)) continue;
            Damage(surface->surface, RECT{part.left - region.left, part.top - region.top, part.right - region.left,
                                          part.bottom - region.top});
            damaged = true;
        }
    }
    if (!damaged) return;
    surface->dirty = false;
    wl_surface_attach(surface->surface, buffer->buffer, 0, 0);
    wl_surface_commit(surface->surface);
    buffer->busy = true;
}

void OnRelease(void* data, wl_buffer*) {
    WaylandSurfaceBuffer* buffer = (WaylandSurfaceBuffer*)data;
    buffer->busy = false;
    WaylandSurface* surface = buffer->surface;
    if (surface->dirty) {
        Show(surface, nullptr, 0);
        wl_display_flush(wl.display);
    }
}
}  // namespace

bool WaylandMakeFrames(WaylandWindow* window, int width, int height) {
    WaylandFrame* old = window->drawn;
    const int oldWidth = window->width, oldHeight = window->height;
    window->width = width;
    window->height = height;
    window->drawn = nullptr;
    WaylandFrame* made = NewFrame(window);
    if (made) {
        made->stale.clear();
        made->lastDrawnMs = BackendMonotonicMs();
        const int keepWidth = std::min(width, oldWidth), keepHeight = old ? std::min(height, oldHeight) : 0;
        for (int y = 0; y < keepHeight; y++) {
            memcpy(made->pixels + (size_t)y * width, old->pixels + (size_t)y * oldWidth, (size_t)keepWidth * 4);
        }
    }
    // The old frames, of another size, go; the surfaces show the new one whole.
    while (window->frames.size() > (made ? 1u : 0u)) DestroyFrame(window->frames.front().get());
    window->drawn = made;
    for (auto& surface : window->surfaces) surface->dirty = true;
    return made != nullptr;
}

void WaylandFreeFrames(WaylandWindow* window) {
    while (!window->frames.empty()) DestroyFrame(window->frames.back().get());
}

uint32_t* WaylandDrawnPixels(WaylandWindow* window) {
    WaylandFrame* frame = DrawableFrame(window);
    return frame ? frame->pixels : nullptr;
}

bool WaylandFrameFree(const WaylandWindow* window) {
    return !window->drawn || !Held(window->drawn) || FreeFrame(window, window->drawn);
}

void WaylandForgetSurfaceBuffers(WaylandSurface* surface) {
    for (auto& frame : surface->window->frames) {
        std::erase_if(frame->buffers, [surface](const std::unique_ptr<WaylandSurfaceBuffer>& buffer) {
            if (buffer->surface != surface) return false;
            wl_buffer_destroy(buffer->buffer);
            return true;
        });
    }
}

void WaylandShowWholeSurface(WaylandSurface* surface) {
    surface->dirty = true;
    Show(surface, nullptr, 0);
    wl_display_flush(wl.display);
}

bool WaylandWindowSurface(uint32_t id, BackendSurface* result) {
    WaylandWindow* window = WaylandFindWindow(id);
    if (!window || !result || window->width <= 0 || window->height <= 0) return false;
    uint32_t* pixels = WaylandDrawnPixels(window);
    if (!pixels) return false;
    *result = {pixels, window->width, window->height, window->width, window->generation};
    return true;
}

void WaylandPresent(uint32_t id, const RECT* rects, int count) {
    WaylandWindow* window = WaylandFindWindow(id);
    if (!window || !window->drawn || (count > 0 && !rects)) return;
    std::vector<RECT> changed;
    for (int i = 0; i < count; i++) {
        RECT clipped;
        if (!RectClip(rects[i], window->width, window->height, &clipped)) continue;
        changed.push_back(clipped);
        for (auto& frame : window->frames) {
            if (frame.get() != window->drawn) AddStale(frame.get(), clipped);
        }
    }
    if (changed.empty()) return;
    // Each surface shows the whole write at once, in one commit.
    for (auto& surface : window->surfaces) Show(surface.get(), changed.data(), (int)changed.size());
    wl_display_flush(wl.display);
}
