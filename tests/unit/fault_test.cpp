// Every platform failure the saver meets, injected once into a whole run: the result it gives,
// whether the saver goes on (animating, silently) or ends, and that nothing it took is left
// open: heap blocks, memory files, wave devices and headers, GDI objects beyond the five bitmaps
// that stay loaded, windows, timers, registry keys and components.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "animation/balls.h"
#include "host/saver_host.h"
#include "platform/kernel32/resource_directory.h"
#include "platform/kernel32/resources_internal.h"
#include "platform/winmm/winmm_internal.h"
#include "sound/wave_slots.h"
#include "testing/headless_sound.h"
#include "tests/support/bounce_watch.h"
#include "tests/support/resource_image.h"
#include "tests/support/riff_bytes.h"
#include "tests/support/scenario.h"

namespace {
constexpr int RUN_TICKS = 60;
const char DESKTOP[] = "Control Panel\\Desktop";
const char USE_PASSWORD[] = "ScreenSaveUsePassword";

// The embedded resources with the bounce sound replaced by the given bytes, or left out.
std::vector<uint8_t> ResourcesWithSound(const riff::Bytes* sound) {
    std::ifstream file(PLIVOX_BINARY_DIR "/plivox.res", std::ios::binary);
    std::vector<uint8_t> embedded((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<ResourceEntry> entries;
    EXPECT_TRUE(ParseResourceDirectory(embedded.data(), embedded.size(), &entries));
    std::vector<uint8_t> image = resource_image::OpeningEntry();
    for (const ResourceEntry& entry : entries) {
        if (entry.type.isNumber && entry.type.number == 0) continue;  // the opening entry
        if (!entry.type.isNumber && entry.type.text == u"WAVE") continue;
        resource_image::AppendEntry(image, entry.type, entry.name, entry.data, entry.size, entry.language);
    }
    if (sound)
        resource_image::AppendEntry(image, resource_image::Id("WAVE"), resource_image::Id("ballsound"),
                                    sound->data(), sound->size());
    return image;
}

void InstallResources(const std::vector<uint8_t>& image) {
    ASSERT_TRUE(KernelSetModuleResources(image.data(), image.size()));
}

void InstallSound(const riff::Bytes& sound) { InstallResources(ResourcesWithSound(&sound)); }

riff::Bytes PcmFormat(void) { return {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0}; }
riff::Bytes Samples(void) { return riff::Fill(400, 0x80); }
riff::Bytes Wave(const riff::Bytes& chunks) { return riff::Form("RIFF", "WAVE", chunks); }

class Fault : public Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        HeadlessSoundReset();
        HeadlessSetScreenSize(320, 240);
        HeadlessSetCursorPos(100, 100);
        heapBefore = HeadlessLiveHeapBlockCount();
    }
    void TearDown() override { KernelSetModuleResources(nullptr, 0); }

    // Full screen, with bounces counted, until a key after RUN_TICKS ticks.
    void RunFullScreen() {
        watch.Start(RUN_TICKS);
        HeadlessScheduleKey(HeadlessTickTime(RUN_TICKS) + 5, 'Q', true);
        EXPECT_EQ(Run("plivox.scr /s"), 0);
    }
    // The saver ran all its ticks and ended at the key.
    void ExpectAnimatedToTheEnd() {
        EXPECT_EQ(animationState.tickCount, RUN_TICKS);
        EXPECT_EQ(HeadlessPresentCount(SaverWindow()), RUN_TICKS + 1);
        EXPECT_GT(endMs, HeadlessTickTime(RUN_TICKS));
        EXPECT_LT(endMs, HeadlessTickTime(RUN_TICKS + 1));
        EXPECT_GT(watch.total, 0);
    }
    void ExpectNothingLeft(int gdiObjects = 5) {
        for (int32_t slot = 0; slot < SOUND_SLOT_COUNT; slot++)  // the test's own loads
            if (soundSlots[slot].inUse) ReleaseWaveSlot(slot);
        EXPECT_EQ(HeadlessLiveHeapBlockCount(), heapBefore);
        EXPECT_EQ(WinmmOpenFileCount(), 0);
        EXPECT_EQ(WinmmOpenDeviceCount(), 0);
        EXPECT_EQ(WinmmPreparedHeaderCount(), 0);
        EXPECT_EQ(WinmmQueuedHeaderCount(), 0);
        EXPECT_EQ(HeadlessSoundPlayingCount(), 0);
        EXPECT_EQ(gdiObjectsLeft, gdiObjects);
        EXPECT_EQ(HeadlessLiveWindowCount(), 0);
        EXPECT_EQ(HeadlessLiveTimerCount(), 0);
        EXPECT_EQ(HeadlessOpenRegistryKeyCount(), 0);
        EXPECT_EQ(HeadlessLoadedComponentCount(), 0);
        EXPECT_FALSE(HeadlessScreenSaverRunning());
    }

    int heapBefore = 0;
    BounceWatch watch;
};

// A load of the bounce sound that fails: the code lands in soundSlot, the saver animates to the
// end without a sound, and the load left nothing behind.
struct LoadFault {
    const char* name;
    std::function<void()> inject;
    int32_t code;
};

class SoundLoadFault : public Fault, public ::testing::WithParamInterface<LoadFault> {};

TEST_P(SoundLoadFault, LeavesTheSaverSilentAndTakesNothing) {
    GetParam().inject();
    RunFullScreen();
    EXPECT_EQ(animationState.soundSlot, GetParam().code);
    EXPECT_EQ(animationState.soundMuted, 1);
    ExpectAnimatedToTheEnd();
    EXPECT_EQ(CountCalls("waveOutOpen("), 0);
    EXPECT_TRUE(HeadlessSoundWrites().empty());
    ExpectNothingLeft();
}

using namespace riff;

INSTANTIATE_TEST_SUITE_P(
    EveryStep, SoundLoadFault,
    ::testing::Values(
        LoadFault{"AllSlotsTaken",
                  [] {
                      for (int i = 0; i < SOUND_SLOT_COUNT; i++) ASSERT_EQ(LoadWaveResource("ballsound"), i);
                  },
                  SOUND_ERR_NO_FREE_SLOT},
        LoadFault{"NoWaveResource", [] { InstallResources(ResourcesWithSound(nullptr)); }, SOUND_ERR_RESOURCE_FIND},
        LoadFault{"ResourceLoadFails", [] { FailResourceStep(RESOURCE_STEP_LOAD, "ballsound"); },
                  SOUND_ERR_RESOURCE_LOAD},
        LoadFault{"EmptyResource", [] { InstallSound({}); }, SOUND_ERR_RESOURCE_SIZE},
        LoadFault{"ResourceLockFails", [] { FailResourceStep(RESOURCE_STEP_LOCK, "ballsound"); },
                  SOUND_ERR_RESOURCE_LOCK},
        LoadFault{"MemoryFileOpenFails", [] { FailNextMemoryFileOpens(1); }, SOUND_ERR_FILE_OPEN},
        LoadFault{"NoWaveForm", [] { InstallSound(Form("RIFF", "AVI ", Chunk("fmt ", PcmFormat()))); },
                  SOUND_ERR_NOT_WAVE},
        LoadFault{"NoFormatChunk", [] { InstallSound(Wave(Chunk("data", Samples()))); }, SOUND_ERR_NO_FORMAT_CHUNK},
        LoadFault{"NoMemoryForTheFormat", [] { FailHeapAllocationsOfSize(16); }, SOUND_ERR_NO_MEMORY},
        LoadFault{"EmptyFormatChunk", [] { InstallSound(Wave(Concat({Chunk("fmt ", {}), Chunk("data", Samples())}))); },
                  SOUND_ERR_NO_MEMORY},
        LoadFault{"FormatChunkShorterThanItsRecord",
                  [] {
                      Bytes shortFormat = PcmFormat();
                      shortFormat.resize(14);
                      InstallSound(Wave(Concat({Chunk("fmt ", shortFormat), Chunk("data", Samples())})));
                  },
                  SOUND_ERR_FORMAT_READ},
        LoadFault{"FormatChunkPastTheEnd", [] { InstallSound(Wave(Chunk("fmt ", PcmFormat(), 4000))); },
                  SOUND_ERR_FORMAT_READ},
        LoadFault{"NoDataChunkAfterTheFormat",
                  [] { InstallSound(Wave(Concat({Chunk("data", Samples()), Chunk("fmt ", PcmFormat())}))); },
                  SOUND_ERR_NO_DATA_CHUNK},
        LoadFault{"NoMemoryForTheSamples", [] { FailHeapAllocationsOfSize(2317); }, SOUND_ERR_NO_MEMORY},
        LoadFault{"EmptyDataChunk", [] { InstallSound(Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("data", {})}))); },
                  SOUND_ERR_NO_MEMORY},
        LoadFault{"DataChunkPastTheEnd",
                  [] { InstallSound(Wave(Concat({Chunk("fmt ", PcmFormat()), Chunk("data", Samples(), 4000)}))); },
                  SOUND_ERR_DATA_READ}),
    [](const ::testing::TestParamInfo<LoadFault>& info) { return std::string(info.param.name); });

