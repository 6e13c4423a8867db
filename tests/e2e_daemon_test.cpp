// Plivox among the Linux screen-saver daemons, end to end on an Xvfb of each test's own: Debian's
// XScreenSaver daemon, run as the user nobody with a scratch home set up exactly as
// docs/xscreensaver.md says (a fresh one, and one that the settings program saved), starting
// Plivox as its hack; saver windows side by side; and the switches that daemons and terminals
// pass (--window-id, --window, --no-sound, --display, usage errors, a daemon window that names no
// window). The hack is the program that PLIVOX_E2E_HACK names (a packaged build), else the
// build's plivox; it runs from a copy in a scratch folder that nobody can reach. The daemon looks
// in its own hack folder first: where a packaged plivox lies there, the daemon runs in a mount
// namespace of its own in which the copy covers it.
// GoogleTest before Xlib, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// clang-format on
#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/x11_session.h"

namespace {
const char SAVER_CLASS[] = "WindowsScreenSaverClass";
const char DAEMON_CLASS[] = "XScreenSaver";
constexpr int START_MS = 5000;
// The daemon fades the screen for about three seconds before it starts the hack.
constexpr int ACTIVATION_MS = 15000;
constexpr int CLOSE_MS = 1000;
constexpr int SETTLE_MS = 1000;
constexpr int SOUND_MS = 10000;

// The main colour of each ball picture: blue, green, magenta, orange.
const Rgb BALL_COLOURS[] = {{158, 226, 255}, {0, 255, 0}, {255, 0, 255}, {253, 106, 46}};

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The fenced blocks of the guide, without their fences.
std::vector<std::string> GuideBlocks(void) {
    std::string guide = ReadFile(PLIVOX_SOURCE_DIR "/docs/xscreensaver.md");
    std::vector<std::string> blocks;
    for (size_t open = guide.find("```\n"); open != std::string::npos; open = guide.find("```\n", open)) {
        size_t close = guide.find("\n```", open + 4);
        if (close == std::string::npos) break;
        blocks.push_back(guide.substr(open + 4, close + 1 - (open + 4)));
        open = close + 4;
    }
    return blocks;
}

// The guide's block that holds `marker`.
std::string GuideBlockWith(const std::string& marker) {
    for (const std::string& block : GuideBlocks()) {
        if (block.find(marker) != std::string::npos) return block;
    }
    return "";
}

// The words of the guide's one-line command that begins with `start`, up to a closing "&".
std::vector<std::string> GuideCommand(const std::string& start) {
    for (const std::string& block : GuideBlocks()) {
        if (block.rfind(start + " ", 0) != 0 && block != start + "\n" && block.rfind(start + "\n", 0) != 0) continue;
        std::istringstream words(block);
        std::vector<std::string> command;
        for (std::string word; words >> word && word != "&";) command.push_back(word);
        return command;
    }
    return {};
}

std::string HackSource() {
    const char* hack = getenv("PLIVOX_E2E_HACK");
    return hack && *hack ? hack : PLIVOX_BINARY_DIR "/plivox";
}

// The IDs of the processes whose executable is the file at `path`, also where it is mounted
// under another path.
std::vector<pid_t> ProcessesOf(const std::string& path) {
    std::vector<pid_t> found;
    struct stat file;
    if (stat(path.c_str(), &file) != 0) return found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = atoi(entry->d_name);
        if (pid <= 0) continue;
        char link[64];
        snprintf(link, sizeof link, "/proc/%d/exe", pid);
        struct stat executable;
        if (stat(link, &executable) == 0 && executable.st_dev == file.st_dev && executable.st_ino == file.st_ino) {
            found.push_back(pid);
        }
    }
    closedir(proc);
    return found;
}

