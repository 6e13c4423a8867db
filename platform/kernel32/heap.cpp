// The process heap: HeapAlloc and HeapFree over malloc, with a count of live blocks and the
// faults that tests inject. Blocks are tracked, so freeing anything else fails cleanly.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/kernel32/kernel32_internal.h"

namespace {
const HANDLE processHeap = (HANDLE)(uintptr_t)0x00150000;
// A 32-bit process has 2 GB of address space in all; no single block near that size can be had,
// so larger requests fail as they would there.
constexpr SIZE_T LARGEST_BLOCK = (SIZE_T)1 << 30;

std::mutex lock;
std::unordered_set<void*> liveBlocks;
int failNext = 0;
SIZE_T failSize = 0;
SIZE_T largestBlock = LARGEST_BLOCK;
}  // namespace

int KernelLiveHeapBlockCount(void) {
    std::lock_guard<std::mutex> hold(lock);
    return (int)liveBlocks.size();
}

void KernelFailNextHeapAllocations(int count) {
    std::lock_guard<std::mutex> hold(lock);
    failNext = count > 0 ? count : 0;
}

void KernelFailHeapAllocationsOfSize(SIZE_T size) {
    std::lock_guard<std::mutex> hold(lock);
    failSize = size;
}

void KernelFailHeapAllocationsAbove(SIZE_T size) {
    std::lock_guard<std::mutex> hold(lock);
    largestBlock = size && size < LARGEST_BLOCK ? size : LARGEST_BLOCK;
}

void KernelResetHeapFaults(void) {
    std::lock_guard<std::mutex> hold(lock);
    failNext = 0;
    failSize = 0;
    largestBlock = LARGEST_BLOCK;
}

HANDLE WINAPI GetProcessHeap(void) { return processHeap; }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (heap != processHeap) return nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (failNext > 0) {
        failNext--;
        return nullptr;
    }
    if (failSize && bytes == failSize) return nullptr;
    if (bytes > largestBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* block = (flags & HEAP_ZERO_MEMORY) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (block) liveBlocks.insert(block);
    return block;
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID memory) {
    if (heap != processHeap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!memory) return TRUE;
    std::lock_guard<std::mutex> hold(lock);
    if (liveBlocks.erase(memory) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    free(memory);
    return TRUE;
}
