// The wave loader over resource images of the test's own: every failure code with what it leaves
// behind (heap blocks and memory files back where they were, the table unchanged), the chunk
// walk over odd sizes and stray chunks, the embedded bounce sound, and the slot table's use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/kernel32/resources_internal.h"
#include "platform/trace.h"
#include "platform/winmm/winmm_internal.h"
#include "sound/wave_player.h"
#include "sound/wave_slots.h"
#include "testing/headless.h"
#include "tests/support/riff_bytes.h"

namespace {
using namespace riff;

// Resource headers are little-endian, so the low byte goes first: 0x0030 becomes 30 00.
void AppendWord(Bytes& to, WORD value) {
    to.push_back((BYTE)value);
    to.push_back((BYTE)(value >> 8));
}

// Pads to a multiple of 4 counted from the start of this buffer, not of the image it may join.
// That works for a block built on its own only if it is then appended at an offset that is itself
// a multiple of 4.
void AlignTo4(Bytes& bytes) {
    while (bytes.size() % 4) bytes.push_back(0);
}

// A type or name of a .res entry: an ordinal (MAKEINTRESOURCEA) or a UTF-16 string.
void AppendResourceId(Bytes& to, const char* id) {
    // A pointer whose value fits in 16 bits is an ordinal and must not be read as a string. Null
    // counts as ordinal 0, which the opening entry uses for both its type and its name.
    if (IS_INTRESOURCE(id)) {
        AppendWord(to, 0xFFFF);
        AppendWord(to, (WORD)(uintptr_t)id);
        return;
    }
    // Each char is widened as it stands, which gives correct UTF-16 for ASCII names only.
    for (const char* c = id; *c; c++) AppendWord(to, (WORD)*c);
    AppendWord(to, 0);
}

// The image must be aligned to 4 on entry, and the padding at the end keeps it so for the next
// entry. Type and name are built apart because the header states its own length before them. For
// "WAVE" and "sound" they take 10 and 12 bytes, padded from 22 to 24, so the header size is 8 + 24
// + 16 = 48.
void AppendResourceEntry(Bytes& image, const char* type, const char* name, const Bytes& data) {
    Bytes ids;
    AppendResourceId(ids, type);
    AppendResourceId(ids, name);
    AlignTo4(ids);
    // The size without padding, so the resource keeps its exact length although zeros may follow
    // it in the image.
    AppendDword(image, (DWORD)data.size());
    // 8 bytes for the two size fields, 16 for the five fixed fields after the names.
    AppendDword(image, (DWORD)(8 + ids.size() + 16));
    Append(image, ids);
    AppendDword(image, 0);      // data version
    AppendWord(image, 0x0030);  // memory flags
    AppendWord(image, 0);       // language
    AppendDword(image, 0);      // version
    AppendDword(image, 0);      // characteristics
    Append(image, data);
    AlignTo4(image);
}

// A .res image, the empty opening entry first.
Bytes ResourceImage(std::initializer_list<std::pair<const char*, Bytes>> waves, const char* otherType = nullptr) {
    Bytes image;
    AppendResourceEntry(image, MAKEINTRESOURCEA(0), MAKEINTRESOURCEA(0), {});
    // Without otherType the entries get the type "WAVE"; the lookup tests pass another type to put
    // a good wave out of reach.
    for (const auto& [name, bytes] : waves) AppendResourceEntry(image, otherType ? otherType : "WAVE", name, bytes);
    return image;
}

Bytes Wave(const Bytes& chunks) { return Form("RIFF", "WAVE", chunks); }

// A PCM format record: mono, 8000 samples per second, 8 bits.
Bytes PcmFormat(void) { return {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0}; }

// A format of another tag, with cbSize and `extra` bytes following the 18-byte record.
Bytes ExtendedFormat(WORD cbSize, size_t extra) {
    // cbSize and the bytes really present are separate arguments, so a format can claim more than
    // it holds: ExtendedFormat(32, 0) promises 32 extra bytes and ends at 18.
    Bytes format = {2, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 4, 0};
    AppendWord(format, cbSize);
    Append(format, Fill(extra, 0x55));
    return format;
}

Bytes First(Bytes bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

Bytes Samples(size_t count) {
    Bytes samples(count);
    // 13 is odd, so the byte values repeat only after 256 samples (0, 13, 26, ... 247, 4, ...). A
    // copy that starts at a wrong offset therefore differs from the expected bytes.
    for (size_t i = 0; i < count; i++) samples[i] = (BYTE)(i * 13);
    return samples;
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the baselines are read, so that nothing it changes can count as a
        // leak of the test.
        HeadlessReset();
        heapBefore = HeadlessLiveHeapBlockCount();
        filesBefore = WinmmOpenFileCount();
    }
    void TearDown() override {
        // Slots still in use are released before the counts are compared. A test may thus end with
        // sounds loaded, or stop at a failed assertion, without upsetting the balance or the next
        // test.
        for (int32_t slot = 0; slot < SOUND_SLOT_COUNT; slot++) {
            if (soundSlots[slot].inUse) ReleaseWaveSlot(slot);
        }
        EXPECT_EQ(HeadlessLiveHeapBlockCount(), heapBefore);
        EXPECT_EQ(WinmmOpenFileCount(), filesBefore);
        // The ballsound tests install no image of their own, so an image must not outlast the test
        // that installed it.
        KernelSetModuleResources(nullptr, 0);
    }
    // A failed assertion here leaves only Install; the calling test runs on.
    void Install(const Bytes& image) { ASSERT_TRUE(KernelSetModuleResources(image.data(), image.size())); }

    // Loads a failing case and checks that nothing was taken or changed.
    void ExpectFailure(const char* name, int32_t expected) {
        // The whole table is compared byte by byte, so a buffer pointer left in a slot that was
        // never marked in use is noticed too. The counts are held against those of SetUp, not of
        // this call, so no sound may be loaded when it is called.
        SoundSlot before[SOUND_SLOT_COUNT];
        memcpy(before, soundSlots, sizeof before);
        EXPECT_EQ(LoadWaveResource(name), expected);
        EXPECT_EQ(memcmp(before, soundSlots, sizeof before), 0);
        EXPECT_EQ(HeadlessLiveHeapBlockCount(), heapBefore);
        EXPECT_EQ(WinmmOpenFileCount(), filesBefore);
    }

    int heapBefore = 0;
    int filesBefore = 0;
};

struct MalformedCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    Bytes resource;
    int32_t result;
};