std::string Hex(Window window) {
    char text[32];
    snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

Window ParentOf(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

Window WaitForOne(Display* display, const char* className, const char* title, Window parent, int timeoutMs) {
    Window found = 0;
    WaitUntil(
        [&] {
            for (Window window : FindWindows(display, className, title)) {
                if (parent == 0 || ParentOf(display, window) == parent) found = window;
            }
            return found != 0;
        },
        timeoutMs);
    return found;
}

// An override-redirect window such as a daemon puts on a monitor, mapped and raised.
Window CreateDaemonStyleWindow(Display* display, int x, int y, int width, int height) {
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                                  InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    return window;
}

bool AllBallsVisible(const Picture& picture) {
    for (const Rgb& colour : BALL_COLOURS) {
        if (CountColour(picture, colour) < 20) return false;
    }
    return true;
}

// The rows whose most common colour is not the gradient's for a client of the picture's height.
int RowsOffTheGradient(const Picture& picture) {
    int off = 0;
    for (int y = 0; y < picture.height; y++) off += !(MostCommonInRow(picture, y) == GradientRow(y, picture.height));
    return off;
}

// The window shows the saver in full: every row of the gradient for its height, and the balls.
bool ShowsTheSaver(Display* display, Window window, bool withBalls, int timeoutMs) {
    return WaitUntil(
        [&] {
            Picture picture = ReadWindow(display, window);
            return picture.height > 0 && RowsOffTheGradient(picture) == 0 && (!withBalls || AllBallsVisible(picture));
        },
        timeoutMs);
}

// Waits until the window manager frames the windows that map: a window that maps while it is
// still starting may stay unframed, so a probe is mapped anew until one is framed.
bool WindowManagerFramesNewWindows(Display* display) {
    for (int attempt = 0; attempt < 15; attempt++) {
        Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(display, probe);
        XSync(display, False);
        bool framed = WaitUntil([&] { return ParentOf(display, probe) != DefaultRootWindow(display); }, 1000);
        XDestroyWindow(display, probe);
        XSync(display, False);
        if (framed) return true;
    }
    return false;
}

// A scratch folder that the user nobody can enter and read but not change: bin/plivox, a copy of
// the hack, and home/.xscreensaver as the guide writes it.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/plivox-e2e-daemon-XXXXXX";
        if (!mkdtemp(pattern)) return;
        path_ = pattern;
        std::filesystem::create_directory(path_ + "/bin");
        std::filesystem::create_directory(path_ + "/home");
        std::error_code error;
        std::filesystem::copy_file(HackSource(), hack(), error);
        std::ofstream(path_ + "/home/.xscreensaver") << GuideBlockWith("programs:");
        chmod(path_.c_str(), 0755);
        chmod((path_ + "/bin").c_str(), 0755);
        chmod((path_ + "/home").c_str(), 0755);
        chmod(hack().c_str(), 0755);
        chmod((path_ + "/home/.xscreensaver").c_str(), 0644);
        ok_ = !error;
    }
    ~ScratchFolder() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    bool ok() const { return ok_; }
    std::string hack() const { return path_ + "/bin/plivox"; }
    std::string bin() const { return path_ + "/bin"; }
    std::string home() const { return path_ + "/home"; }

private:
    std::string path_;
    bool ok_ = false;
};

// The hack copy, started by the test itself.
PlivoxProcess StartHack(const ScratchFolder& scratch, const std::string& display,
                        const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    return PlivoxProcess(scratch.hack(), display, arguments, environment);
}

bool DaemonInstalled() { return access("/usr/bin/xscreensaver", X_OK) == 0 && access("/usr/bin/setpriv", X_OK) == 0; }

// Where the daemon looks for a hack before its PATH; a packaged Plivox lies there.
const char DAEMON_HACK[] = "/usr/libexec/xscreensaver/plivox";

