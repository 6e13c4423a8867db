// The end-to-end tests' input devices on a compositor that has none (a headless sway): this
// program holds a virtual pointer and a virtual keyboard on the seat for as long as it runs, so
// that the seat has both capabilities and the compositor's own "seat ... cursor" commands reach
// clients. On KWin, which has no such devices, it speaks KWin's fake input instead (key, motion
// and button only). It reads one command a line from standard input and answers "ok" once the compositor
// has handled it (or "error ..."):
//   key CODE           presses and releases the evdev key CODE on the held keyboard
//   add-keyboard       adds another virtual keyboard to the seat and keeps it (as a tool that
//                      types, or a keyboard plugged in, does)
//   motion DX DY       moves the pointer by DX, DY
//   button CODE        presses and releases the evdev button CODE
//   take-focus         maps a small surface on the overlay layer that takes the keyboard, as
//                      a launcher or a notification that asks for input does
// It prints "ready" once both devices are on the seat.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {
struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    org_kde_kwin_fake_input* fakeInput = nullptr;
};
Globals globals;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto bind = [&](const wl_interface* type, uint32_t version) { return wl_registry_bind(registry, name, type, version); };
    if (strcmp(interface, wl_compositor_interface.name) == 0) {
        globals.compositor = (wl_compositor*)bind(&wl_compositor_interface, 4);
    } else if (strcmp(interface, wl_shm_interface.name) == 0) {
        globals.shm = (wl_shm*)bind(&wl_shm_interface, 1);
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && !globals.seat) {
        globals.seat = (wl_seat*)bind(&wl_seat_interface, 1);
    } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        globals.layerShell = (zwlr_layer_shell_v1*)bind(&zwlr_layer_shell_v1_interface, 1);
    } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals.pointers = (zwlr_virtual_pointer_manager_v1*)bind(&zwlr_virtual_pointer_manager_v1_interface, 1);
    } else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        globals.fakeInput = (org_kde_kwin_fake_input*)bind(&org_kde_kwin_fake_input_interface, 4);
    } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        globals.keyboards = (zwp_virtual_keyboard_manager_v1*)bind(&zwp_virtual_keyboard_manager_v1_interface, 1);
    }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener REGISTRY_LISTENER = {OnGlobal, OnGlobalRemove};

// A file holding the text of the default keymap (evdev rules, the us layout).
int KeymapFile(uint32_t* size) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    int fd = -1;
    if (text) {
        *size = (uint32_t)strlen(text) + 1;
        fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, *size) != (ssize_t)*size) {
            close(fd);
            fd = -1;
        }
    }
    free(text);
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
    return fd;
}

zwp_virtual_keyboard_v1* NewKeyboard(void) {
    uint32_t size = 0;
    int fd = KeymapFile(&size);
    if (fd < 0) return nullptr;
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.keyboards, globals.seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
    close(fd);
    return keyboard;
}

uint32_t Milliseconds(void) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// A 64 × 64 surface on the overlay layer that takes the keyboard, in a buffer of one colour.
void TakeFocus(wl_display* display) {
    constexpr int SIDE = 64;
    wl_surface* surface = wl_compositor_create_surface(globals.compositor);
    zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(globals.layerShell, surface, nullptr,
                                                                         ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "focus");
    static uint32_t configureSerial = 0;
    static bool configured = false;
    static const zwlr_layer_surface_v1_listener LISTENER = {
        [](void*, zwlr_layer_surface_v1*, uint32_t serial, uint32_t, uint32_t) {
            configureSerial = serial;
            configured = true;
        },
        [](void*, zwlr_layer_surface_v1*) {}};
    zwlr_layer_surface_v1_add_listener(layer, &LISTENER, nullptr);
    zwlr_layer_surface_v1_set_size(layer, SIDE, SIDE);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    wl_surface_commit(surface);
    while (!configured && wl_display_dispatch(display) >= 0) {
    }
    zwlr_layer_surface_v1_ack_configure(layer, configureSerial);
    int fd = memfd_create("focus", MFD_CLOEXEC);
    size_t bytes = SIDE * SIDE * 4;
    if (fd < 0 || ftruncate(fd, (off_t)bytes) != 0) return;
    wl_shm_pool* pool = wl_shm_create_pool(globals.shm, fd, (int32_t)bytes);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, SIDE, SIDE, SIDE * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, SIDE, SIDE);
    wl_surface_commit(surface);
}
// The commands on KWin's fake input.
int FakeInput(wl_display* display) {
    org_kde_kwin_fake_input_authenticate(globals.fakeInput, "plivox-wayland-input", "end-to-end tests");
    if (wl_display_roundtrip(display) < 0) return 1;
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        int first = 0, second = 0;
        if (command == "key" && words >> first) {
            org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, (uint32_t)first, WL_KEYBOARD_KEY_STATE_PRESSED);
            org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, (uint32_t)first, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (command == "motion" && words >> first >> second) {
            org_kde_kwin_fake_input_pointer_motion(globals.fakeInput, wl_fixed_from_int(first), wl_fixed_from_int(second));
        } else if (command == "button" && words >> first) {
            org_kde_kwin_fake_input_button(globals.fakeInput, (uint32_t)first, WL_POINTER_BUTTON_STATE_PRESSED);
            org_kde_kwin_fake_input_button(globals.fakeInput, (uint32_t)first, WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            std::cout << "error unknown command: " << line << std::endl;
            continue;
        }
        if (wl_display_roundtrip(display) < 0) return 1;
        std::cout << "ok" << std::endl;
    }
    return 0;
}
}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        fprintf(stderr, "plivox-wayland-input: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &REGISTRY_LISTENER, nullptr);
    wl_display_roundtrip(display);
    if (globals.fakeInput && !(globals.pointers && globals.keyboards)) return FakeInput(display);
    if (!globals.pointers || !globals.keyboards) {
        fprintf(stderr, "plivox-wayland-input: the compositor offers no virtual pointer or keyboard\n");
        return 1;
    }
    // A compositor may make its seat only when the first device comes (phoc does): the pointer,
    // which needs no seat, comes first then.
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    wl_display_roundtrip(display);
    if (!globals.seat) {
        fprintf(stderr, "plivox-wayland-input: the compositor offers no seat\n");
        return 1;
    }
    zwp_virtual_keyboard_v1* keyboard = NewKeyboard();
    std::vector<zwp_virtual_keyboard_v1*> added;
    if (!keyboard || wl_display_roundtrip(display) < 0) return 1;
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        int first = 0, second = 0;
        if (command == "key" && words >> first) {
            zwp_virtual_keyboard_v1_key(keyboard, Milliseconds(), (uint32_t)first, WL_KEYBOARD_KEY_STATE_PRESSED);
            zwp_virtual_keyboard_v1_key(keyboard, Milliseconds(), (uint32_t)first, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (command == "add-keyboard") {
            if (zwp_virtual_keyboard_v1* another = NewKeyboard()) added.push_back(another);
        } else if (command == "motion" && words >> first >> second) {
            zwlr_virtual_pointer_v1_motion(pointer, Milliseconds(), wl_fixed_from_int(first), wl_fixed_from_int(second));
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "button" && words >> first) {
            zwlr_virtual_pointer_v1_button(pointer, Milliseconds(), (uint32_t)first, WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, Milliseconds(), (uint32_t)first, WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "take-focus" && globals.layerShell) {
            TakeFocus(display);
        } else {
            std::cout << "error unknown command: " << line << std::endl;
            continue;
        }
        if (wl_display_roundtrip(display) < 0) return 1;
        std::cout << "ok" << std::endl;
    }
    return 0;
}