// GoogleTest finds this by argument type and prints the case's name; otherwise it would dump the
// bytes of the struct.
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class MalformedWaveTest : public LoaderTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedWaveTest, FailsWithItsCodeAndLeavesNothingBehind) {
    Install(ResourceImage({{"sound", GetParam().resource}}));
    ExpectFailure("sound", GetParam().result);
}

// Zero-sized chunks expect SOUND_ERR_NO_MEMORY, the same code as a refused allocation, and not a
// read error. A data chunk counts only if it follows the format, so one in front of it gives
// SOUND_ERR_NO_DATA_CHUNK. Of the two broken extended formats, one claims 32 extra bytes that are
// not there, the other is cut to 16 bytes and lacks the cbSize field itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedWaveTest,
    ::testing::Values(
        MalformedCase{"empty_resource", {}, SOUND_ERR_RESOURCE_SIZE},
        MalformedCase{"not_riff", Form("LIST", "WAVE", Chunk("fmt ", PcmFormat())), SOUND_ERR_NOT_WAVE},
        MalformedCase{"riff_of_other_form", Form("RIFF", "AVI ", Chunk("fmt ", PcmFormat())), SOUND_ERR_NOT_WAVE},
        MalformedCase{"garbage", Fill(40, 0x5A), SOUND_ERR_NOT_WAVE},
        MalformedCase{"no_format_chunk", Wave(Chunk("data", Samples(8))), SOUND_ERR_NO_FORMAT_CHUNK},
        MalformedCase{"format_only_inside_a_list",
                      Wave(Concat({Form("LIST", "INFO", Chunk("fmt ", PcmFormat())), Chunk("data", Samples(8))})),
                      SOUND_ERR_NO_FORMAT_CHUNK},
        MalformedCase{"format_after_form_end", Concat({Wave(Chunk("data", Samples(8))), Chunk("fmt ", PcmFormat())}),
                      SOUND_ERR_NO_FORMAT_CHUNK},
        MalformedCase{"zero_sized_format", Wave(Concat({Chunk("fmt ", {}), Chunk("data", Samples(8))})),
                      SOUND_ERR_NO_MEMORY},
        MalformedCase{"format_past_resource_end", Wave(Chunk("fmt ", PcmFormat(), 64)), SOUND_ERR_FORMAT_READ},
        MalformedCase{"format_shorter_than_pcm_record",
                      Wave(Concat({Chunk("fmt ", First(PcmFormat(), 14)),
                                   Chunk("data", Samples(8))})),
                      SOUND_ERR_FORMAT_READ},
        MalformedCase{"extended_format_without_its_extra_bytes",
                      Wave(Concat({Chunk("fmt ", ExtendedFormat(32, 0)), Chunk("data", Samples(8))})),
                      SOUND_ERR_FORMAT_READ},
        MalformedCase{"extended_format_without_cb_size",
                      Wave(Concat({Chunk("fmt ", First(ExtendedFormat(0, 0), 16)),
                                   Chunk("data", Samples(8))})),
                      SOUND_ERR_FORMAT_READ},
        MalformedCase{"data_only_before_format", Wave(Concat({Chunk("data", Samples(8)), Chunk("fmt ", PcmFormat())})),
                      SOUND_ERR_NO_DATA_CHUNK},
        MalformedCase{"no_data_chunk", Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("LIST", Fill(6, 1))})),
                      SOUND_ERR_NO_DATA_CHUNK},
        MalformedCase{"zero_sized_data", Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("data", {})})),
                      SOUND_ERR_NO_MEMORY},
        MalformedCase{"data_past_resource_end", Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("data", Samples(8), 4000)})),
                      SOUND_ERR_DATA_READ}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, LookupAndPlatformFailures) {
    // A wave that loads, so each failure below comes from the lookup or the injected fault. Its 8
    // samples are also the size that the allocation fault further down picks out.
    Bytes good = Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("data", Samples(8))}));
    // Found only by name under the type "WAVE".
    Install(ResourceImage({{"sound", good}}, "WAVX"));
    ExpectFailure("sound", SOUND_ERR_RESOURCE_FIND);
    // RT_RCDATA is an ordinal type, where "WAVX" was a string.
    Install(ResourceImage({{"sound", good}}, RT_RCDATA));
    ExpectFailure("sound", SOUND_ERR_RESOURCE_FIND);
    Install(ResourceImage({{"sound", good}}));
    ExpectFailure("other", SOUND_ERR_RESOURCE_FIND);

    FailNextMemoryFileOpens(1);
    ExpectFailure("sound", SOUND_ERR_FILE_OPEN);
    // The format buffer, then the sample buffer, cannot be had.
    FailNextHeapAllocations(1);
    ExpectFailure("sound", SOUND_ERR_NO_MEMORY);
    // Only the sample buffer is 8 bytes; the format is longer, so its allocation succeeds and the
    // loader must give that buffer back when the second one fails.
    FailHeapAllocationsOfSize(8);
    ExpectFailure("sound", SOUND_ERR_NO_MEMORY);
    // Size 0 ends the fault; the load below needs its 8 bytes.
    FailHeapAllocationsOfSize(0);
    // This sound stays loaded until TearDown, so no ExpectFailure may follow it.
    EXPECT_EQ(LoadWaveResource("SOUND"), 0);  // names match without regard to case
}

