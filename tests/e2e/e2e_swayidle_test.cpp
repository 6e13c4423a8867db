// The README's swayidle line on a headless sway of the test's own, run as nobody: the line is read
// from the README, its timeouts scaled down from minutes to seconds (300 to 3), and run through
// the shell as sway's `exec` runs it, with the build's plivox first on the PATH. The saver appears
// after its timeout, a key ends it and it stays away for a whole timeout, also after a nudge that
// did not end it; the lock's command runs on time while the saver shows, and after the first key
// the screen goes from the saver straight to the lock.
#include <gtest/gtest.h>
#include <dirent.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wayland_session.h"
#include "tests/support/gradient_model.h"
#include "tests/support/text_files.h"

namespace {
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr int CLOSE_MS = 1000;
// How early or late against its timeout an idle command may start.
constexpr int EARLY_MS = 500;
constexpr int LATE_MS = 2500;
// The README's minutes become seconds.
constexpr int SCALE = 100;
const char PRIMARY[] = "HEADLESS-1";
const uint32_t LOCK_COLOUR = 0xFFFFFF;  // swaylock's background without options

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The README's line of sway's configuration that starts swayidle, without the indentation.
std::string ReadmeSwayidleLine(void) {
    std::vector<std::string> lines = IndentedCommands(PLIVOX_SOURCE_DIR "/README.md", "exec swayidle ");
    return lines.empty() ? "" : lines[0];
}

// The line with every "timeout N" as "timeout N/SCALE"; the timeouts in seconds, in order.
std::string ScaleTimeouts(const std::string& line, std::vector<int>* timeouts) {
    std::istringstream words(line);
    std::string scaled, word;
    bool afterTimeout = false;
    while (words >> word) {
        if (afterTimeout) {
            int seconds = std::stoi(word) / SCALE;
            timeouts->push_back(seconds);
            word = std::to_string(seconds);
        }
        afterTimeout = word == "timeout";
        scaled += (scaled.empty() ? "" : " ") + word;
    }
    return scaled;
}

// The processes of the session (its runtime folder in their environment) whose executable is the
// file at `path`.
std::vector<pid_t> SessionProcessesOf(const SwaySession& sway, const std::string& path) {
    std::vector<pid_t> found;
    struct stat file;
    if (stat(path.c_str(), &file) != 0) return found;
    const std::string marker = "XDG_RUNTIME_DIR=" + sway.runtimeDir();
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = atoi(entry->d_name);
        if (pid <= 0) continue;
        std::string base = "/proc/" + std::to_string(pid);
        struct stat executable;
        if (stat((base + "/exe").c_str(), &executable) != 0 || executable.st_dev != file.st_dev ||
            executable.st_ino != file.st_ino)
            continue;
        std::string environment = ReadFile(base + "/environ");
        for (size_t at = 0; at < environment.size(); at = environment.find('\0', at) + 1) {
            if (environment.compare(at, marker.size() + 1, marker + '\0') == 0) {
                found.push_back(pid);
                break;
            }
            if (environment.find('\0', at) == std::string::npos) break;
        }
    }
    closedir(proc);
    return found;
}

enum class Seen { SAVER, LOCK, OTHER, NOTHING };

// What the output shows: the saver's gradient, the lock's plain background, or something else.
Seen WhatIsShown(SwaySession& sway) {
    Screenshot shot = sway.Shoot(PRIMARY);
    if (shot.height != HEIGHT) return Seen::NOTHING;
    uint32_t top = MostCommonInRow(shot, 0), bottom = MostCommonInRow(shot, HEIGHT - 1);
    if (top == GradientRowColour(0, HEIGHT) && bottom == GradientRowColour(HEIGHT - 1, HEIGHT)) return Seen::SAVER;
    if (top == LOCK_COLOUR && bottom == LOCK_COLOUR) return Seen::LOCK;
    return Seen::OTHER;
}

// The packages of the README's `apt-get install ...` for swayidle hold both commands of the line.
TEST(SwayidleLine, ItsPackagesHoldItsCommands) {
    std::string readme = ReadFile(PLIVOX_SOURCE_DIR "/README.md");
    size_t install = readme.find("`apt-get install swayidle");
    ASSERT_NE(install, std::string::npos) << "the README does not say how to install swayidle";
    std::istringstream words(readme.substr(install + 1, readme.find('`', install + 1) - install - 1));
    std::string listed;
    std::vector<std::string> packages;
    for (std::string word; words >> word;) {
        if (word != "apt-get" && word != "install") packages.push_back(word);
    }
    for (const std::string& package : packages) {
        std::string command = "dpkg-query -L " + package + " 2>/dev/null";
        FILE* query = popen(command.c_str(), "r");
        ASSERT_NE(query, nullptr);
        char line[4096];
        while (fgets(line, sizeof line, query)) listed += line;
        pclose(query);
    }
    for (const char* program : {"/usr/bin/swayidle\n", "/usr/bin/swaylock\n"}) {
        EXPECT_NE(listed.find(program), std::string::npos) << program << " is in none of the packages";
    }
}