// A play that fails, once or at every bounce: that bounce is silent, the others are heard, and
// the failed play's steps show which code it gave (the calls it made before giving up).
struct PlayFault {
    const char* name;
    std::function<void()> inject;
    int32_t code;
    bool everyPlay;
};

class SoundPlayFault : public Fault, public ::testing::WithParamInterface<PlayFault> {};

TEST_P(SoundPlayFault, SilencesTheBounceAndTakesNothing) {
    const PlayFault& fault = GetParam();
    fault.inject();
    RunFullScreen();
    EXPECT_EQ(animationState.soundSlot, 0);
    EXPECT_EQ(animationState.soundMuted, 0);
    ExpectAnimatedToTheEnd();

    const int plays = watch.total;
    const int failed = fault.everyPlay ? plays : 1;
    EXPECT_EQ((int)HeadlessSoundWrites().size(), plays - failed);
    // How far each failing play got: -9 tries no device, -13 gets none to prepare on, -14 writes
    // nothing, -15 writes and is closed at once; every device that opened is closed again.
    const int opened = fault.code == SOUND_ERR_NO_MEMORY ? plays - failed : plays;
    const int prepared = fault.code == SOUND_ERR_DEVICE_OPEN ? plays - failed : opened;
    const int written = fault.code == SOUND_ERR_PREPARE ? prepared - failed : prepared;
    EXPECT_EQ(CountCalls("waveOutOpen("), opened);
    EXPECT_EQ(CountCalls("waveOutPrepareHeader("), prepared);
    EXPECT_EQ(CountCalls("waveOutWrite("), written);
    EXPECT_EQ(CountCalls("waveOutClose("), prepared);
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, SoundPlayFault,
    ::testing::Values(
        // The first allocation after the window's creation is the first bounce's header.
        PlayFault{"NoMemoryForAHeader", [] { HeadlessScheduleCall(2, [] { FailNextHeapAllocations(1); }); },
                  SOUND_ERR_NO_MEMORY, false},
        PlayFault{"DeviceOpenFails", [] { FailNextWaveCalls(WAVE_CALL_OPEN, 1); }, SOUND_ERR_DEVICE_OPEN, false},
        PlayFault{"NoOutputDevice", [] { HeadlessSoundSetDevicePresent(false); }, SOUND_ERR_DEVICE_OPEN, true},
        PlayFault{"PrepareFails", [] { FailNextWaveCalls(WAVE_CALL_PREPARE, 1); }, SOUND_ERR_PREPARE, false},
        PlayFault{"WriteFails", [] { FailNextWaveCalls(WAVE_CALL_WRITE, 1); }, SOUND_ERR_WRITE, false}),
    [](const ::testing::TestParamInfo<PlayFault>& info) { return std::string(info.param.name); });