// The arguments of setpriv that run a command as nobody.
std::vector<std::string> AsNobody(void) {
    passwd* nobody = getpwnam("nobody");
    if (!nobody) return {};
    return {"--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
}

// An Xvfb with the daemon on it, started as the guide says: as the user nobody when the test runs
// as root (the daemon runs no hacks as root), with the scratch home and the hack's copy first on
// its PATH, and the copy over a packaged hack in the daemon's hack folder.
class WithTheDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DaemonInstalled()) GTEST_SKIP() << "xscreensaver is not installed";
        bool packaged = access(DAEMON_HACK, F_OK) == 0;
        if (packaged && geteuid() != 0) GTEST_SKIP() << DAEMON_HACK << " would run instead of the hack under test";
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        ASSERT_TRUE(scratch.ok()) << "no copy of " << HackSource();
        ASSERT_NE(GuideBlockWith("programs:").find("plivox --root"), std::string::npos);
        PrepareHome();
        if (HasFatalFailure()) return;
        std::vector<std::string> command = GuideCommand("xscreensaver");
        ASSERT_EQ(command, (std::vector<std::string>{"xscreensaver", "--no-splash"}));
        std::vector<std::string> arguments;
        std::string program = "/usr/bin/xscreensaver";
        if (geteuid() == 0) {
            program = "/usr/bin/setpriv";
            arguments = AsNobody();
            ASSERT_FALSE(arguments.empty());
            arguments.push_back("xscreensaver");
        }
        if (packaged) {
            // A mount namespace of the daemon's own, in which the copy lies over the packaged hack.
            arguments.insert(arguments.begin(), program);
            arguments.insert(arguments.begin(), {"--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                                                 "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh",
                                                 scratch.hack(), DAEMON_HACK});
            program = "/usr/bin/unshare";
        }
        arguments.insert(arguments.end(), command.begin() + 1, command.end());
        daemon.emplace(program, server.name(), arguments,
                       std::vector<std::string>{"HOME=" + scratch.home(), "PATH=" + scratch.bin() + ":/usr/bin:/bin"});
        ASSERT_NE(WaitForOne(server.display(), DAEMON_CLASS, "XScreenSaver Daemon", 0, START_MS), 0u)
            << daemon->Stderr();
    }
    void TearDown() override {
        if (!daemon) return;
        daemon->Signal(SIGTERM);
        daemon->WaitExit(START_MS);
    }
    // The scratch home holds the guide's three lines for a fresh account.
    virtual void PrepareHome() {}
    // The guide's command of the daemon tool with that option, started.
    PlivoxProcess StartTool(const std::string& option) {
        std::vector<std::string> command = GuideCommand("xscreensaver-command " + option);
        EXPECT_FALSE(command.empty()) << "the guide has no xscreensaver-command " << option;
        if (command.empty()) command = {"xscreensaver-command", option};
        return PlivoxProcess("/usr/bin/" + command[0], server.name(), {command.begin() + 1, command.end()}, {});
    }
    // Activates the daemon; the hack's window inside the daemon's.
    Window Activate(const char* option = "-activate") {
        EXPECT_EQ(StartTool(option).WaitExit(START_MS), 0);
        Window hack = WaitForOne(server.display(), SAVER_CLASS, nullptr, 0, ACTIVATION_MS);
        EXPECT_NE(hack, 0u) << daemon->Stderr();
        return hack;
    }

    XvfbSession server{640, 480};
    ScratchFolder scratch;
    std::optional<PlivoxProcess> daemon;
};

TEST_F(WithTheDaemon, ActivationShowsTheGradientRowsAndTheFourBallsInTheDaemonsWindow) {
    Window hack = Activate();
    ASSERT_NE(hack, 0u);
    Window host = ParentOf(server.display(), hack);
    std::vector<Window> daemonWindows = FindWindows(server.display(), DAEMON_CLASS, nullptr);
    EXPECT_NE(std::find(daemonWindows.begin(), daemonWindows.end(), host), daemonWindows.end())
        << "the hack does not draw inside a window of the daemon";
    EXPECT_TRUE(ShowsTheSaver(server.display(), host, true, START_MS))
        << RowsOffTheGradient(ReadWindow(server.display(), host)) << " rows off the gradient";
    EXPECT_EQ(ReadWindow(server.display(), host).height, 480);
    EXPECT_EQ(ProcessesOf(scratch.hack()).size(), 1u);
}

