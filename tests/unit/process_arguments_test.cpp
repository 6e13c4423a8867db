// The Linux entry's switches: what each argument list runs (the platform's arguments that the
// system reads), what the display and the sound are asked for, and which lists are usage errors;
// the window IDs as daemons write them; and sound set off, under which a whole run plays nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/entry/daemon_window.h"
#include "platform/entry/process_arguments.h"
#include "testing/headless_sound.h"
#include "tests/support/scenario.h"

namespace {
struct ArgumentsCase {
    std::vector<const char*> argv;  // after the program's name
    ProcessAction action;
    const char* arguments;  // PROCESS_RUN: the platform's arguments; PROCESS_USAGE_ERROR: the message
    HostWindowChoice host = HOST_WINDOW_NONE;
    uint32_t window = 0;
    const char* display = nullptr;
    bool soundOff = false;
};

void PrintTo(const ArgumentsCase& c, std::ostream* out) {
    for (const char* argument : c.argv) *out << '"' << argument << "\" ";
}

const ArgumentsCase argumentCases[] = {
    // The platform's grammar, passed on as it was written.
    {{}, PROCESS_RUN, ""},
    {{"/s"}, PROCESS_RUN, "/s"},
    {{"-s"}, PROCESS_RUN, "-s"},
    {{"/p", "123"}, PROCESS_RUN, "/p 123"},
    {{"/p", "", "5"}, PROCESS_RUN, "/p  5"},
    {{"-rootless"}, PROCESS_RUN, "-rootless"},
    {{"-"}, PROCESS_RUN, "-"},
    // The full-screen mode as daemons start it, with one dash or two.
    {{"-root"}, PROCESS_RUN, "/s"},
    {{"--root"}, PROCESS_RUN, "/s"},
    {{"--root", "--root"}, PROCESS_RUN, "/s"},
    // A window to draw into: given (the settings program adds it to the daemon's command), or
    // one of our own.
    {{"--window-id", "0x1c00007"}, PROCESS_RUN, "/s", HOST_WINDOW_GIVEN, 0x1c00007},
    {{"--root", "--window-id", "0x1C00007"}, PROCESS_RUN, "/s", HOST_WINDOW_GIVEN, 0x1c00007},
    {{"-window-id", "29360135", "-root"}, PROCESS_RUN, "/s", HOST_WINDOW_GIVEN, 29360135},
    {{"-window-id", "0"}, PROCESS_RUN, "/s", HOST_WINDOW_GIVEN, 0},
    {{"--window"}, PROCESS_RUN, "/s", HOST_WINDOW_OWN},
    {{"-window", "-root"}, PROCESS_RUN, "/s", HOST_WINDOW_OWN},
    // The display and the sound, with any mode.
    {{"-display", ":3", "/c"}, PROCESS_RUN, "/c", HOST_WINDOW_NONE, 0, ":3"},
    {{"--display", "host:1.0", "--root"}, PROCESS_RUN, "/s", HOST_WINDOW_NONE, 0, "host:1.0"},
    {{"--no-sound", "/s"}, PROCESS_RUN, "/s", HOST_WINDOW_NONE, 0, nullptr, true},
    {{"-root", "-no-sound"}, PROCESS_RUN, "/s", HOST_WINDOW_NONE, 0, nullptr, true},
    {{"--no-sound"}, PROCESS_RUN, "", HOST_WINDOW_NONE, 0, nullptr, true},
    // Answers that end the run at once, wherever they stand.
    {{"--help"}, PROCESS_SHOW_HELP, ""},
    {{"/s", "-help"}, PROCESS_SHOW_HELP, ""},
    {{"--version"}, PROCESS_SHOW_VERSION, ""},
    // Usage errors.
    {{"--xyz"}, PROCESS_USAGE_ERROR, "plivox: unknown option '--xyz'"},
    {{"/s", "--s"}, PROCESS_USAGE_ERROR, "plivox: unknown option '--s'"},
    {{"--"}, PROCESS_USAGE_ERROR, "plivox: unknown option '--'"},
    {{"--window-id=0x1"}, PROCESS_USAGE_ERROR, "plivox: unknown option '--window-id=0x1'"},
    {{"--window-id"}, PROCESS_USAGE_ERROR, "plivox: option '--window-id' needs a window ID"},
    {{"-display"}, PROCESS_USAGE_ERROR, "plivox: option '-display' needs a display name"},
    {{"--window-id", "abc"}, PROCESS_USAGE_ERROR,
     "plivox: invalid window ID 'abc' (0x and hexadecimal digits, or decimal digits)"},
    {{"--window-id", "0x1ffffffff"}, PROCESS_USAGE_ERROR,
     "plivox: invalid window ID '0x1ffffffff' (0x and hexadecimal digits, or decimal digits)"},
    {{"--window", "--window-id", "1"}, PROCESS_USAGE_ERROR, "plivox: only one of --window and --window-id may be given"},
    {{"--root", "/c"}, PROCESS_USAGE_ERROR, "plivox: '/c' does not go with --root, --window or --window-id"},
    {{"/p", "5", "--window"}, PROCESS_USAGE_ERROR, "plivox: '/p' does not go with --root, --window or --window-id"},
};

class ProcessArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProcessArgumentsTest, ChooseTheModeTheMachineOrAUsageError) {
    const ArgumentsCase& c = GetParam();
    std::vector<char*> argv = {(char*)"plivox"};
    for (const char* argument : c.argv) argv.push_back((char*)argument);
    argv.push_back(nullptr);
    ProcessArguments parsed = ReadProcessArguments((int)argv.size() - 1, argv.data());
    ASSERT_EQ(parsed.action, c.action) << parsed.error;
    if (c.action == PROCESS_USAGE_ERROR) {
        EXPECT_EQ(parsed.error, c.arguments);
        return;
    }
    if (c.action != PROCESS_RUN) return;
    EXPECT_EQ(parsed.arguments, c.arguments);
    EXPECT_EQ(parsed.display.hostWindow, c.host);
    EXPECT_EQ(parsed.display.givenWindow, c.window);
    EXPECT_STREQ(parsed.display.displayName, c.display);
    EXPECT_EQ(parsed.soundOff, c.soundOff);
}

