// The README's command that runs the saver, read from the README and run as it stands: it builds
// the tree's build/ and starts the saver full screen on the current display, which a key ends.
// It runs only in the tree the README's commands use, where the program is already built.
#include <gtest/gtest.h>
// clang-format off
#include <X11/keysym.h>
// clang-format on

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/x11_session.h"
#include "tests/support/text_files.h"

namespace {
const char SAVER_CLASS[] = "WindowsScreenSaverClass";
const char FULLSCREEN_TITLE[] = "Screen Saver";
// The command first looks for missing packages and brings the build up to date.
constexpr int START_MS = 60000;
constexpr int CLOSE_MS = 2000;
const Rgb FIRST_GRADIENT_ROW = {5, 35, 145};
}  // namespace

TEST(ReadmeRunCommand, StartsTheSaverFullScreenOnTheDisplayAndAKeyEndsItWith0) {
    std::error_code error;
    if (!std::filesystem::equivalent(PLIVOX_BINARY_DIR, PLIVOX_SOURCE_DIR "/build", error)) {
        GTEST_SKIP() << "the README's commands build in " PLIVOX_SOURCE_DIR "/build, not this tree";
    }
    const std::vector<std::string> commands = IndentedCommands(PLIVOX_SOURCE_DIR "/README.md", "scripts/run-saver");
    ASSERT_FALSE(commands.empty()) << "the README gives no scripts/run-saver line";
    const std::string& command = commands[0];
    XvfbSession server(640, 480);
    ASSERT_TRUE(server.ok()) << "Xvfb did not start";
    PlivoxProcess run("/bin/sh", server.name(), {"-c", "cd " PLIVOX_SOURCE_DIR " && " + command}, {});
    ASSERT_TRUE(WaitUntil([&] { return !FindWindows(server.display(), SAVER_CLASS, FULLSCREEN_TITLE).empty(); },
                          START_MS))
        << run.Stderr();
    ASSERT_TRUE(WaitUntil(
        [&] { return MostCommonInRow(ReadWindow(server.display(), server.root()), 0) == FIRST_GRADIENT_ROW; },
        CLOSE_MS))
        << "the saver shows no gradient";
    PressKey(server.display(), XK_a);
    EXPECT_EQ(run.WaitExit(CLOSE_MS), 0) << run.Stderr();
}