TEST_F(LoaderTest, StepsOverStrayAndOddChunksAndCopiesTheTwoItReads) {
    struct Case {
        const char* name;
        Bytes resource;
        Bytes format;
        Bytes samples;
    };
    Bytes odd = Concat({PcmFormat(), Bytes{0x77}});  // a 17-byte PCM format keeps its pad byte
    // Odd sizes exercise the pad byte: "junk" holds 3 bytes, so the next header lies 8 + 3 + 1 =
    // 12 bytes after its own. The pad is not part of the data, so 9 samples must give a count of
    // 9. Where a chunk comes twice, the first one is taken: 11 samples, not 3.
    const Case cases[] = {
        {"plain", Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("data", Samples(9))})), PcmFormat(), Samples(9)},
        {"chunks_before_and_between",
         Wave(Concat({Chunk("junk", Fill(3, 1)), Form("LIST", "INFO", Chunk("INAM", Fill(5, 'a'))),
                      Chunk("fmt ", PcmFormat()), Chunk("fact", Fill(1, 2)), Chunk("PAD ", {}),
                      Chunk("data", Samples(11)), Chunk("data", Samples(3))})),
         PcmFormat(), Samples(11)},
        {"odd_format_chunk", Wave(Concat({Chunk("fmt ", odd), Chunk("data", Samples(4))})), odd, Samples(4)},
        {"second_format_ignored",
         Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("fmt ", ExtendedFormat(0, 0)), Chunk("data", Samples(2))})),
         PcmFormat(), Samples(2)},
        {"extended_format_with_extra_bytes",
         Wave(Concat({Chunk("fmt ", ExtendedFormat(2, 2)), Chunk("data", Samples(6))})), ExtendedFormat(2, 2),
         Samples(6)},
        {"riff_after_other_top_level_chunk",
         Concat({Chunk("JUNK", Fill(7, 0)), Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("data", Samples(5))}))}),
         PcmFormat(), Samples(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(ResourceImage({{"sound", c.resource}}));
        // The 0 is a slot index, not a mere success code: the table is empty at the start of each
        // pass.
        ASSERT_EQ(LoadWaveResource("sound"), 0);
        // Compares as many bytes as the case expects; what the buffer may hold beyond them is not
        // looked at.
        EXPECT_EQ(Bytes(soundSlots[0].format, soundSlots[0].format + c.format.size()), c.format);
        EXPECT_EQ(soundSlots[0].sampleByteCount, c.samples.size());
        EXPECT_EQ(Bytes(soundSlots[0].samples, soundSlots[0].samples + c.samples.size()), c.samples);
        EXPECT_EQ(soundSlots[0].inUse, 1);
        // The memory file is closed by the time the load returns; the slot lives on its own
        // buffers.
        EXPECT_EQ(WinmmOpenFileCount(), filesBefore);
        // Without this the next case would land in slot 1 and fail the assertion above.
        ReleaseWaveSlot(0);
        EXPECT_EQ(HeadlessLiveHeapBlockCount(), heapBefore);
    }
}

