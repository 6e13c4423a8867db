// The Linux entry's choice of desktop backend from the command line and the environment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/alsa/alsa_sound.h"
#include "platform/backend/wayland/wayland_display.h"
#include "platform/entry/daemon_window.h"
#include "platform/entry/desktop_backend.h"
#include "platform/entry/process_arguments.h"

namespace {
// Each command line goes through the entry's reading of its arguments and of the daemon's window
// first, as in the program.
struct Environment {
    const char* forcedBackend;      // PLIVOX_BACKEND
    const char* waylandDisplay;     // WAYLAND_DISPLAY
    const char* display;            // DISPLAY
    const char* screenSaverWindow;  // XSCREENSAVER_WINDOW
};

struct ChoiceCase {
    std::vector<const char*> arguments;  // after the program's name
    Environment environment;
    const char* backend;  // null: the command needs X and only Wayland is there
};

const Environment WAYLAND_ONLY = {nullptr, "wayland-1", nullptr, nullptr};
const Environment X_ONLY = {nullptr, nullptr, ":0", nullptr};
const Environment BOTH = {nullptr, "wayland-1", ":0", nullptr};
const Environment NEITHER = {nullptr, nullptr, nullptr, nullptr};

const ChoiceCase CASES[] = {
    // WAYLAND_DISPLAY selects wayland, DISPLAY x11, and neither x11 (which then cannot open).
    {{"/s"}, WAYLAND_ONLY, "wayland"},
    {{"/s"}, BOTH, "wayland"},
    {{"/s"}, X_ONLY, "x11"},
    {{"/s"}, NEITHER, "x11"},
    {{}, WAYLAND_ONLY, "wayland"},
    {{"/c"}, BOTH, "wayland"},
    {{"-root"}, WAYLAND_ONLY, "wayland"},
    {{"--window"}, WAYLAND_ONLY, "wayland"},
    {{"", ""}, {nullptr, "", ":0", nullptr}, "x11"},
    {{"--window"}, BOTH, "wayland"},
    {{"--window", "--no-sound"}, X_ONLY, "x11"},
    // A preview inside another program's window needs X, in every spelling the grammar reads.
    {{"/p", "123"}, BOTH, "x11"},
    {{"-P:123"}, BOTH, "x11"},
    {{"l", "5"}, BOTH, "x11"},
    {{"", "/p", "5"}, BOTH, "x11"},
    {{"/p", "123"}, WAYLAND_ONLY, nullptr},
    {{"/lfoo"}, WAYLAND_ONLY, nullptr},
    {{"/p", "123"}, NEITHER, "x11"},
    // So do the daemons' switches that name an X window or display, with one dash or two.
    {{"--window-id", "0x400001"}, BOTH, "x11"},
    {{"-window-id", "0x400001"}, WAYLAND_ONLY, nullptr},
    {{"--root", "-display", ":1"}, BOTH, "x11"},
    // --display names the X display, so DISPLAY need not be set.
    {{"--display", ":320", "--root"}, WAYLAND_ONLY, "x11"},
    {{"--display", ":320", "/p", "123"}, WAYLAND_ONLY, "x11"},
    {{"--display", ":320", "/c"}, WAYLAND_ONLY, "x11"},
    {{"--display", ":320", "--window"}, NEITHER, "x11"},
    // The full screen inside a daemon's window needs X only when the variable names one.
    {{"/s"}, {nullptr, "wayland-1", ":0", "0x400001"}, "x11"},
    {{"--root"}, {nullptr, "wayland-1", ":0", "0x400001"}, "x11"},
    {{"/s"}, {nullptr, "wayland-1", ":0", ""}, "wayland"},
    {{"/c"}, {nullptr, "wayland-1", ":0", "0x400001"}, "wayland"},
    {{"--window"}, {nullptr, "wayland-1", ":0", "0x400001"}, "wayland"},
    {{"/sdisplay"}, BOTH, "wayland"},
    // PLIVOX_BACKEND wins over everything.
    {{"/p", "123"}, {"wayland", "wayland-1", nullptr, nullptr}, "wayland"},
    {{"/s"}, {"headless", "wayland-1", ":0", nullptr}, "headless"},
    {{"/s"}, {"", "wayland-1", ":0", nullptr}, "wayland"},
};

TEST(DesktopBackendChoice, FollowsTheCommandAndTheEnvironment) {
    for (const ChoiceCase& c : CASES) {
        std::vector<char*> argv = {(char*)"plivox"};
        for (const char* argument : c.arguments) argv.push_back((char*)argument);
        std::string described;
        for (const char* argument : c.arguments) described += std::string(" [") + argument + "]";
        SCOPED_TRACE(described + " WAYLAND_DISPLAY=" + (c.environment.waylandDisplay ? c.environment.waylandDisplay : "-") +
                     " DISPLAY=" + (c.environment.display ? c.environment.display : "-"));
        ProcessArguments parsed = ReadProcessArguments((int)argv.size(), argv.data());
        ASSERT_EQ(parsed.action, PROCESS_RUN);
        ResolveDaemonWindow(&parsed, c.environment.screenSaverWindow);
        DesktopEnvironment environment = {c.environment.forcedBackend, c.environment.waylandDisplay,
                                          c.environment.display};
        const char* chosen = ChooseDesktopBackend(parsed.arguments, parsed.display, environment);
        if (!c.backend) {
            EXPECT_EQ(chosen, nullptr);
        } else {
            ASSERT_NE(chosen, nullptr);
            EXPECT_STREQ(chosen, c.backend);
        }
    }
}
}  // namespace

TEST(BackendTables, TheDisplayAndTheSoundAreChosenApartByName) {
    const SoundBackend* sound = ActiveSound();
    ASSERT_TRUE(PlatformSelectDisplay("wayland"));
    EXPECT_EQ(ActiveDisplay(), &waylandDisplay);
    EXPECT_EQ(ActiveSound(), sound);
    ASSERT_TRUE(PlatformSelectSound("alsa"));
    EXPECT_EQ(ActiveSound(), &alsaSound);
    EXPECT_EQ(ActiveDisplay(), &waylandDisplay);
    // A name of the other table, or of none, leaves the active one.
    for (const char* name : {"alsa", "none", "x12", ""}) EXPECT_FALSE(PlatformSelectDisplay(name)) << name;
    for (const char* name : {"x11", "wayland", "none", ""}) EXPECT_FALSE(PlatformSelectSound(name)) << name;
    EXPECT_EQ(ActiveDisplay(), &waylandDisplay);
    EXPECT_EQ(ActiveSound(), &alsaSound);
}
