// The 95/98/Me family, run whole: the running state, the password setting and verifier, the
// close rule, the AutoPlay query, and the password change.
#include <cstdio>
#include <cstring>
#include <string>

#include "animation/balls.h"
#include "host/saver_host.h"
#include "tests/support/scenario.h"

namespace {
constexpr uint64_t TICK = 70;
const char DESKTOP[] = "Control Panel\\Desktop";
const char USE_PASSWORD[] = "ScreenSaveUsePassword";

class Legacy : public Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
        HeadlessSetCursorPos(300, 200);
    }
    void PasswordOn() { HeadlessSetRegistryDword(DESKTOP, USE_PASSWORD, 1); }
    // Adds the parent window to the bench as well and keeps it in parent, so that the caller can
    // schedule its destruction, which ends a preview.
    std::string PreviewLine() {
        parent = HeadlessAddForeignWindow("Parent", "Parent", RECT{0, 0, 150, 100});
        char line[64];
        snprintf(line, sizeof line, "plivox.scr /p %u", (unsigned)(uintptr_t)parent);
        return line;
    }
    HWND parent = nullptr;
};

TEST_F(Legacy, TheRunningStateIsOnWhileTheSaverRunsInBothModes) {
    bool runningDuringFullScreen = false;
    // Sampled at tick 2, while the saver is still running; the key at tick 3 then ends it. After
    // Run the state is off again and would show nothing.
    HeadlessScheduleCall(2 * TICK, [&] { runningDuringFullScreen = HeadlessScreenSaverRunning(); });
    HeadlessScheduleKey(3 * TICK, 'A', true);
    EXPECT_EQ(Run("plivox.scr /s"), 0);
    EXPECT_TRUE(runningDuringFullScreen);
    EXPECT_FALSE(HeadlessScreenSaverRunning());
    // One call turns the running state on and the other turns it off.
    EXPECT_EQ(CallsTo("SystemParametersInfoA(").size(), 2u);

    HeadlessReset();
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    // The first run leaves its marks in this global, such as closeConfirmed, and resetting the
    // bench is a separate step, so it is put back by hand.
    saverHost = SaverHost{};
    bool runningDuringPreview = false;
    std::string line = PreviewLine();
    HeadlessScheduleCall(2 * TICK, [&] { runningDuringPreview = HeadlessScreenSaverRunning(); });
    HeadlessScheduleWindowDestroy(3 * TICK, parent);
    EXPECT_EQ(Run(line.c_str()), 0);
    EXPECT_TRUE(runningDuringPreview);
    EXPECT_FALSE(HeadlessScreenSaverRunning());
    // The log may write the name with or without quotes, so both forms are counted; together they
    // must show a single registration.
    EXPECT_EQ(CountCalls("RegisterWindowMessageA(\"QueryCancelAutoPlay\")") +
                  CountCalls("RegisterWindowMessageA(QueryCancelAutoPlay)"),
              1);
}

// Which stored settings load the verifier; the buffer is zeroed before the query, so a value of
// fewer than four bytes reads as its bytes followed by zeros.
struct SettingCase {
    const char* what;
    DWORD type;
    const char* bytes;
    // Counts the stored bytes, with a string's closing zero: "1" has 2 and "abcd" has 5. It is
    // given separately because the bytes may themselves hold zeros.
    size_t size;
    bool loads;
};

// googletest finds this function by its name and uses it to print the case in its reports.
void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.what; }

// A setting is on when any of the four bytes read is not zero. So 0x01000000 is on, and so is the
// string "0", whose first byte is the character's code 0x30. "abcd" with its closing zero needs 5
// bytes, does not fit, and leaves protection off.
const SettingCase settingCases[] = {
    {"DWORD 1", REG_DWORD, "\x01\x00\x00\x00", 4, true},
    {"DWORD 0", REG_DWORD, "\x00\x00\x00\x00", 4, false},
    {"DWORD 0x01000000", REG_DWORD, "\x00\x00\x00\x01", 4, true},
    {"string \"1\"", REG_SZ, "1", 2, true},
    {"string \"0\"", REG_SZ, "0", 2, true},
    {"string \"abc\"", REG_SZ, "abc", 4, true},
    {"string \"abcd\", longer than the buffer", REG_SZ, "abcd", 5, false},
    {"empty string", REG_SZ, "", 1, false},
    {"two zero bytes", REG_BINARY, "\x00\x00", 2, false},
    {"one byte 1", REG_BINARY, "\x01", 1, true},
};