// A form whose size field ends before its chunks do, the bytes being there: the searches stop at
// the form's end, but a chunk found inside it is read whole to the end of the resource.
TEST_F(LoaderTest, FormSizeEndingEarlyBoundsTheSearchesNotTheReads) {
    // "RIFF" header 0-7, "WAVE" 8-11, "fmt " header 12-19 and data 20-35, then the "data" header
    // 36-43 and its 8 bytes 44-51. The form ends at 8 plus its size field.
    const Bytes plain = Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("data", Samples(8))}));
    // The LIST header takes bytes 36-43 and its data 44-53, so the "data" header starts at 54. A
    // form size of 32 ends the form at 40, within the LIST header.
    const Bytes listBetween = Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("LIST", Fill(10, 1)),
                                           Chunk("data", Samples(8))}));
    // The header claims 4000 bytes where 8 follow. It lies within a form of size 40, so the chunk
    // is found and the read is what fails.
    const Bytes dataPastEnd = Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("data", Samples(8), 4000)}));
    const Bytes formatPastEnd = Wave(Chunk("fmt ", PcmFormat(), 64));
    struct Case {
        const char* name;
        Bytes wave;
        DWORD formSize;
        int32_t result;
    };
    // A chunk is found only if its whole 8-byte header lies inside the form. Size 36 ends the form
    // at 44, just behind the "data" header, and the sound loads; size 32 ends it at 40 and the
    // chunk is missed. Size 20 ends it at 28, amid the format, which is still read whole, so the
    // code is the one for missing data. Even size 0, which leaves the form type outside, gives
    // SOUND_ERR_NO_FORMAT_CHUNK and not SOUND_ERR_NOT_WAVE.
    const Case cases[] = {
        {"inside_the_samples", plain, 40, 0},
        {"at_the_end_of_the_data_header", plain, 36, 0},
        {"past_the_resource", plain, 1000, 0},
        {"inside_the_data_header", plain, 32, SOUND_ERR_NO_DATA_CHUNK},
        {"at_the_end_of_the_format", plain, 28, SOUND_ERR_NO_DATA_CHUNK},
        {"inside_the_format", plain, 20, SOUND_ERR_NO_DATA_CHUNK},
        {"inside_a_chunk_between", listBetween, 32, SOUND_ERR_NO_DATA_CHUNK},
        {"inside_the_format_header", plain, 8, SOUND_ERR_NO_FORMAT_CHUNK},
        {"after_the_form_type", plain, 4, SOUND_ERR_NO_FORMAT_CHUNK},
        {"before_the_end_of_the_form_type", plain, 0, SOUND_ERR_NO_FORMAT_CHUNK},
        {"inside_samples_that_reach_past_the_resource", dataPastEnd, 40, SOUND_ERR_DATA_READ},
        {"inside_a_format_that_reaches_past_the_resource", formatPastEnd, 20, SOUND_ERR_FORMAT_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wave = c.wave;
        // Overwrites only the size field in bytes 4-7, low byte first: 1000 becomes E8 03 00 00.
        // The chunks behind it stay as they were.
        for (int i = 0; i < 4; i++) wave[4 + i] = (BYTE)(c.formSize >> (8 * i));
        Install(ResourceImage({{"sound", wave}}));
        // Error codes are negative and slot indexes are not, so the sign tells which kind of
        // result the case expects.
        if (c.result < 0) {
            ExpectFailure("sound", c.result);
            continue;
        }
        ASSERT_EQ(LoadWaveResource("sound"), c.result);
        EXPECT_EQ(Bytes(soundSlots[0].format, soundSlots[0].format + 16), PcmFormat());
        // All 8 samples are expected even for size 40, where the form ends at 48, after the first
        // four.
        ASSERT_EQ(soundSlots[0].sampleByteCount, 8u);
        EXPECT_EQ(Bytes(soundSlots[0].samples, soundSlots[0].samples + 8), Samples(8));
        ReleaseWaveSlot(0);
    }
}

