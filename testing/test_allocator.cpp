// The allocator that tests put behind the process heap: malloc and free with a count of the
// blocks that are live and the heap faults that tests inject. It is in place from the start of
// the process, so that every block of the heap is counted and handed back to it.
#include <cstdlib>
#include <mutex>

#include "platform/kernel32/kernel32_internal.h"
#include "testing/faults.h"
#include "testing/headless.h"

namespace {
struct AllocatorState {
    std::mutex lock;
    int liveBlocks = 0;
    int failNext = 0;
    size_t failSize = 0;      // 0: none
    size_t largestBlock = 0;  // 0: no limit of the test's
};

AllocatorState& state = *new AllocatorState;

void* Allocate(SIZE_T bytes, bool zeroed) {
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.failNext > 0) {
        state.failNext--;
        return nullptr;
    }
    if ((state.failSize && bytes == state.failSize) || (state.largestBlock && bytes > state.largestBlock)) {
        return nullptr;
    }
    void* block = zeroed ? calloc(1, bytes) : malloc(bytes);
    if (block) state.liveBlocks++;
    return block;
}

void Release(void* block) {
    std::lock_guard<std::mutex> hold(state.lock);
    state.liveBlocks--;
    free(block);
}

const HeapAllocator testAllocator = {Allocate, Release};

[[maybe_unused]] const bool installed = (KernelSetHeapAllocator(&testAllocator), true);
}  // namespace

int HeadlessLiveHeapBlockCount(void) {
    std::lock_guard<std::mutex> hold(state.lock);
    return state.liveBlocks;
}

void FailNextHeapAllocations(int count) {
    std::lock_guard<std::mutex> hold(state.lock);
    state.failNext = count > 0 ? count : 0;
}

void FailHeapAllocationsOfSize(size_t size) {
    std::lock_guard<std::mutex> hold(state.lock);
    state.failSize = size;
}

void FailHeapAllocationsAbove(size_t size) {
    std::lock_guard<std::mutex> hold(state.lock);
    state.largestBlock = size;
}

void ResetHeapFaults(void) {
    std::lock_guard<std::mutex> hold(state.lock);
    state.failNext = 0;
    state.failSize = 0;
    state.largestBlock = 0;
}
