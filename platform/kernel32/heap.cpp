// The process heap: HeapAlloc and HeapFree over an allocator (malloc and free, or a test's). The
// heap keeps the set of blocks it gave out, so freeing anything else fails cleanly.
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "platform/kernel32/kernel32_internal.h"

namespace {
const HANDLE processHeap = (HANDLE)(uintptr_t)0x00150000;
// A 32-bit process has 2 GB of address space in all; no single block near that size can be had,
// so larger requests fail as they would there.
constexpr SIZE_T LARGEST_BLOCK = (SIZE_T)1 << 30;

void* SystemAllocate(SIZE_T bytes, bool zeroed) { return zeroed ? calloc(1, bytes) : malloc(bytes); }

const HeapAllocator systemAllocator = {SystemAllocate, free};

std::mutex lock;
std::unordered_set<void*> liveBlocks;
const HeapAllocator* allocator = &systemAllocator;
}  // namespace

void KernelSetHeapAllocator(const HeapAllocator* replacement) {
    std::lock_guard<std::mutex> hold(lock);
    allocator = replacement ? replacement : &systemAllocator;
}

HANDLE WINAPI GetProcessHeap(void) { return processHeap; }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (heap != processHeap) return nullptr;
    if (bytes > LARGEST_BLOCK) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(lock);
    void* block = allocator->allocate(bytes ? bytes : 1, (flags & HEAP_ZERO_MEMORY) != 0);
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
    allocator->release(memory);
    return TRUE;
}
