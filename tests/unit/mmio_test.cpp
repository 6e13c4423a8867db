// The layer's memory files where its own answers and counts show: an ascent past the block's
// end, open failures, bad handles and the count of open files. Descents, ascents and reads that
// speak only Win32 are in tests/win32/winmm_win32_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win32.h"
#include "platform/winmm/winmm_internal.h"
#include "tests/support/riff_bytes.h"
#include "tests/win32/support/memory_file.h"

namespace {
using namespace riff;

// A chunk that claims more than the block holds: the ascent fails and stops at the block's end.
// The platform allows that a seek past the end does not fail; Wine 8 answers success and stays
// at the chunk's data.
TEST(MmioTest, AscendPastBlockEndStopsAtBlockEnd) {
    MemoryFile memory(Chunk("abcd", Fill(2, 1), 100));
    MMCKINFO chunk = {};
    ASSERT_EQ(mmioDescend(memory.file, &chunk, nullptr, 0), 0u);
    EXPECT_EQ(mmioAscend(memory.file, &chunk, 0), (MMRESULT)MMIOERR_CANNOTSEEK);
    EXPECT_EQ(memory.Read(4), Bytes{});
}

// The layer's memory files are read-only blocks of a fixed size that the caller gives; Wine 8
// opens every one of these but the disk file.
TEST(MmioTest, OpenRefusesAnythingButAReadOnlyMemoryBlock) {
    BYTE block[16] = {};
    struct Case {
        const char* name;
        LPSTR fileName;
        FOURCC ioProc;
        HPSTR buffer;
        LONG size;
        DWORD growth;
        DWORD flags;
    };
    char diskName[] = "ballsound.wav";
    const Case cases[] = {
        {"disk_file", diskName, 0, nullptr, 0, 0, 0},
        {"other_io_procedure", nullptr, mmioFOURCC('D', 'O', 'S', ' '), (HPSTR)block, 16, 0, 0},
        {"no_buffer", nullptr, FOURCC_MEM, nullptr, 16, 0, 0},
        {"empty_buffer", nullptr, FOURCC_MEM, (HPSTR)block, 0, 0, 0},
        {"negative_size", nullptr, FOURCC_MEM, (HPSTR)block, -4, 0, 0},
        {"growable", nullptr, FOURCC_MEM, (HPSTR)block, 16, 64, 0},
        {"write_access", nullptr, FOURCC_MEM, (HPSTR)block, 16, 0, 0x00000001},
    };
    int filesBefore = WinmmOpenFileCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MMIOINFO info;
        memset(&info, 0, sizeof info);
        info.fccIOProc = c.ioProc;
        info.pchBuffer = c.buffer;
        info.cchBuffer = c.size;
        info.adwInfo[0] = c.growth;
        EXPECT_EQ(mmioOpenA(c.fileName, &info, c.flags), nullptr);
        EXPECT_NE(info.wErrorRet, 0u);
    }
    EXPECT_EQ(mmioOpenA(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(WinmmOpenFileCount(), filesBefore);
}

// The platform names no results for handles that name no file; Wine 8 answers mmioDescend with
// MMIOERR_CHUNKNOTFOUND and mmioAscend with success.
TEST(MmioTest, BadAndClosedHandlesFailWithoutCrash) {
    Bytes block = Chunk("abcd", Fill(2, 1));
    MMIOINFO info;
    memset(&info, 0, sizeof info);
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = (HPSTR)block.data();
    info.cchBuffer = (LONG)block.size();
    int filesBefore = WinmmOpenFileCount();
    HMMIO file = mmioOpenA(nullptr, &info, MMIO_READ);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.hmmio, file);
    EXPECT_EQ(WinmmOpenFileCount(), filesBefore + 1);
    EXPECT_EQ(mmioClose(file, 0), 0u);
    EXPECT_EQ(WinmmOpenFileCount(), filesBefore);

    char buffer[4];
    MMCKINFO chunk = {};
    for (HMMIO bad : {file, (HMMIO) nullptr, (HMMIO)(uintptr_t)0x1234}) {
        EXPECT_EQ(mmioDescend(bad, &chunk, nullptr, 0), (MMRESULT)MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mmioRead(bad, buffer, 4), -1);
        EXPECT_EQ(mmioAscend(bad, &chunk, 0), (MMRESULT)MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mmioClose(bad, 0), (MMRESULT)MMSYSERR_INVALHANDLE);
    }
}
}  // namespace