class LegacySetting : public Legacy, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(LegacySetting, LoadsTheVerifierOnlyWhenOn) {
    const SettingCase& c = GetParam();
    HeadlessSetRegistryValue(DESKTOP, USE_PASSWORD, c.type, c.bytes, c.size);
    HeadlessInstallPasswordVerifier([](HWND) -> BOOL { return TRUE; });
    // Starts at -1 so that a scheduled call that never ran is not taken for a count of 0.
    int loadedWhileRunning = -1;
    HeadlessScheduleCall(TICK, [&] { loadedWhileRunning = HeadlessComponentLoadCount("password.cpl"); });
    HeadlessScheduleKey(2 * TICK, 'A', true);
    EXPECT_EQ(Run("plivox.scr /s"), 0);
    EXPECT_EQ(loadedWhileRunning, c.loads ? 1 : 0) << c.what;
    EXPECT_EQ(HeadlessVerifierCalls().size(), c.loads ? 1u : 0u) << c.what;
    EXPECT_EQ(HeadlessLoadedComponentCount(), 0) << c.what;
    EXPECT_EQ(HeadlessOpenRegistryKeyCount(), 0) << c.what;
    // Either way the close is confirmed: the verifier accepts, or there is none to ask.
    EXPECT_EQ(saverHost.closeConfirmed, 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Settings, LegacySetting, ::testing::ValuesIn(settingCases));

TEST_F(Legacy, AMissingValueOrKeyLeavesProtectionOff) {
    HeadlessInstallPasswordVerifier([](HWND) -> BOOL { return TRUE; });
    HeadlessSetRegistryKey(DESKTOP);
    HeadlessScheduleKey(TICK, 'A', true);
    Run("plivox.scr /s");
    EXPECT_EQ(CountCalls("LoadLibraryA("), 0);
    EXPECT_EQ(HeadlessOpenRegistryKeyCount(), 0);

    HeadlessReset();
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    saverHost = SaverHost{};
    HeadlessInstallPasswordVerifier([](HWND) -> BOOL { return TRUE; });
    HeadlessScheduleKey(TICK, 'A', true);
    Run("plivox.scr /s");
    EXPECT_EQ(CountCalls("RegOpenKeyA("), 1);
    // With no key the open fails and the value is never asked for. In the first half the key is
    // there without the value, so it has to be closed again.
    EXPECT_EQ(CountCalls("RegQueryValueExA("), 0);
    EXPECT_EQ(CountCalls("LoadLibraryA("), 0);
}

TEST_F(Legacy, AVerifierComponentWithoutItsEntryPointIsFreedAgain) {
    PasswordOn();
    // The last argument leaves the entry point out, so the component loads but the lookup in it
    // fails.
    HeadlessInstallPasswordVerifier([](HWND) -> BOOL { return TRUE; }, false);
    int loadedWhileRunning = -1;
    HeadlessScheduleCall(TICK, [&] { loadedWhileRunning = HeadlessComponentLoadCount("password.cpl"); });
    HeadlessScheduleKey(2 * TICK, 'A', true);
    Run("plivox.scr /s");
    EXPECT_EQ(CountCalls("LoadLibraryA("), 1);
    EXPECT_EQ(CountCalls("FreeLibrary("), 1);
    // The component is already gone at tick 1: it is freed as soon as the lookup fails, not when
    // the saver ends.
    EXPECT_EQ(loadedWhileRunning, 0);
    EXPECT_EQ(saverHost.passwordLibrary, nullptr);
    EXPECT_EQ(saverHost.verifyPassword, nullptr);
    EXPECT_EQ(saverHost.closeConfirmed, 1);
}

TEST_F(Legacy, TheComponentsAreLoadedByTheirFullPathInTheSystemDirectory) {
    PasswordOn();
    HeadlessInstallPasswordVerifier([](HWND) -> BOOL { return TRUE; });
    HeadlessScheduleKey(TICK, 'A', true);
    Run("plivox.scr /s");
    char directory[MAX_PATH];
    UINT length = GetSystemDirectoryA(directory, sizeof directory);
    ASSERT_GT(length, 0u);
    std::vector<std::string> loads = CallsTo("LoadLibraryA(");
    ASSERT_EQ(loads.size(), 1u);
    // With a bare name LoadLibraryA would search several directories and could take a file of the
    // same name from another one.
    EXPECT_EQ(loads[0], "LoadLibraryA(\"" + std::string(directory) + "\\password.cpl\")");
}

TEST_F(Legacy, ARefusedPasswordKeepsTheSaverAndMovementCountsFromWhereThePromptLeftTheCursor) {
    PasswordOn();
    bool arrowDuringPrompt = false;
    int prompts = 0;
    HeadlessInstallPasswordVerifier([&](HWND window) -> BOOL {
        EXPECT_EQ(window, SaverWindow());
        EXPECT_EQ(saverHost.passwordPromptActive, 1);
        // The second prompt is accepted at once, so that the run can end.
        if (++prompts > 1) return TRUE;
        // The user takes the mouse to the prompt; over the saver window it shows the arrow meanwhile,
        // and the animation goes on under the prompt.
        HeadlessSetCursorPos(500, 400);
        SendMessageA(window, WM_SETCURSOR, (WPARAM)window, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        arrowDuringPrompt = HeadlessCursorShown();
        // Plays the part of the prompt's own message loop, through which the saver's timer keeps
        // ticking while the verifier has not yet returned.
        HeadlessPumpMessages(3 * TICK);
        return FALSE;
    });
    HeadlessScheduleKey(5 * TICK, 'A', true);
    // After the refusal: 4 pixels from where the prompt left the cursor keep it, a key closes it.
    HeadlessScheduleCursorMove(12 * TICK, 502, 402);
    HeadlessScheduleKey(20 * TICK, 'A', true);
    EXPECT_EQ(Run("plivox.scr /s"), 0);

    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(arrowDuringPrompt);
    EXPECT_FALSE(HeadlessCursorShown());
    // The end falls in the tick of the second key, so the move at tick 12 did not close the saver.
    // Measured from the starting point 300,200 that move would have been 202 pixels each way.
    EXPECT_GE(endMs, 20 * TICK);
    EXPECT_LT(endMs, 21 * TICK);
    EXPECT_EQ(saverHost.passwordPromptActive, 0);
    EXPECT_EQ(saverHost.closeConfirmed, 1);
    // The animation went on during and after the prompt.
    EXPECT_GE(animationState.tickCount, 19);
}

TEST_F(Legacy, WithoutAVerifierTheFirstCloseRequestIsConfirmed) {
    HeadlessScheduleKey(2 * TICK, 'A', true);
    Run("plivox.scr /s");
    EXPECT_EQ(saverHost.closeConfirmed, 1);
    EXPECT_LT(endMs, 3 * TICK);
}

TEST_F(Legacy, TheNtFamilyNeverConfirmsAndNeverAsks) {
    HeadlessSetPlatform(VER_PLATFORM_WIN32_NT);
    PasswordOn();
    // This verifier refuses, so if it were asked, the key could not close the saver.
    HeadlessInstallPasswordVerifier([](HWND) -> BOOL { return FALSE; });
    HeadlessScheduleKey(2 * TICK, 'A', true);
    Run("plivox.scr /s");
    EXPECT_EQ(saverHost.closeConfirmed, 0);
    EXPECT_TRUE(HeadlessVerifierCalls().empty());
    EXPECT_EQ(CountCalls("RegOpenKeyA("), 0);
}

struct AutoPlayCase {
    const char* what;
    bool verifier;
    bool preview;
    LRESULT answer;
};

void PrintTo(const AutoPlayCase& c, std::ostream* out) { *out << c.what; }

// The answer depends on the verifier alone, not on the mode. A nonzero answer to this message
// cancels AutoPlay.
const AutoPlayCase autoPlayCases[] = {
    {"full screen with a verifier", true, false, 1},
    {"full screen without a verifier", false, false, 0},
    {"preview with a verifier", true, true, 1},
    {"preview without a verifier", false, true, 0},
};

class LegacyAutoPlay : public Legacy, public ::testing::WithParamInterface<AutoPlayCase> {};

TEST_P(LegacyAutoPlay, IsAnsweredAndClosesTheSaver) {
    const AutoPlayCase& c = GetParam();
    if (c.verifier) PasswordOn();
    // Installed in every case; the password setting alone decides whether the saver loads it.
    HeadlessInstallPasswordVerifier([](HWND) -> BOOL { return TRUE; });
    std::string line = c.preview ? PreviewLine() : "plivox.scr /s";
    // A value that no case expects, so a query that was never sent shows up.
    LRESULT answer = -5;
    HeadlessScheduleCall(3 * TICK + 1, [&] {
        answer = SendMessageA(SaverWindow(), RegisterWindowMessageA("QueryCancelAutoPlay"), 0, 0);
    });
    // A fallback for a saver that the query did not close: the key, or in a preview the parent's
    // end, stops it at tick 30, and the check of endMs then fails.
    HeadlessScheduleKey(30 * TICK, 'A', true);
    if (c.preview) HeadlessScheduleWindowDestroy(30 * TICK, parent);
    EXPECT_EQ(Run(line.c_str()), 0);
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_LT(endMs, 4 * TICK) << c.what;
    EXPECT_EQ(HeadlessLiveWindowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Query, LegacyAutoPlay, ::testing::ValuesIn(autoPlayCases));

TEST_F(Legacy, PasswordModeHandsOverToTheSystemAndFreesItsComponent) {
    HeadlessInstallPasswordChanger();
    EXPECT_EQ(Run("plivox.scr /a 4660"), 0);
    std::vector<HeadlessPasswordChange> changes = HeadlessPasswordChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].provider, "SCRSAVE");
    // The decimal number after /a becomes the handle of the prompt's parent, unchanged.
    EXPECT_EQ((uintptr_t)changes[0].parent, 4660u);
    EXPECT_EQ(changes[0].reserved1, 0u);
    EXPECT_EQ(changes[0].reserved2, 0u);
    EXPECT_EQ(HeadlessLoadedComponentCount(), 0);
    EXPECT_EQ(CountCalls("FreeLibrary("), 1);
    EXPECT_TRUE(HeadlessCreatedWindows().empty());
}

TEST_F(Legacy, PasswordModeWithoutTheEntryPointOrTheComponentDoesNothing) {
    HeadlessInstallPasswordChanger(false);
    EXPECT_EQ(Run("plivox.scr /a"), 0);
    EXPECT_TRUE(HeadlessPasswordChanges().empty());
    EXPECT_EQ(CountCalls("FreeLibrary("), 1);
    EXPECT_EQ(HeadlessLoadedComponentCount(), 0);

    HeadlessReset();
    HeadlessSetPlatform(VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(Run("plivox.scr /a 12"), 0);
    EXPECT_EQ(CountCalls("LoadLibraryA("), 1);
    // After the reset no changer is installed, so the load itself fails and there is nothing to
    // free. In the first half the component did load, without its entry point, and had to be
    // freed.
    EXPECT_EQ(CountCalls("FreeLibrary("), 0);
}

TEST_F(Legacy, PasswordModeOnTheNtFamilyLoadsNothing) {
    HeadlessSetPlatform(VER_PLATFORM_WIN32_NT);
    HeadlessInstallPasswordChanger();
    EXPECT_EQ(Run("plivox.scr /a 12"), 0);
    // The changer is installed, so it is the platform alone that keeps it from being loaded, and
    // the mode ends without a message box.
    EXPECT_EQ(CountCalls("LoadLibraryA("), 0);
    EXPECT_TRUE(HeadlessPasswordChanges().empty());
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
}

TEST_F(Legacy, AFailedVersionQueryBehavesAsTheNtFamily) {
    HeadlessSetVersionQueryFails(true);
    HeadlessScheduleKey(TICK, 'A', true);
    Run("plivox.scr /s");
    // With no answer about the version the platform flag stays 0, and so the running state is not
    // announced to the system either.
    EXPECT_EQ(saverHost.legacyPlatform, 0);
    EXPECT_EQ(CountCalls("SystemParametersInfoA("), 0);
}
}  // namespace
