// LoadWaveResource over arbitrary resource bytes, found through the layer's resource lookup and
// read through its memory files; a successful load is played and released. Every input leaves
// the slot table free and the layer's heap, devices and headers as they were.
#include <cstdint>
#include <cstdlib>

#include "tests/support/resource_image.h"
#include "platform/backend/headless/headless.h"
#include "platform/backend/headless/headless_sound.h"
#include "platform/kernel32/resources_internal.h"
#include "platform/trace.h"
#include "sound/wave_player.h"
#include "sound/wave_slots.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HeadlessReset();
    TraceEnable(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = resource_image::ImageWith("WAVE", "ballsound", data, size);
    if (!KernelSetModuleResources(image.data(), image.size())) abort();
    int heapBlocks = HeadlessLiveHeapBlockCount();

    int32_t slot = LoadWaveResource("ballsound");
    if (slot >= SOUND_SLOT_COUNT) abort();
    if (slot >= 0) {
        PlayWaveSlot(slot);
        PlayWaveSlot(slot);
        ReleaseWaveSlot(slot);
        CleanUpFinishedPlaybacks();
    }
    for (const SoundSlot& each : soundSlots)
        if (each.inUse != 0 || each.format != nullptr || each.samples != nullptr) abort();
    if (HeadlessLiveHeapBlockCount() != heapBlocks || HeadlessSoundPlayingCount() != 0) abort();
    HeadlessSoundReset();
    return 0;
}