INSTANTIATE_TEST_SUITE_P(Lists, ProcessArgumentsTest, ::testing::ValuesIn(argumentCases));

TEST(WindowIds, HexadecimalWith0xOrDecimalWithin32BitsAndNothingElse) {
    const std::pair<const char*, uint32_t> valid[] = {
        {"0x1c00007", 0x1c00007}, {"0X1C00007", 0x1c00007}, {"29360135", 29360135}, {"0", 0},
        {"0xFFFFFFFF", 0xFFFFFFFFu}, {"4294967295", 0xFFFFFFFFu}, {"0x00000000001", 1}, {"007", 7},
    };
    for (auto [text, expected] : valid) {
        uint32_t window = 12345;
        EXPECT_TRUE(ParseWindowId(text, &window)) << text;
        EXPECT_EQ(window, expected) << text;
    }
    for (const char* text : {"", "0x", "abc", "12abc", " 12", "12 ", "-1", "+1", "4294967296", "0x100000000",
                             "99999999999999999999", "0xg", "1e3", "0b101"}) {
        uint32_t window = 12345;
        EXPECT_FALSE(ParseWindowId(text, &window)) << '"' << text << '"';
        EXPECT_EQ(window, 12345u) << text;
    }
    EXPECT_FALSE(ParseWindowId(nullptr, nullptr));
}

// Sound set off (--no-sound): the wave device never opens, and a run whose balls bounce plays
// nothing where the same run with sound on plays its bounces, before and after.
class SoundOff : public Scenario {
protected:
    void TearDown() override { PlatformSetSoundOff(false); }
    size_t PlaysOfARunWithBounces() {
        Scenario::SetUp();
        HeadlessSetScreenSize(160, 120);
        HeadlessScheduleKey(300 * 70 + 1, 'A', true);
        EXPECT_EQ(Run("plivox /s"), 0);
        return HeadlessSoundWrites().size();
    }
};

TEST_F(SoundOff, TheLayerOffersNoWaveDevice) {
    EXPECT_GT(PlaysOfARunWithBounces(), 0u);

    PlatformSetSoundOff(true);
    EXPECT_EQ(PlaysOfARunWithBounces(), 0u);
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NODRIVER);

    PlatformSetSoundOff(false);
    EXPECT_GT(PlaysOfARunWithBounces(), 0u);
}
}  // namespace
