// The README's command that runs the saver, read from the README and run as it stands: it builds
// the tree's build/ and starts the saver full screen on the current display, which a key ends.
// It runs only in the tree the README's commands use, where the program is already built.
#include <gtest/gtest.h>
// clang-format off
#include <X11/keysym.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/e2e/x11_session.h"

namespace {
const char SAVER_CLASS[] = "WindowsScreenSaverClass";
const char FULLSCREEN_TITLE[] = "Screen Saver";
// The command first looks for missing packages and brings the build up to date.
constexpr int START_MS = 60000;
constexpr int CLOSE_MS = 2000;
const Rgb FIRST_GRADIENT_ROW = {5, 35, 145};

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The README's indented command line that starts with `start`, without the indentation.
std::string ReadmeCommand(const std::string& start) {
    std::istringstream readme(ReadFile(PLIVOX_SOURCE_DIR "/README.md"));
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("    " + start, 0) == 0) return line.substr(4);
    }
    return "";
}
}  // namespace

TEST(ReadmeRunCommand, StartsTheSaverFullScreenOnTheDisplayAndAKeyEndsItWith0) {
    std::error_code error;
    if (!std::filesystem::equivalent(PLIVOX_BINARY_DIR, PLIVOX_SOURCE_DIR "/build", error)) {
        GTEST_SKIP() << "the README's commands build in " PLIVOX_SOURCE_DIR "/build, not this tree";
    }
    const std::string command = ReadmeCommand("scripts/run-saver");
    ASSERT_FALSE(command.empty()) << "the README gives no scripts/run-saver line";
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
