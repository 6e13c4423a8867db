// Presenting frames: the layer draws into the window's own pixels; a present copies what changed
// into a wl_shm buffer of each surface that shows that part of the window, damages just that
// (wl_surface.damage_buffer) and commits. A buffer is written only after the compositor released
// it; each buffer remembers what changed since it was last shown, so reusing it copies only that,
// and a new buffer is copied whole. With no buffer free (at most BUFFERS_PER_SURFACE) the change
// waits for the next release; a third buffer, made while the compositor holds both others, is
// destroyed once it is released while another is free.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/backend/wayland/wayland_internal.h"

namespace {
constexpr size_t BUFFERS_PER_SURFACE = 3;
// Beyond this many separate rectangles a buffer's stale area is kept as their bounding box.
constexpr size_t MOST_STALE_RECTANGLES = 64;

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

void AddStale(WaylandBuffer* buffer, const RECT& rect) {
    for (const RECT& known : buffer->stale) {
        if (Contains(known, rect)) return;
    }
    std::erase_if(buffer->stale, [&](const RECT& known) { return Contains(rect, known); });
    buffer->stale.push_back(rect);
    if (buffer->stale.size() <= MOST_STALE_RECTANGLES) return;
    RECT bounds = buffer->stale[0];
    for (const RECT& known : buffer->stale) {
        bounds.left = std::min(bounds.left, known.left);
        bounds.top = std::min(bounds.top, known.top);
        bounds.right = std::max(bounds.right, known.right);
        bounds.bottom = std::max(bounds.bottom, known.bottom);
    }
    buffer->stale.assign(1, bounds);
}

void Show(WaylandSurface* surface);

void DestroyBuffer(WaylandBuffer* buffer) {
    if (buffer->buffer) wl_buffer_destroy(buffer->buffer);
    if (buffer->pixels) munmap(buffer->pixels, buffer->bytes);
    buffer->buffer = nullptr;
    buffer->pixels = nullptr;
}

// Beyond two buffers, one that the compositor has released while another is free is of no
// further use: the third was needed only while the compositor held both others.
void RetireSpareBuffer(WaylandSurface* surface, WaylandBuffer* released) {
    size_t live = 0, free = 0;
    for (const auto& buffer : surface->buffers) {
        if (buffer->retired) continue;
        live++;
        free += !buffer->busy;
    }
    if (live > 2 && free > 1) released->retired = true;
}

void OnRelease(void* data, wl_buffer*) {
    WaylandBuffer* buffer = (WaylandBuffer*)data;
    buffer->busy = false;
    WaylandSurface* surface = buffer->owner;
    if (!buffer->retired) RetireSpareBuffer(surface, buffer);
    if (buffer->retired) WaylandFreeBuffers(surface, false);
    if (surface->dirty) {
        Show(surface);
        wl_display_flush(wl.display);
    }
}

const wl_buffer_listener BUFFER_LISTENER = {OnRelease};

// A new buffer of the surface's size, all of it stale.
WaylandBuffer* NewBuffer(WaylandSurface* surface) {
    const int width = surface->width, height = surface->height;
    const size_t stride = (size_t)width * 4, bytes = stride * height;
    if (bytes == 0 || bytes > INT32_MAX) return nullptr;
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
    wl_buffer* handle = wl_shm_pool_create_buffer(pool, 0, width, height, (int32_t)stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);

    auto buffer = std::make_unique<WaylandBuffer>();
    *buffer = {};
    buffer->owner = surface;
    buffer->buffer = handle;
    buffer->pixels = (uint32_t*)pixels;
    buffer->bytes = bytes;
    buffer->width = width;
    buffer->height = height;
    buffer->stale.push_back(RECT{0, 0, width, height});
    wl_buffer_add_listener(handle, &BUFFER_LISTENER, buffer.get());
    surface->buffers.push_back(std::move(buffer));
    return surface->buffers.back().get();
}

WaylandBuffer* FreeBuffer(WaylandSurface* surface) {
    for (auto& buffer : surface->buffers) {
        if (!buffer->busy && !buffer->retired) return buffer.get();
    }
    size_t live = std::count_if(surface->buffers.begin(), surface->buffers.end(),
                                [](const std::unique_ptr<WaylandBuffer>& b) { return !b->retired; });
    return live < BUFFERS_PER_SURFACE ? NewBuffer(surface) : nullptr;
}

// Copies a rectangle of the surface from the window's pixels; what lies outside the window is
// black.
void CopyFromWindow(const WaylandSurface* surface, WaylandBuffer* buffer, const RECT& rect) {
    const WaylandWindow* window = surface->window;
    const int width = (int)(rect.right - rect.left);
    for (int y = (int)rect.top; y < (int)rect.bottom; y++) {
        uint32_t* to = buffer->pixels + (size_t)y * buffer->width + rect.left;
        const int windowY = surface->y + y;
        const int windowLeft = surface->x + (int)rect.left;
        if (windowY < 0 || windowY >= window->height) {
            std::fill_n(to, width, 0u);
            continue;
        }
        const int from = std::max(windowLeft, 0), until = std::min(windowLeft + width, window->width);
        if (until <= from) {
            std::fill_n(to, width, 0u);
            continue;
        }
        const int lead = from - windowLeft, copied = until - from, trail = width - lead - copied;
        std::fill_n(to, lead, 0u);
        memcpy(to + lead, window->pixels.data() + (size_t)windowY * window->width + from, (size_t)copied * 4);
        std::fill_n(to + lead + copied, trail, 0u);
    }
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

// Shows the surface's changes, if a buffer is free.
void Show(WaylandSurface* surface) {
    if (!surface->configured || surface->width <= 0 || surface->height <= 0) return;
    WaylandBuffer* buffer = FreeBuffer(surface);
    if (!buffer) {
        surface->dirty = true;
        return;
    }
    surface->dirty = false;
    for (const RECT& rect : buffer->stale) {
        CopyFromWindow(surface, buffer, rect);
        Damage(surface->surface, rect);
    }
    buffer->stale.clear();
    wl_surface_attach(surface->surface, buffer->buffer, 0, 0);
    wl_surface_commit(surface->surface);
    buffer->busy = true;
}

// The part of a window rectangle that lies on the surface, in surface coordinates.
bool OnSurface(const WaylandSurface* surface, const RECT& rect, RECT* local) {
    *local = {std::max<LONG>(rect.left - surface->x, 0), std::max<LONG>(rect.top - surface->y, 0),
              std::min<LONG>(rect.right - surface->x, surface->width),
              std::min<LONG>(rect.bottom - surface->y, surface->height)};
    return local->left < local->right && local->top < local->bottom;
}
}  // namespace

void WaylandFreeBuffers(WaylandSurface* surface, bool evenHeld) {
    // The compositor keeps a mapping of its own of a buffer it still holds, so destroying one it
    // holds never pulls the memory from under it; only its next release is never heard of.
    for (auto& buffer : surface->buffers) {
        if (buffer->retired && (evenHeld || !buffer->busy)) DestroyBuffer(buffer.get());
    }
    std::erase_if(surface->buffers, [](const std::unique_ptr<WaylandBuffer>& b) { return !b->buffer; });
}

void WaylandShowWholeSurface(WaylandSurface* surface) {
    for (auto& buffer : surface->buffers) buffer->stale.assign(1, RECT{0, 0, surface->width, surface->height});
    Show(surface);
    wl_display_flush(wl.display);
}

bool WaylandWindowSurface(uint32_t id, BackendSurface* result) {
    WaylandWindow* window = WaylandFindWindow(id);
    if (!window || !result || window->width <= 0 || window->height <= 0) return false;
    *result = {window->pixels.data(), window->width, window->height, window->width, window->generation};
    return true;
}

void WaylandPresent(uint32_t id, const RECT* rects, int count) {
    WaylandWindow* window = WaylandFindWindow(id);
    if (!window || (count > 0 && !rects)) return;
    bool changed = false;
    for (int i = 0; i < count; i++) {
        // In 64 bits: a rectangle of extreme coordinates must not overflow.
        const RECT& rect = rects[i];
        RECT clipped = {(LONG)std::clamp<int64_t>(rect.left, 0, window->width),
                        (LONG)std::clamp<int64_t>(rect.top, 0, window->height),
                        (LONG)std::clamp<int64_t>(rect.right, 0, window->width),
                        (LONG)std::clamp<int64_t>(rect.bottom, 0, window->height)};
        if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) continue;
        for (auto& surface : window->surfaces) {
            RECT local;
            if (!OnSurface(surface.get(), clipped, &local)) continue;
            for (auto& buffer : surface->buffers) AddStale(buffer.get(), local);
            surface->dirty = true;
            changed = true;
        }
    }
    if (!changed) return;
    // Each surface shows the whole write at once, in one commit.
    for (auto& surface : window->surfaces) {
        if (surface->dirty) Show(surface.get());
    }
    wl_display_flush(wl.display);
}