TEST(SwayidleLine, SaverAfterItsTimeoutAKeyEndsItAndTheLockRunsBeneathItOnTime) {
    if (access("/usr/bin/swayidle", X_OK) != 0 || access("/usr/bin/swaylock", X_OK) != 0) {
        GTEST_SKIP() << "swayidle and swaylock are not installed";
    }
    std::string line = ReadmeSwayidleLine();
    ASSERT_FALSE(line.empty()) << "the README has no swayidle line";
    std::vector<int> timeouts;
    std::string command = ScaleTimeouts(line.substr(line.find(' ') + 1), &timeouts);  // sway's `exec` runs the rest
    ASSERT_EQ(timeouts.size(), 2u) << line;
    const int saverMs = timeouts[0] * 1000, lockMs = timeouts[1] * 1000;
    ASSERT_LT(saverMs, lockMs);
    ASSERT_NE(command.find("'plivox -root'"), std::string::npos) << line;
    ASSERT_NE(command.find("'swaylock -f'"), std::string::npos) << line;

    SwaySession sway(WIDTH, HEIGHT);
    ASSERT_TRUE(sway.ok()) << sway.Problem();
    std::string plivox = ReadableCopy("plivox");
    std::string copies = plivox.substr(0, plivox.rfind('/'));
    Clock::time_point idleSince = Clock::now();
    SessionProcess idle(sway, "/bin/sh", {"-c", command}, {"PATH=" + copies + ":/usr/bin:/bin"});
    auto savers = [&] { return SessionProcessesOf(sway, plivox).size(); };
    auto locks = [&] { return SessionProcessesOf(sway, "/usr/bin/swaylock").size(); };

    // The saver appears after its timeout.
    ASSERT_TRUE(WaitFor([&] { return WhatIsShown(sway) == Seen::SAVER; }, saverMs + LATE_MS)) << idle.Stderr();
    EXPECT_GE(MsSince(idleSince), saverMs - EARLY_MS);
    EXPECT_EQ(savers(), 1u);

    // A nudge of 2 pixels leaves it running, for longer than the timeout (the idle manager meanwhile
    // starts a second saver, which finds the first and ends); a key then ends it.
    ASSERT_TRUE(sway.MovePointer(2, 0));
    usleep((saverMs + EARLY_MS) * 1000);
    EXPECT_EQ(WhatIsShown(sway), Seen::SAVER);
    EXPECT_TRUE(WaitFor([&] { return savers() == 1; }, CLOSE_MS)) << "the nudge ended the saver";
    ASSERT_TRUE(sway.Key(KEY_SPACE));
    idleSince = Clock::now();
    EXPECT_TRUE(WaitFor([&] { return savers() == 0; }, CLOSE_MS)) << "the key did not end the saver";
    // It stays away until the timeout has passed again, then comes back.
    while (MsSince(idleSince) < saverMs - EARLY_MS) {
        ASSERT_EQ(savers(), 0u) << "the saver came back after " << MsSince(idleSince) << " ms";
        usleep(50 * 1000);
    }
    ASSERT_TRUE(WaitFor([&] { return WhatIsShown(sway) == Seen::SAVER; }, EARLY_MS + LATE_MS))
        << "the saver did not come back";
    EXPECT_EQ(locks(), 0u) << "the lock ran early";

    // The lock's command runs on time, while the saver shows.
    ASSERT_TRUE(WaitFor([&] { return locks() > 0; }, lockMs - MsSince(idleSince) + LATE_MS))
        << "the lock did not run while the saver showed";
    EXPECT_GE(MsSince(idleSince), lockMs - EARLY_MS);
    EXPECT_EQ(savers(), 1u);

    // After the first key the screen goes from the saver to the lock, with nothing in between.
    usleep(500 * 1000);  // the lock has drawn beneath the saver
    EXPECT_EQ(WhatIsShown(sway), Seen::SAVER) << "the saver does not cover the lock's start";
    ASSERT_TRUE(sway.Key(KEY_SPACE));
    Seen seen = Seen::SAVER;
    Clock::time_point key = Clock::now();
    while (seen != Seen::LOCK && MsSince(key) < CLOSE_MS) {
        seen = WhatIsShown(sway);
        EXPECT_TRUE(seen == Seen::SAVER || seen == Seen::LOCK) << "neither the saver nor the lock was shown";
    }
    EXPECT_EQ(seen, Seen::LOCK) << "the lock does not show after the key";
    EXPECT_TRUE(WaitFor([&] { return savers() == 0; }, CLOSE_MS));
    usleep(500 * 1000);
    EXPECT_EQ(WhatIsShown(sway), Seen::LOCK);
    EXPECT_GT(locks(), 0u) << "the lock ended";

    for (pid_t pid : SessionProcessesOf(sway, "/usr/bin/swaylock")) kill(pid, SIGTERM);
    for (pid_t pid : SessionProcessesOf(sway, "/usr/bin/swayidle")) kill(pid, SIGTERM);
    for (pid_t pid : SessionProcessesOf(sway, plivox)) kill(pid, SIGTERM);
}
}  // namespace