TEST_F(LoaderTest, EmbeddedBounceSoundLoadsIntoTheFirstSlot) {
    ASSERT_EQ(LoadWaveResource("ballsound"), 0);
    const SoundSlot& slot = soundSlots[0];
    EXPECT_EQ(Bytes(slot.format, slot.format + 16), PcmFormat());
    EXPECT_EQ(slot.sampleByteCount, 2317u);
    std::ifstream file(PLIVOX_SOURCE_DIR "/resources/ballsound.wav", std::ios::binary);
    Bytes wave((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Must stop the test on a mismatch: a file that could not be opened gives an empty vector, and
    // the iterators below would run past its end.
    ASSERT_EQ(wave.size(), 2436u);
    // The samples start at 44: 12 bytes of form header, 8 + 16 of format chunk and 8 of data
    // header. Another 75 bytes follow them in the file and must not reach the slot.
    EXPECT_EQ(Bytes(slot.samples, slot.samples + 2317), Bytes(wave.begin() + 44, wave.begin() + 44 + 2317));
    EXPECT_EQ(HeadlessLiveHeapBlockCount(), heapBefore + 2);  // the two buffers, nothing else
}

TEST_F(LoaderTest, TableFillsFromTheLowestFreeSlot) {
    // The same resource can be loaded many times; each load takes a slot of its own and returns
    // its index.
    for (int32_t slot = 0; slot < SOUND_SLOT_COUNT; slot++) EXPECT_EQ(LoadWaveResource("ballsound"), slot);
    // Drops the calls traced while the table was filling, so that only the refused load is judged.
    TraceClear();
    EXPECT_EQ(LoadWaveResource("ballsound"), SOUND_ERR_NO_FREE_SLOT);
    EXPECT_TRUE(TraceCalls().empty());  // not even the resource is looked for

    ReleaseWaveSlot(2);
    EXPECT_EQ(soundSlots[2].format, nullptr);
    EXPECT_EQ(LoadWaveResource("ballsound"), 2);
    // Slot 3 is freed before slot 1, yet 1 is filled first: the position in the table decides, not
    // the order of release.
    ReleaseWaveSlot(3);
    ReleaseWaveSlot(1);
    EXPECT_EQ(LoadWaveResource("ballsound"), 1);
    EXPECT_EQ(LoadWaveResource("ballsound"), 3);
}
}  // namespace
