// The backend table: each display backend with the sound output that goes with it. The first
// entry, headless, is active until a process entry selects another.
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/backend/alsa/alsa_sound.h"
#include "platform/backend/headless/headless_backend.h"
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
};

const BackendEntry* active = &backends[0];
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

const SoundBackend* ActiveSound(void) { return active->sound; }
