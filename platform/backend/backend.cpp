// The backend table: each display backend with the sound output that goes with it. The first
// entry, headless, is active until a process entry selects another. Also what the process entry
// asks of the display, and sound set off.
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/backend/alsa/alsa_sound.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/wayland/wayland_display.h"
#include "platform/backend/x11/x11_display.h"

namespace {
struct BackendEntry {
    const char* name;
    const DisplayBackend* display;
    const SoundBackend* sound;
};

const BackendEntry backends[] = {
    {"headless", &headlessDisplay, &headlessSound},
    {"x11", &x11Display, &alsaSound},
    {"wayland", &waylandDisplay, &alsaSound},
};

const BackendEntry* active = &backends[0];

bool NoOutput(void) { return false; }
void CloseNothing(void) {}
void PlayNothing(uint64_t, const WAVEFORMATEX*, const BYTE*, DWORD) {}
void StopNothing(uint64_t) {}
// Every open fails, as where no sound device exists.
const SoundBackend noSound = {"none", NoOutput, CloseNothing, PlayNothing, StopNothing, nullptr};
bool soundOff = false;

DisplayRequest displayRequest = {nullptr, HOST_WINDOW_NONE, 0, nullptr};

}  // namespace

bool PlatformSelectBackend(const char* name) {
    for (const BackendEntry& entry : backends) {
        if (strcmp(entry.name, name) == 0) {
            active = &entry;
            return true;
        }
    }
    return false;
}

const DisplayBackend* ActiveDisplay(void) { return active->display; }

void PlatformSetSoundOff(bool off) { soundOff = off; }

const SoundBackend* ActiveSound(void) { return soundOff ? &noSound : active->sound; }

void PlatformRequestDisplay(const DisplayRequest* request) { displayRequest = *request; }

const DisplayRequest* PlatformDisplayRequest(void) { return &displayRequest; }
