// The backend table: each display backend with the sound output that goes with it. The first
// entry, x11, is active until a process entry (or a test) selects another. Also what the process
// entry asks of the display, and sound set off.
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/backend/alsa/alsa_sound.h"
#include "platform/backend/wayland/wayland_display.h"
#include "platform/backend/x11/x11_display.h"

namespace {
struct BackendEntry {
    const char* name;
    const DisplayBackend* display;
    const SoundBackend* sound;
};

const BackendEntry backends[] = {
    {"x11", &x11Display, &alsaSound},
    {"wayland", &waylandDisplay, &alsaSound},
};

const DisplayBackend* activeDisplay = &x11Display;
const SoundBackend* activeSound = &alsaSound;

bool NoOutput(void) { return false; }
void CloseNothing(void) {}
void PlayNothing(uint64_t, const WAVEFORMATEX*, const BYTE*, DWORD) {}
void StopNothing(uint64_t) {}
// Every open fails, as where no sound device exists.
const SoundBackend noSound = {"none", NoOutput, CloseNothing, PlayNothing, StopNothing};
bool soundOff = false;

DisplayRequest displayRequest = {nullptr, HOST_WINDOW_FROM_ENVIRONMENT, 0, nullptr};

int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool PlatformSelectBackend(const char* name) {
    for (const BackendEntry& entry : backends) {
        if (strcmp(entry.name, name) == 0) {
            PlatformUseBackend(entry.display, entry.sound);
            return true;
        }
    }
    return false;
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

bool PlatformParseWindowId(const char* text, uint32_t* window) {
    if (!text) return false;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (*text == '\0') return false;
    uint64_t value = 0;
    for (; *text; text++) {
        int digit = DigitValue(*text, base);
        if (digit < 0) return false;
        value = value * (uint64_t)base + (uint64_t)digit;
        if (value > 0xFFFFFFFFu) return false;
    }
    *window = (uint32_t)value;
    return true;
}
