// A memory file over a copy of a block, with guard bytes after it that no read may return: the
// fixture of the winmm tests on both implementations and of the layer's own.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32.h"
#include "tests/support/riff_bytes.h"

namespace riff {
struct MemoryFile {
    Bytes storage;  // the block, followed by guard bytes that no read may return
    HMMIO file;

    explicit MemoryFile(const Bytes& block) : storage(block) {
        storage.insert(storage.end(), 16, 0xAB);
        MMIOINFO info;
        memset(&info, 0, sizeof info);
        info.fccIOProc = FOURCC_MEM;
        info.pchBuffer = (HPSTR)storage.data();
        info.cchBuffer = (LONG)block.size();
        file = mmioOpenA(nullptr, &info, MMIO_READ);
    }
    ~MemoryFile() {
        if (file) mmioClose(file, 0);
    }
    // The next `count` bytes read from the current position.
    Bytes Read(LONG count) {
        Bytes buffer(count + 8, 0);
        LONG read = mmioRead(file, (HPSTR)buffer.data(), count);
        buffer.resize(read < 0 ? 0 : read);
        return buffer;
    }
    // Descends into the "WAVE" form at the start and then into its chunk of the given identifier.
    void DescendIntoFormAndChunk(MMCKINFO* form, MMCKINFO* chunk, const char* id) {
        *form = {};
        form->fccType = Id("WAVE");
        ASSERT_EQ(mmioDescend(file, form, nullptr, MMIO_FINDRIFF), 0u);
        *chunk = {};
        chunk->ckid = Id(id);
        ASSERT_EQ(mmioDescend(file, chunk, form, MMIO_FINDCHUNK), 0u);
    }
};
}  // namespace riff
