// LoadWaveResource over arbitrary resource bytes, found through the layer's resource lookup and
// read through its memory files; a successful load is played and released. Every input leaves
// the slot table free and the layer's heap, devices and headers as they were.
//
// The loader allocates a chunk's buffer at the size its header claims before it reads, so size
// fields in the hundreds of megabytes came up often, and ASan's bookkeeping of such a block (its
// shadow poisoned on allocation and again on release) cost milliseconds an input. Blocks larger
// than any input can fill fail here instead: such a chunk could only fail its read, and the
// loader takes the same steps for every size, so its failed allocation (-9) and failed reads
// (-10, -12) are still reached with sizes the heap grants.
#include <cstdint>
#include <cstdlib>

#include "platform/kernel32/resources_internal.h"
#include "platform/trace.h"
#include "sound/wave_player.h"
#include "sound/wave_slots.h"
#include "testing/headless.h"
#include "testing/headless_sound.h"
#include "tests/support/resource_image.h"

namespace {
// Far beyond the inputs libFuzzer makes (4 KB unless told otherwise).
constexpr size_t LARGEST_GRANTED_BLOCK = 1 << 20;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HeadlessReset();
    FailHeapAllocationsAbove(LARGEST_GRANTED_BLOCK);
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