// A cursor position that cannot be read while the mouse moves counts as no movement: the saver
// animates on, and once reads work again the first move beyond the tolerance closes it.
TEST_F(Fault, AnUnreadableCursorIsNoMovement) {
    HeadlessScheduleCall(HeadlessTickTime(5), [] { HeadlessFailCursorPos(true); });
    for (int tick = 6; tick <= 15; tick++) HeadlessScheduleCursorMove(HeadlessTickTime(tick) + 5, 100 + 10 * tick, 100);
    HeadlessScheduleCall(HeadlessTickTime(20), [] { HeadlessFailCursorPos(false); });
    HeadlessScheduleCursorMove(HeadlessTickTime(30) + 5, 250, 100);
    EXPECT_EQ(Run("plivox.scr /s"), 0);
    EXPECT_GT(endMs, HeadlessTickTime(30));
    EXPECT_LT(endMs, HeadlessTickTime(31));
    EXPECT_EQ(animationState.tickCount, 30);
    EXPECT_EQ(saverHost.lastCursor.x, 250);
    ExpectNothingLeft();
}

// A failure of the window's set-up on the 95/98/Me family with a password set: the run ends at
// once, nothing is shown but the timer's message, and the running state, the verifier and the
// window are all gone again.
struct WindowFault {
    const char* name;
    std::function<void()> inject;
    bool switchedOn;  // the running state and the verifier were taken before the failure
    bool windowMade;  // CreateWindowExA ran the window procedure
};

class SaverWindowFault : public Fault, public ::testing::WithParamInterface<WindowFault> {};

