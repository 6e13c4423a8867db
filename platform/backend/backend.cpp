// The backend tables by name: the display drivers and the sound outputs, each chosen on its own;
// x11 and alsa are active until a process entry (or the test bench) selects others. Also what the
// process entry asks of the display, and sound set off.
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/backend/alsa/alsa_sound.h"
#include "platform/backend/wayland/wayland_display.h"
#include "platform/backend/x11/x11_display.h"

namespace {
const DisplayBackend* const displays[] = {&x11Display, &waylandDisplay};
const SoundBackend* const sounds[] = {&alsaSound};

const DisplayBackend* activeDisplay = &x11Display;
const SoundBackend* activeSound = &alsaSound;

template <typename Backend, size_t count>
const Backend* Named(const Backend* const (&table)[count], const char* name) {
    for (const Backend* backend : table) {
        if (strcmp(backend->name, name) == 0) return backend;
    }
    return nullptr;
}

bool NoOutput(void) { return false; }
void CloseNothing(void) {}
void PlayNothing(uint64_t, const WAVEFORMATEX*, const BYTE*, DWORD) {}
void StopNothing(uint64_t) {}
// Every open fails, as where no sound device exists.
const SoundBackend noSound = {
    .name = "none",
    .open = NoOutput,
    .close = CloseNothing,
    .play = PlayNothing,
    .stop = StopNothing,
};
bool soundOff = false;

DisplayRequest displayRequest = {nullptr, HOST_WINDOW_NONE, 0, nullptr};
}  // namespace

bool PlatformSelectDisplay(const char* name) {
    const DisplayBackend* display = Named(displays, name);
    if (display) activeDisplay = display;
    return display != nullptr;
}

bool PlatformSelectSound(const char* name) {
    const SoundBackend* sound = Named(sounds, name);
    if (sound) activeSound = sound;
    return sound != nullptr;
}

void PlatformUseBackend(const DisplayBackend* display, const SoundBackend* sound) {
    activeDisplay = display;
    activeSound = sound;
}

const DisplayBackend* ActiveDisplay(void) { return activeDisplay; }

void PlatformSetSoundOff(bool off) { soundOff = off; }

const SoundBackend* ActiveSound(void) { return soundOff ? &noSound : activeSound; }

void PlatformRequestDisplay(const DisplayRequest* request) { displayRequest = *request; }

const DisplayRequest* PlatformDisplayRequest(void) { return &displayRequest; }
