// The hook table that the tests' faults go through: each entry answers from the switches and
// counts that a test set. Installed with the first fault set, and for good.
#include "testing/faults.h"

#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "platform/winmm/winmm_internal.h"

namespace {
struct LateDone {
    HWAVEOUT device;
    LPWAVECALLBACK callback;
    DWORD_PTR instance;
    DWORD_PTR header;
};

struct FaultState {
    std::mutex lock;
    bool setTimer = false;
    bool registerClass = false;
    bool createWindow = false;
    std::string failingResource[RESOURCE_STEP_LOCK + 1];  // by step; empty: none
    int memoryFileOpens = 0;
    int waveCalls[WAVE_CALL_WRITE + 1] = {};
    int sharedSegments = 0;
    bool repeatDoneLate = false;
    std::vector<LateDone> lateDone;
};

// Lives for the whole process: winmm's threads may ask it at exit.
FaultState& faults = *new FaultState;

// Takes one from a count of failures to come; the caller holds faults.lock.
bool TakeOne(int& count) {
    if (count <= 0) return false;
    count--;
    return true;
}

bool SetTimerFails(void) {
    std::lock_guard<std::mutex> hold(faults.lock);
    return faults.setTimer;
}

bool RegisterClassFails(void) {
    std::lock_guard<std::mutex> hold(faults.lock);
    return faults.registerClass;
}

bool CreateWindowFails(void) {
    std::lock_guard<std::mutex> hold(faults.lock);
    return faults.createWindow;
}

// A resource name is ASCII here; a character beyond it never matches.
bool ResourceStepFails(ResourceStep step, const ResourceId& name) {
    std::lock_guard<std::mutex> hold(faults.lock);
    const std::string& failing = faults.failingResource[step];
    if (failing.empty() || name.isNumber || name.text.size() != failing.size()) return false;
    for (size_t i = 0; i < failing.size(); i++) {
        char16_t c = name.text[i];
        if (c > 0x7F || tolower((int)c) != tolower((unsigned char)failing[i])) return false;
    }
    return true;
}

bool MemoryFileOpenFails(void) {
    std::lock_guard<std::mutex> hold(faults.lock);
    return TakeOne(faults.memoryFileOpens);
}

bool WaveCallFails(WaveCall call) {
    std::lock_guard<std::mutex> hold(faults.lock);
    return TakeOne(faults.waveCalls[call]);
}

void WaveDoneQueued(HWAVEOUT device, LPWAVECALLBACK callback, DWORD_PTR instance, DWORD_PTR header) {
    std::lock_guard<std::mutex> hold(faults.lock);
    if (faults.repeatDoneLate) faults.lateDone.push_back(LateDone{device, callback, instance, header});
}

bool SharedSegmentFails(void) {
    std::lock_guard<std::mutex> hold(faults.lock);
    return TakeOne(faults.sharedSegments);
}

// Set by the bench and by tests that answer message boxes themselves; called on the box's thread.
void (*messageBoxWatcher)(HWND box, const char* text, const char* caption, UINT type) = nullptr;

void MessageBoxShown(HWND box, const char* text, const char* caption, UINT type) {
    if (messageBoxWatcher) messageBoxWatcher(box, text, caption, type);
}

const LayerHooks hooks = {
    .setTimerFails = SetTimerFails,
    .registerClassFails = RegisterClassFails,
    .createWindowFails = CreateWindowFails,
    .resourceStepFails = ResourceStepFails,
    .memoryFileOpenFails = MemoryFileOpenFails,
    .waveCallFails = WaveCallFails,
    .waveDoneQueued = WaveDoneQueued,
    .sharedSegmentFails = SharedSegmentFails,
    .messageBoxShown = MessageBoxShown,
};

// Installs the table and hands back the state, locked.
std::unique_lock<std::mutex> Arm(void) {
    LayerSetHooks(&hooks);
    return std::unique_lock<std::mutex>(faults.lock);
}
}  // namespace

void FaultsReset(void) {
    {
        std::unique_lock<std::mutex> hold = Arm();
        faults.setTimer = faults.registerClass = faults.createWindow = false;
        for (std::string& name : faults.failingResource) name.clear();
        faults.memoryFileOpens = 0;
        faults.sharedSegments = 0;
    }
    ResetWaveFaults();
    ResetHeapFaults();
}

void FailSetTimer(bool fails) {
    std::unique_lock<std::mutex> hold = Arm();
    faults.setTimer = fails;
}

void FailRegisterClass(bool fails) {
    std::unique_lock<std::mutex> hold = Arm();
    faults.registerClass = fails;
}

void FailCreateWindow(bool fails) {
    std::unique_lock<std::mutex> hold = Arm();
    faults.createWindow = fails;
}

void FailResourceStep(ResourceStep step, const char* name) {
    std::unique_lock<std::mutex> hold = Arm();
    faults.failingResource[step] = name ? name : "";
}

void FailNextMemoryFileOpens(int count) {
    std::unique_lock<std::mutex> hold = Arm();
    faults.memoryFileOpens = count;
}

void FailNextWaveCalls(WaveCall call, int count) {
    std::unique_lock<std::mutex> hold = Arm();
    faults.waveCalls[call] = count;
}

void FailNextSharedSegments(int count) {
    std::unique_lock<std::mutex> hold = Arm();
    faults.sharedSegments = count;
}

void RepeatWaveDoneLate(bool repeat) {
    std::unique_lock<std::mutex> hold = Arm();
    faults.repeatDoneLate = repeat;
}

void ResetWaveFaults(void) {
    std::unique_lock<std::mutex> hold = Arm();
    for (int& count : faults.waveCalls) count = 0;
    faults.repeatDoneLate = false;
    faults.lateDone.clear();
}

void DeliverLateWaveDone(void) {
    std::vector<LateDone> kept;
    {
        std::lock_guard<std::mutex> hold(faults.lock);
        kept.swap(faults.lateDone);
    }
    // Asked and queued outside the lock: winmm calls the hook holding its own. A device handle is
    // never reused, so one that has closed stays closed.
    std::vector<LateDone> stillOpen;
    for (const LateDone& late : kept) {
        if (WinmmIsOpenDevice(late.device)) {
            stillOpen.push_back(late);
        } else {
            WinmmQueueNotification(late.callback, late.device, WOM_DONE, late.instance, late.header);
        }
    }
    std::lock_guard<std::mutex> hold(faults.lock);
    faults.lateDone.insert(faults.lateDone.begin(), stillOpen.begin(), stillOpen.end());
}

void WatchMessageBoxes(void (*shown)(HWND box, const char* text, const char* caption, UINT type)) {
    LayerSetHooks(&hooks);
    messageBoxWatcher = shown;
}