TEST_P(SaverWindowFault, EndsTheRunAndTakesNothing) {
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    HeadlessSetRegistryDword(DESKTOP, USE_PASSWORD, 1);
    HeadlessInstallPasswordVerifier([](HWND) { return TRUE; });
    GetParam().inject();
    HeadlessScheduleKey(HeadlessTickTime(5), 'Q', true);
    EXPECT_EQ(Run("plivox.scr /s"), 0);

    EXPECT_LT(endMs, HeadlessTickTime(1));
    EXPECT_EQ(HeadlessPresentCount(SaverWindow()), 0);
    EXPECT_EQ(CountCalls("LoadLibraryA("), GetParam().switchedOn ? 1 : 0);
    EXPECT_EQ(CountCalls("SystemParametersInfoA("), GetParam().switchedOn ? 2 : 0);
    // The saver's window; the message box is a dialog of its own with its controls.
    EXPECT_EQ(CountCalls("CreateWindowExA(0x8, \"WindowsScreenSaverClass\""), GetParam().switchedOn ? 1 : 0);
    size_t saverWindows = 0;
    for (HWND window : HeadlessCreatedWindows()) {
        HeadlessWindowInfo info;
        saverWindows += HeadlessGetWindowRecord(window, &info) && info.className == "WindowsScreenSaverClass";
    }
    EXPECT_EQ(saverWindows, GetParam().windowMade ? 1u : 0u);
    std::vector<HeadlessMessageBox> boxes = HeadlessMessageBoxes();
    if (GetParam().windowMade) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "No available timer!");
        EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(CountCalls("CreateWindowExA("), 4) << "the box, its text and its OK button besides the saver's";
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(CountCalls("waveOutOpen("), 0);
    for (const SoundSlot& slot : soundSlots) EXPECT_EQ(slot.inUse, 0);
    EXPECT_TRUE(HeadlessVerifierCalls().empty());
    ExpectNothingLeft(0);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, SaverWindowFault,
                         ::testing::Values(WindowFault{"ClassRegistration", [] { FailRegisterClass(true); },
                                                       false, false},
                                           WindowFault{"WindowCreation", [] { FailCreateWindow(true); }, true,
                                                       false},
                                           WindowFault{"NoTimer", [] { FailSetTimer(true); }, true, true}),
                         [](const ::testing::TestParamInfo<WindowFault>& info) { return std::string(info.param.name); });

// A failure of the password setting or component on the 95/98/Me family: protection stays off,
// the first key closes the saver without a prompt, and no key or component stays open.
struct PasswordFault {
    const char* name;
    std::function<void()> inject;
};

class PasswordSettingFault : public Fault, public ::testing::WithParamInterface<PasswordFault> {};

TEST_P(PasswordSettingFault, LeavesProtectionOffAndTakesNothing) {
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    GetParam().inject();
    RunFullScreen();
    ExpectAnimatedToTheEnd();
    EXPECT_TRUE(HeadlessVerifierCalls().empty());
    EXPECT_EQ(saverHost.verifyPassword, nullptr);
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, PasswordSettingFault,
    ::testing::Values(
        PasswordFault{"NoDesktopKey", [] { HeadlessInstallPasswordVerifier([](HWND) { return FALSE; }); }},
        PasswordFault{"NoPasswordValue",
                      [] {
                          HeadlessSetRegistryKey(DESKTOP);
                          HeadlessInstallPasswordVerifier([](HWND) { return FALSE; });
                      }},
        PasswordFault{"ValueLongerThanItsBuffer",
                      [] {
                          HeadlessSetRegistryString(DESKTOP, USE_PASSWORD, "1234");
                          HeadlessInstallPasswordVerifier([](HWND) { return FALSE; });
                      }},
        PasswordFault{"NoVerifierComponent", [] { HeadlessSetRegistryDword(DESKTOP, USE_PASSWORD, 1); }},
        PasswordFault{"NoVerifierEntryPoint",
                      [] {
                          HeadlessSetRegistryDword(DESKTOP, USE_PASSWORD, 1);
                          HeadlessInstallPasswordVerifier([](HWND) { return FALSE; }, false);
                      }}),
    [](const ::testing::TestParamInfo<PasswordFault>& info) { return std::string(info.param.name); });

// The password change without its component or entry point, and the configuration dialog that
// cannot be made: nothing happens, nothing is shown, and the program ends with 0.
struct ModeFault {
    const char* name;
    std::function<void()> inject;
    const char* commandLine;
};

class ModeWithoutItsPart : public Fault, public ::testing::WithParamInterface<ModeFault> {};

TEST_P(ModeWithoutItsPart, EndsQuietlyAndTakesNothing) {
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    GetParam().inject();
    EXPECT_EQ(Run(GetParam().commandLine), 0);
    EXPECT_EQ(endMs, 0u);
    EXPECT_TRUE(HeadlessPasswordChanges().empty());
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
    EXPECT_EQ(HeadlessPresentCount(SaverWindow()), 0);
    ExpectNothingLeft(0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, ModeWithoutItsPart,
    ::testing::Values(ModeFault{"NoPasswordChanger", [] {}, "plivox.scr /a 123"},
                      ModeFault{"NoPasswordChangeEntryPoint", [] { HeadlessInstallPasswordChanger(false); },
                                "plivox.scr /a 123"},
                      ModeFault{"DialogWithoutItsOwner", [] {}, "plivox.scr /c 98765"}),
    [](const ::testing::TestParamInfo<ModeFault>& info) { return std::string(info.param.name); });
}  // namespace