TEST_F(WithTheDaemon, DeactivationEndsTheHackWithinASecondAndLeavesNoWindow) {
    Window hack = Activate();
    ASSERT_NE(hack, 0u);
    ASSERT_TRUE(ShowsTheSaver(server.display(), ParentOf(server.display(), hack), false, START_MS));
    ASSERT_EQ(ProcessesOf(scratch.hack()).size(), 1u);
    PlivoxProcess tool = StartTool("-deactivate");
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(scratch.hack()).empty(); }, CLOSE_MS)) << "the hack still runs";
    EXPECT_TRUE(WaitUntil([&] { return FindWindows(server.display(), SAVER_CLASS, nullptr).empty(); }, CLOSE_MS));
    EXPECT_EQ(tool.WaitExit(START_MS), 0);
}

// An account whose ~/.xscreensaver the settings program saved, with another hack selected: the
// guide's command for it is run there, as the account's user, before the daemon starts.
class WithTheDaemonOnASavedFile : public WithTheDaemon {
protected:
    void PrepareHome() override {
        saved = ReadFile(PLIVOX_SOURCE_DIR "/tests/data/xscreensaver-settings-6.06.xscreensaver");
        ASSERT_NE(saved.find("Written by xscreensaver-settings 6.06"), std::string::npos);
        std::string file = scratch.home() + "/.xscreensaver";
        std::ofstream(file) << saved;
        std::string command = GuideBlockWith("~/.xscreensaver");
        ASSERT_NE(command.find("sed "), std::string::npos) << "the guide has no command for an existing file";
        std::vector<std::string> arguments = {"-c", command};
        std::string program = "/bin/sh";
        if (geteuid() == 0) {
            // The file and its folder are the user's own, as in a home.
            passwd* nobody = getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            ASSERT_EQ(chown(scratch.home().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            ASSERT_EQ(chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            arguments = AsNobody();
            arguments.insert(arguments.end(), {"/bin/sh", "-c", command});
            program = "/usr/bin/setpriv";
        }
        PlivoxProcess edit(program, "", arguments, {"HOME=" + scratch.home(), "PATH=/usr/bin:/bin"});
        ASSERT_EQ(edit.WaitExit(START_MS), 0) << edit.Stderr();
        edited = ReadFile(file);
    }
    std::string saved, edited;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The name of the setting on a line: what precedes its colon.
std::string SettingName(const std::string& line) { return line.substr(0, line.find(':')); }

TEST_F(WithTheDaemonOnASavedFile, TheGuidesCommandMakesPlivoxTheOneModeAndKeepsEveryOtherLine) {
    std::vector<std::string> before = Lines(saved), after = Lines(edited);
    // One line more: Plivox, as the first entry of the list.
    ASSERT_EQ(after.size(), before.size() + 1);
    auto programs = std::find_if(after.begin(), after.end(), [](const std::string& line) {
        return SettingName(line) == "programs";
    });
    ASSERT_NE(programs, after.end());
    std::istringstream first(*(programs + 1));
    std::string name, option;
    first >> name >> option;
    EXPECT_EQ(name + " " + option, "plivox --root") << *(programs + 1);
    after.erase(programs + 1);
    // The rest line by line as saved, but the mode and the selected entry.
    for (size_t i = 0; i < before.size(); i++) {
        std::string name = SettingName(before[i]);
        if (name == "mode" || name == "selected") {
            EXPECT_EQ(SettingName(after[i]), name);
            std::istringstream value(after[i].substr(name.size() + 1));
            std::string word;
            value >> word;
            EXPECT_EQ(word, name == "mode" ? "one" : "0") << after[i];
        } else {
            EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
        }
    }
    // And the daemon runs the copy under test as that mode.
    Window hack = Activate();
    ASSERT_NE(hack, 0u);
    EXPECT_TRUE(ShowsTheSaver(server.display(), ParentOf(server.display(), hack), true, START_MS));
    EXPECT_EQ(ProcessesOf(scratch.hack()).size(), 1u);
}

// As the settings program's small preview does while the daemon's hack runs: a second Plivox in
// another window. Both keep running and both draw, each the gradient of its own window.
TEST_F(WithTheDaemon, ASecondPlivoxInAnotherWindowRunsBesideTheDaemonsHack) {
    Window hack = Activate("-select 1");
    ASSERT_NE(hack, 0u);
    Window host = ParentOf(server.display(), hack);
    ASSERT_TRUE(ShowsTheSaver(server.display(), host, false, START_MS));

    Window preview = CreateDaemonStyleWindow(server.display(), 20, 20, 200, 150);
    PlivoxProcess second = StartHack(scratch, server.name(), {"--root", "--window-id", Hex(preview)},
                                     {"XSCREENSAVER_WINDOW=" + Hex(preview)});
    EXPECT_TRUE(ShowsTheSaver(server.display(), preview, false, START_MS)) << second.Stderr();
    EXPECT_EQ(second.WaitExit(SETTLE_MS), -1) << "the second Plivox ended: " << second.Stderr();
    EXPECT_EQ(ProcessesOf(scratch.hack()).size(), 2u);
    // The daemon's hack goes on drawing around the preview.
    Picture before = ReadWindow(server.display(), host);
    EXPECT_EQ(MostCommonInRow(before, 479), GradientRow(479, 480));
    EXPECT_TRUE(WaitUntil([&] { return ReadWindow(server.display(), host).pixels != before.pixels; }, SETTLE_MS))
        << "the daemon's hack stands still";
}

// One daemon-style window per monitor, one hack in each, started as the daemon starts them: both
// draw and both keep running.
TEST(SideBySide, TwoDaemonWindowsEachShowTheirOwnHack) {
    XvfbSession server{1280, 480};
    ASSERT_TRUE(server.ok());
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    Window left = CreateDaemonStyleWindow(server.display(), 0, 0, 640, 480);
    Window right = CreateDaemonStyleWindow(server.display(), 640, 0, 640, 480);
    PlivoxProcess first = StartHack(scratch, server.name(), {"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(left)});
    ASSERT_TRUE(ShowsTheSaver(server.display(), left, true, START_MS)) << first.Stderr();
    PlivoxProcess second = StartHack(scratch, server.name(), {"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(right)});
    EXPECT_TRUE(ShowsTheSaver(server.display(), right, true, START_MS)) << second.Stderr();
    EXPECT_EQ(first.WaitExit(SETTLE_MS), -1) << first.Stderr();
    EXPECT_EQ(second.WaitExit(0), -1) << second.Stderr();
    first.Signal(SIGTERM);
    second.Signal(SIGTERM);
    EXPECT_EQ(first.WaitExit(CLOSE_MS), 0);
    EXPECT_EQ(second.WaitExit(CLOSE_MS), 0);
}

// --no-sound: with ALSA's default routed to a raw file, a run in a small window (many bounces)
// fills the file, and the same run with --no-sound leaves it empty.
TEST(NoSound, LeavesTheStreamEmptyWhereTheSameRunHoldsTheBounces) {
    XvfbSession server{640, 480};
    ASSERT_TRUE(server.ok());
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    char pattern[] = "/tmp/plivox-e2e-nosound-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string directory = pattern, config = directory + "/asound.conf", output = directory + "/out.raw";
    std::ofstream(config) << "pcm.null { type null }\n"
                          << "pcm.!default { type file slave.pcm \"null\" file \"" << output << "\" format \"raw\" }\n";
    Window window = CreateDaemonStyleWindow(server.display(), 0, 0, 120, 90);
    auto loudSamples = [&] {
        std::string raw = ReadFile(output);
        int loud = 0;
        for (size_t i = 0; i + 1 < raw.size(); i += 2) {
            int sample = (int16_t)((uint8_t)raw[i] | (uint8_t)raw[i + 1] << 8);
            loud += sample > 2000 || sample < -2000;
        }
        return loud;
    };
    // The silent run lasts twice as long as the run with sound took to be heard, and a second more.
    int listenMs = SOUND_MS;
    for (bool withSound : {true, false}) {
        SCOPED_TRACE(withSound ? "with sound" : "--no-sound");
        std::remove(output.c_str());
        std::vector<std::string> arguments = {"--window-id", Hex(window)};
        if (!withSound) arguments.push_back("--no-sound");
        PlivoxProcess saver = StartHack(scratch, server.name(), arguments, {"ALSA_CONFIG_PATH=" + config});
        ASSERT_TRUE(ShowsTheSaver(server.display(), window, false, START_MS)) << saver.Stderr();
        struct timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        bool heard = WaitUntil([&] { return loudSamples() > 0; }, listenMs);
        EXPECT_EQ(heard, withSound);
        if (withSound) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            listenMs = 2 * (int)((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000) + 1000;
        } else {
            EXPECT_EQ(ReadFile(output).size(), 0u);
        }
        EXPECT_TRUE(saver.Running()) << saver.Stderr();
        saver.Signal(SIGTERM);
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
    }
    std::remove(output.c_str());
    std::remove(config.c_str());
    rmdir(directory.c_str());
}

// --window under a window manager: a managed window titled "Plivox" shows the saver, following
// its size; closing it (the manager's WM_DELETE_WINDOW) or a key in it ends the run with 0.
TEST(ItsOwnWindow, AManagedWindowShowsTheSaverAndClosingItEndsTheRunWith0) {
    XvfbSession server{1024, 768};
    ASSERT_TRUE(server.ok());
    if (!server.StartWindowManager()) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(WindowManagerFramesNewWindows(server.display()));
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    Display* display = server.display();
    struct Case {
        const char* name;
        std::function<void(Window)> close;
    };
    const Case cases[] = {
        {"WM_DELETE_WINDOW", [&](Window window) { AskToClose(display, window); }},
        {"a key",
         [&](Window window) {
             XSetInputFocus(display, window, RevertToParent, CurrentTime);
             PressKey(display, XK_q);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlivoxProcess saver = StartHack(scratch, server.name(), {"--window"});
        Window window = WaitForOne(display, "Plivox", "Plivox", 0, START_MS);
        ASSERT_NE(window, 0u) << saver.Stderr();
        ASSERT_TRUE(WaitUntil([&] { return ParentOf(display, window) != server.root(); }, START_MS))
            << "the window manager did not frame the window";
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
        EXPECT_EQ(attributes.width, 800);
        EXPECT_EQ(attributes.height, 600);
        Window hosted = WaitForOne(display, SAVER_CLASS, "Screen Saver", window, START_MS);
        ASSERT_NE(hosted, 0u);
        EXPECT_TRUE(ShowsTheSaver(display, window, true, START_MS));
        // A resize by the user: the saver fills the new size.
        XResizeWindow(display, window, 500, 300);
        XSync(display, False);
        EXPECT_TRUE(WaitUntil([&] { return ReadWindow(display, window).height == 300; }, CLOSE_MS));
        EXPECT_TRUE(ShowsTheSaver(display, window, false, CLOSE_MS));
        ASSERT_TRUE(XGetWindowAttributes(display, hosted, &attributes));
        EXPECT_EQ(attributes.width, 500);
        EXPECT_EQ(attributes.height, 300);
        EXPECT_EQ(saver.WaitExit(SETTLE_MS / 2), -1) << "the saver ended by itself";

        c.close(window);
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
        EXPECT_TRUE(WaitUntil([&] { return FindWindows(display, "Plivox", nullptr).empty(); }, CLOSE_MS));
        EXPECT_TRUE(FindWindows(display, SAVER_CLASS, nullptr).empty());
    }
}

// What ends at once: usage errors with exit code 2, and a window to draw into that names no window
// (given, or in the daemon's variable for the full-screen mode) with one line and 0.
TEST(HackSwitches, UsageErrorsAndWindowsThatAreNoWindowsEndAtOnce) {
    XvfbSession server{640, 480};
    ASSERT_TRUE(server.ok());
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    Window gone = CreateDaemonStyleWindow(server.display(), 0, 0, 10, 10);
    XDestroyWindow(server.display(), gone);
    XSync(server.display(), False);
    struct Case {
        std::vector<std::string> arguments;
        std::string variable;  // XSCREENSAVER_WINDOW, unset when empty
        int exitCode;
        std::string stderrText;
    };
    const std::string TRY = "Try 'plivox --help' for more information.\n";
    const Case cases[] = {
        {{"--xyz"}, "", 2, "plivox: unknown option '--xyz'\n" + TRY},
        {{"--root", "--window-id", "0x1c0000g"}, "", 2,
         "plivox: invalid window ID '0x1c0000g' (0x and hexadecimal digits, or decimal digits)\n" + TRY},
        {{"--window-id"}, "", 2, "plivox: option '--window-id' needs a window ID\n" + TRY},
        {{"--window-id", Hex(gone)}, "", 0, "plivox: --window-id " + Hex(gone) + " names no window to draw into\n"},
        {{"--window-id", "0"}, "", 0, "plivox: --window-id 0 names no window to draw into\n"},
        {{"--root"}, Hex(gone), 0,
         "plivox: XSCREENSAVER_WINDOW (\"" + Hex(gone) + "\") names no window to draw into\n"},
        {{"/s"}, "stale\x1b[2J", 0, "plivox: XSCREENSAVER_WINDOW (\"stale?[2J\") names no window to draw into\n"},
        {{"-root"}, "0", 0, "plivox: XSCREENSAVER_WINDOW (\"0\") names no window to draw into\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : "") + " / " + c.variable);
        std::vector<std::string> environment;
        if (!c.variable.empty()) environment.push_back("XSCREENSAVER_WINDOW=" + c.variable);
        PlivoxProcess process = StartHack(scratch, server.name(), c.arguments, environment);
        EXPECT_EQ(process.WaitExit(START_MS), c.exitCode);
        EXPECT_EQ(process.Stderr(), c.stderrText);
        EXPECT_TRUE(FindWindows(server.display(), SAVER_CLASS, nullptr).empty());
    }
}

// What runs: the other modes ignore the daemon's variable, --window-id wins over it, an empty
// value counts as unset, and -display names the display.
TEST(HackSwitches, TheOtherModesIgnoreTheDaemonsVariableAndTheSwitchesWin) {
    XvfbSession server{640, 480};
    ASSERT_TRUE(server.ok());
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    Window parent = CreateDaemonStyleWindow(server.display(), 0, 0, 320, 200);
    struct Case {
        std::vector<std::string> arguments;
        std::string variable;
        bool withDisplayVariable;
        const char* className;
        const char* title;
        Window inside;  // 0: anywhere
    };
    const Case cases[] = {
        {{"/p", std::to_string(parent)}, "0x1", true, SAVER_CLASS, "Preview", parent},
        {{"/c"}, "0x1", true, "#32770", nullptr, 0},
        {{"--root", "--window-id", Hex(parent)}, "0x1", true, SAVER_CLASS, "Screen Saver", parent},
        {{"--root"}, "", true, SAVER_CLASS, "Screen Saver", server.root()},
        {{"-display", server.name(), "--root"}, "", false, SAVER_CLASS, "Screen Saver", server.root()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " / " + c.variable);
        std::vector<std::string> environment = {"XSCREENSAVER_WINDOW=" + c.variable};
        PlivoxProcess process = StartHack(scratch, c.withDisplayVariable ? server.name() : "", c.arguments, environment);
        EXPECT_NE(WaitForOne(server.display(), c.className, c.title, c.inside, START_MS), 0u) << process.Stderr();
        EXPECT_EQ(process.WaitExit(SETTLE_MS / 2), -1) << process.Stderr();
        process.Signal(SIGTERM);
        EXPECT_EQ(process.WaitExit(CLOSE_MS), 0);
        EXPECT_EQ(process.Stderr().find("plivox:"), std::string::npos) << process.Stderr();
        EXPECT_TRUE(WaitUntil([&] { return FindWindows(server.display(), c.className, nullptr).empty(); }, CLOSE_MS));
    }
}
}  // namespace
