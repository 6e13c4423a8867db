// winmm on both implementations, in Win32 calls only: memory files over a read-only block and
// RIFF chunk navigation (descend searches, searches bounded by the parent chunk, ascend past pad
// bytes, reads bounded by the block alone).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/riff_bytes.h"
#include "tests/win32/support/memory_file.h"
#include "tests/win32/support/platform_under_test.h"

namespace {
using namespace riff;

struct DescendCase {
    const char* name;
    Bytes block;
    UINT flags;
    const char* wanted;  // ckid for FINDCHUNK, form or list type otherwise
    MMRESULT result;
    const char* foundId;
    DWORD foundSize;
    DWORD dataOffset;
    BYTE nextByte;  // the byte at the position after a successful descend
};

void PrintTo(const DescendCase& c, std::ostream* out) { *out << c.name; }

class DescendTest : public ::testing::TestWithParam<DescendCase> {};

TEST_P(DescendTest, FindsChunkAndLeavesPositionAtItsData) {
    const DescendCase& c = GetParam();
    MemoryFile memory(c.block);
    ASSERT_NE(memory.file, nullptr);
    MMCKINFO chunk = {};
    if (c.flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) chunk.fccType = Id(c.wanted);
    else chunk.ckid = Id(c.wanted);
    EXPECT_EQ(mmioDescend(memory.file, &chunk, nullptr, c.flags), c.result);
    if (c.result != MMSYSERR_NOERROR) return;
    EXPECT_EQ(chunk.ckid, Id(c.foundId));
    EXPECT_EQ(chunk.cksize, c.foundSize);
    EXPECT_EQ(chunk.dwDataOffset, c.dataOffset);
    EXPECT_EQ(memory.Read(1), Bytes{c.nextByte});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescendTest,
    ::testing::Values(
        DescendCase{"riff_after_other_chunk", Concat({Chunk("junk", Fill(3, 1)), Form("RIFF", "WAVE", Fill(4, 7))}),
                    MMIO_FINDRIFF, "WAVE", 0, "RIFF", 8, 20, 7},
        DescendCase{"riff_of_other_form_skipped",
                    Concat({Form("RIFF", "AVI ", Fill(2, 1)), Form("RIFF", "WAVE", Fill(2, 9))}), MMIO_FINDRIFF,
                    "WAVE", 0, "RIFF", 6, 22, 9},
        DescendCase{"no_riff_of_that_form", Form("RIFF", "AVI ", Fill(2, 1)), MMIO_FINDRIFF, "WAVE",
                    MMIOERR_CHUNKNOTFOUND, "", 0, 0, 0},
        DescendCase{"list_found", Concat({Chunk("abcd", {}), Form("LIST", "INFO", Fill(1, 5))}), MMIO_FINDLIST,
                    "INFO", 0, "LIST", 5, 16, 5},
        DescendCase{"odd_chunks_stepped_with_pad",
                    Concat({Chunk("one ", Fill(1, 1)), Chunk("two ", Fill(3, 2)), Chunk("data", Fill(2, 3))}),
                    MMIO_FINDCHUNK, "data", 0, "data", 2, 30, 3},
        DescendCase{"zero_sized_chunk_found", Concat({Chunk("zero", {}), Chunk("fmt ", {}), Chunk("x   ", Fill(2, 4))}),
                    MMIO_FINDCHUNK, "fmt ", 0, "fmt ", 0, 16, 'x'},
        DescendCase{"truncated_header_not_found", Concat({Chunk("one ", Fill(2, 1)), Bytes{'d', 'a', 't', 'a', 1}}),
                    MMIO_FINDCHUNK, "data", MMIOERR_CHUNKNOTFOUND, "", 0, 0, 0},
        DescendCase{"size_past_block_ends_search", Concat({Chunk("big ", Fill(2, 1), 1000), Chunk("data", Fill(2, 3))}),
                    MMIO_FINDCHUNK, "data", MMIOERR_CHUNKNOTFOUND, "", 0, 0, 0},
        DescendCase{"no_flag_takes_chunk_at_position", Chunk("abcd", Fill(2, 6)), 0, "zzzz", 0, "abcd", 2, 8, 6},
        DescendCase{"empty_block_part", Bytes{1, 2, 3}, MMIO_FINDCHUNK, "data", MMIOERR_CHUNKNOTFOUND, "", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With a parent, "the search begins at the current file position and continues to the end of the
// parent chunk", and MMIOERR_CHUNKNOTFOUND means that "the end of the parent chunk" was reached.
TEST(MmioTest, SearchWithParentStopsAtParentEnd) {
    if (OnWine()) GTEST_SKIP() << "Wine 8 searches a memory file on past the end of the parent chunk";
    // "data" exists, but after the end of the form that is searched: from the form's start, and
    // after the form's last chunk.
    Bytes block = Concat({Form("RIFF", "WAVE", Chunk("fmt ", Fill(16, 1))), Chunk("data", Fill(4, 2))});
    MemoryFile memory(block);
    MMCKINFO form = {};
    form.fccType = Id("WAVE");
    ASSERT_EQ(mmioDescend(memory.file, &form, nullptr, MMIO_FINDRIFF), 0u);
    MMCKINFO chunk = {};
    chunk.ckid = Id("data");
    EXPECT_EQ(mmioDescend(memory.file, &chunk, &form, MMIO_FINDCHUNK), (MMRESULT)MMIOERR_CHUNKNOTFOUND);

    MemoryFile again(block);
    again.DescendIntoFormAndChunk(&form, &chunk, "fmt ");
    EXPECT_EQ(mmioAscend(again.file, &chunk, 0), 0u);
    chunk.ckid = Id("data");
    EXPECT_EQ(mmioDescend(again.file, &chunk, &form, MMIO_FINDCHUNK), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
}

TEST(MmioTest, AscendLeavesChunkPastPadAndSearchResumesThere) {
    Bytes block = Form("RIFF", "WAVE",
                       Concat({Chunk("fmt ", Fill(3, 1)), Chunk("data", Fill(3, 2)), Chunk("data", Fill(2, 9))}));
    MemoryFile memory(block);
    MMCKINFO form, chunk;
    memory.DescendIntoFormAndChunk(&form, &chunk, "fmt ");
    EXPECT_EQ(memory.Read(1), Bytes{1});  // part of the chunk only
    EXPECT_EQ(mmioAscend(memory.file, &chunk, 0), 0u);
    chunk.ckid = Id("data");
    ASSERT_EQ(mmioDescend(memory.file, &chunk, &form, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(chunk.dwDataOffset, 32u);  // the first "data", right after the padded "fmt "
    EXPECT_EQ(memory.Read(3), Fill(3, 2));
}

TEST(MmioTest, ReadsStopAtBlockEnd) {
    struct Case {
        const char* name;
        Bytes block;
        LONG count;
        Bytes expected;
        Bytes after;  // what a further read of 8 bytes gets
    };
    // fmt chunks whose size fields claim more than the block holds.
    Bytes pastBlock = Form("RIFF", "WAVE", Chunk("fmt ", Fill(4, 1), 400));
    const Case cases[] = {
        {"whole", Form("RIFF", "WAVE", Chunk("fmt ", Fill(4, 1))), 4, Fill(4, 1), {}},
        {"past_block", pastBlock, 400, Fill(4, 1), {}},
        {"zero", Form("RIFF", "WAVE", Chunk("fmt ", Fill(4, 1))), 0, {}, Fill(4, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile memory(c.block);
        MMCKINFO form, chunk;
        memory.DescendIntoFormAndChunk(&form, &chunk, "fmt ");
        EXPECT_EQ(memory.Read(c.count), c.expected);
        EXPECT_EQ(memory.Read(8), c.after);  // never the guard bytes after the block
    }
}

// A chunk and its parent end where their size fields say for the searches alone: a read goes on
// over the following chunk and out of the parent, to the end of the block.
TEST(MmioTest, ReadsRunPastTheChunkAndItsParentToTheBlockEnd) {
    Bytes next = Chunk("next", Fill(6, 2));
    Bytes block = Concat({Form("RIFF", "WAVE", Concat({Chunk("fmt ", Fill(4, 1)), Chunk("more", Fill(2, 3))})), next});
    MemoryFile memory(block);
    MMCKINFO form, chunk;
    memory.DescendIntoFormAndChunk(&form, &chunk, "fmt ");
    EXPECT_EQ(memory.Read(200), Concat({Fill(4, 1), Chunk("more", Fill(2, 3)), next}));
    EXPECT_EQ(memory.Read(8), Bytes{});  // never the guard bytes after the block
}
}  // namespace
