// Plivox among the Linux screen-saver daemons, end to end on an Xvfb of each test's own: Debian's
// XScreenSaver daemon, run as the user nobody with a scratch home set up exactly as
// docs/xscreensaver.md says (a fresh one, and one that the settings program saved), starting
// Plivox as its hack; MATE's screen saver set up as the README says, also stopping and continuing
// the hack as its lock dialog does; saver windows side by side; and the switches that daemons and terminals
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
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/x11_session.h"
#include "tests/support/text_files.h"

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
        // Only more lines on its stderr: among them when it ends a hack.
        arguments.push_back("-verbose");
        daemon.emplace(program, server.name(), arguments,
                       std::vector<std::string>{"HOME=" + scratch.home(), "PATH=" + scratch.bin() + ":/usr/bin:/bin"});
        daemonWindow = WaitForOne(server.display(), DAEMON_CLASS, "XScreenSaver Daemon", 0, START_MS);
        ASSERT_NE(daemonWindow, 0u) << daemon->Stderr();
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

    // Waits for the daemon's answer to the tool, the property that it writes on its window as it
    // acts on the command; PropertyChangeMask must be selected there before the tool starts.
    bool WaitForTheDaemonsAnswer() {
        Atom response = XInternAtom(server.display(), "_SCREENSAVER_RESPONSE", False);
        return WaitUntil(
            [&] {
                XEvent event;
                while (XCheckTypedWindowEvent(server.display(), daemonWindow, PropertyNotify, &event)) {
                    if (event.xproperty.atom == response && event.xproperty.state == PropertyNewValue) return true;
                }
                return false;
            },
            START_MS);
    }

    XvfbSession server{640, 480};
    ScratchFolder scratch;
    std::optional<PlivoxProcess> daemon;
    Window daemonWindow = 0;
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
    const std::vector<pid_t> hacks = ProcessesOf(scratch.hack());
    ASSERT_EQ(hacks.size(), 1u);
    XSelectInput(server.display(), daemonWindow, PropertyChangeMask);
    XSync(server.display(), False);
    PlivoxProcess tool = StartTool("-deactivate");
    ASSERT_TRUE(WaitForTheDaemonsAnswer()) << "the daemon did not answer";
    // Timed from when the daemon's xscreensaver-gfx ends the hack, which it logs. It may do so
    // only seconds after the answer: a SIGTERM that reaches it just as it has started the hack
    // waits for its next wake-up, up to five seconds later (6.06).
    const std::string ending = "killing pid " + std::to_string(hacks[0]) + " ";
    ASSERT_TRUE(WaitUntil([&] { return daemon->Stderr().find(ending) != std::string::npos; }, ACTIVATION_MS))
        << "the daemon never ended the hack:\n"
        << daemon->Stderr();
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

// MATE's screen saver daemon, as the README sets it up: its own D-Bus session on the Xvfb, all run
// as nobody with a scratch home that holds the package's desktop entry, the theme chosen with the
// README's gsettings lines. The daemon runs hacks only from the hack folders it knows, so it runs
// in a mount namespace of its own in which the scratch folder with the copy under test lies over
// the daemon's hack folder, where the entry points. The user's ALSA default is a pipe that the test
// reads at the stream's rate, as a sound card would.
class WithMatesDaemon : public ::testing::Test {
protected:
    static constexpr int BYTES_PER_SECOND = 48000 * 4;

    void SetUp() override {
        if (access("/usr/bin/mate-screensaver", X_OK) != 0) GTEST_SKIP() << "mate-screensaver is not installed";
        if (geteuid() != 0) GTEST_SKIP() << "the daemon's mount namespace needs root";
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        ASSERT_TRUE(scratch.ok()) << "no copy of " << HackSource();
        nobody = AsNobody();
        ASSERT_FALSE(nobody.empty());
        passwd* user = getpwnam("nobody");
        std::string runtime = scratch.home() + "/runtime";
        std::string entries = scratch.home() + "/.local/share/applications/screensavers";
        std::filesystem::create_directories(entries);
        std::filesystem::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        // The package's entry: the hack in the daemons' hack folder.
        std::string entry = ReadFile(PLIVOX_SOURCE_DIR "/data/plivox.desktop.in");
        const std::string PLACE = "@PLIVOX_HACK_FULL_DIR@";
        for (size_t at; (at = entry.find(PLACE)) != std::string::npos;) entry.replace(at, PLACE.size(), HACK_FOLDER);
        std::ofstream(entries + "/plivox.desktop") << entry;
        for (const auto& item : std::filesystem::recursive_directory_iterator(scratch.home())) {
            ASSERT_EQ(lchown(item.path().c_str(), user->pw_uid, user->pw_gid), 0);
        }
        ASSERT_EQ(chown(scratch.home().c_str(), user->pw_uid, user->pw_gid), 0);
        // ALSA's default: a pipe, read by the test at the stream's rate.
        pipePath = scratch.home() + "/sound";
        ASSERT_EQ(mkfifo(pipePath.c_str(), 0666), 0);
        chmod(pipePath.c_str(), 0666);
        // The user's own ALSA configuration: the daemon gives its hacks a fresh environment.
        std::string config = scratch.home() + "/.asoundrc";
        std::ofstream(config) << "pcm.!default { type file slave.pcm \"null\" file \"" << pipePath
                              << "\" format \"raw\" }\n";
        chmod(config.c_str(), 0644);
        reader = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        listener = std::thread([this] { Listen(); });

        environment = {"HOME=" + scratch.home(), "XDG_RUNTIME_DIR=" + runtime, "PATH=/usr/bin:/bin",
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus", "XDG_CURRENT_DESKTOP=MATE"};
        bus.emplace("/usr/bin/setpriv", "", Nobody({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + runtime + "/bus"}),
                    environment);
        ASSERT_TRUE(WaitUntil([&] { return access((runtime + "/bus").c_str(), F_OK) == 0; }, START_MS)) << bus->Stderr();
        // The README's lines that choose the theme.
        std::vector<std::string> lines = IndentedCommands(PLIVOX_SOURCE_DIR "/README.md", "gsettings set org.mate.screensaver ");
        ASSERT_EQ(lines.size(), 2u) << "the README does not choose the theme in two gsettings lines";
        for (const std::string& line : lines) {
            PlivoxProcess set("/usr/bin/setpriv", "", Nobody({"/bin/sh", "-c", line}), environment);
            ASSERT_EQ(set.WaitExit(START_MS), 0) << line << ": " << set.Stderr();
        }
        std::vector<std::string> arguments = {"--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                                              "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh",
                                              scratch.bin(), HACK_FOLDER, "/usr/bin/setpriv"};
        std::vector<std::string> daemonCommand = Nobody({"mate-screensaver"});
        arguments.insert(arguments.end(), daemonCommand.begin(), daemonCommand.end());
        daemon.emplace("/usr/bin/unshare", server.name(), arguments, environment);
        // The daemon answers once it owns its name on the bus.
        ASSERT_TRUE(WaitUntil([&] { return Query("mate-screensaver-command -q").WaitExit(START_MS) == 0; }, START_MS)) << daemon->Stderr();
    }
    void TearDown() override {
        if (daemon) {
            daemon->Signal(SIGTERM);
            daemon->WaitExit(START_MS);
        }
        for (pid_t pid : ProcessesOf(scratch.hack())) kill(pid, SIGKILL);
        if (bus) bus->Signal(SIGTERM);
        listening = false;
        if (listener.joinable()) listener.join();
        if (reader >= 0) close(reader);
    }
    std::vector<std::string> Nobody(const std::vector<std::string>& command) const {
        std::vector<std::string> arguments = nobody;
        arguments.push_back("--");
        arguments.insert(arguments.end(), command.begin(), command.end());
        return arguments;
    }
    // `mate-screensaver-command OPTION` as the README gives it, run as nobody in the session.
    PlivoxProcess Tool(const std::string& option) {
        std::string command = "mate-screensaver-command " + option;
        EXPECT_NE(ReadFile(PLIVOX_SOURCE_DIR "/README.md").find("`" + command + "`"), std::string::npos)
            << "the README does not give " << command;
        return Query(command);
    }
    PlivoxProcess Query(const std::string& command) {
        return PlivoxProcess("/usr/bin/setpriv", server.name(), Nobody({"/bin/sh", "-c", command}), environment);
    }
    // Reads the pipe at BYTES_PER_SECOND, and keeps when the last loud sample came.
    void Listen() {
        auto start = std::chrono::steady_clock::now();
        long consumed = 0;
        std::vector<char> chunk(BYTES_PER_SECOND / 10);
        while (listening) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            long due = (long)(elapsed * BYTES_PER_SECOND) - consumed;
            if (paused) consumed += due;
            if (due < 4 || paused) continue;
            ssize_t got = read(reader, chunk.data(), std::min<size_t>(chunk.size(), (size_t)due & ~3ul));
            // A pipe that ran dry is not read ahead later: the rate holds from now.
            if (got <= 0) {
                consumed += due;
                continue;
            }
            consumed += got;
            for (ssize_t i = 0; i + 1 < got; i += 2) {
                int sample = (int16_t)((uint8_t)chunk[i] | (uint8_t)chunk[i + 1] << 8);
                if (sample > 2000 || sample < -2000) {
                    lastLoud = bytesRead + i;
                    break;
                }
            }
            bytesRead += got;
        }
    }
    // Whether a bounce was heard in the stream after its byte `offset`.
    bool HeardAfter(long long offset) const { return lastLoud.load() > offset; }
    // The stream's byte from which on everything read was written from now on: past what the pipe
    // holds and a write under way.
    long long WrittenFromNow() const {
        return bytesRead.load() + 65536 + 16384;
    }
    Window Activate() {
        EXPECT_EQ(Tool("-a").WaitExit(START_MS), 0);
        Window hack = WaitForOne(server.display(), SAVER_CLASS, nullptr, 0, ACTIVATION_MS);
        EXPECT_NE(hack, 0u) << daemon->Stderr();
        return hack;
    }

    static constexpr const char* HACK_FOLDER = "/usr/libexec/xscreensaver";
    XvfbSession server{320, 240};
    ScratchFolder scratch;
    std::vector<std::string> nobody, environment;
    std::optional<PlivoxProcess> bus, daemon;
    std::string pipePath;
    int reader = -1;
    std::atomic<bool> listening{true};
    std::atomic<bool> paused{false};  // the pipe is not read, and not read ahead later
    std::atomic<long long> bytesRead{0};
    std::atomic<long long> lastLoud{-1};  // the stream's byte where the last loud sample began
    std::thread listener;
};

TEST_F(WithMatesDaemon, ActivationShowsTheSaverAndDeactivationEndsTheHackWithinASecond) {
    Window hack = Activate();
    ASSERT_NE(hack, 0u);
    Window host = ParentOf(server.display(), hack);
    EXPECT_TRUE(ShowsTheSaver(server.display(), host, true, START_MS))
        << RowsOffTheGradient(ReadWindow(server.display(), host)) << " rows off the gradient";
    EXPECT_EQ(ReadWindow(server.display(), host).height, 240);
    ASSERT_EQ(ProcessesOf(scratch.hack()).size(), 1u);
    // Timed from the tool's answer: the daemon has the request then.
    EXPECT_EQ(Tool("-d").WaitExit(START_MS), 0);
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(scratch.hack()).empty(); }, CLOSE_MS)) << "the hack still runs";
}

// Where each ball is: the middle of the pixels of its main colour, {-1, -1} when it does not show.
struct Spot {
    double x, y;
};
std::vector<Spot> BallSpots(const Picture& picture) {
    std::vector<Spot> spots;
    for (const Rgb& colour : BALL_COLOURS) {
        double sumX = 0, sumY = 0;
        int count = 0;
        for (int y = 0; y < picture.height; y++) {
            for (int x = 0; x < picture.width; x++) {
                if (picture.At(x, y) == colour) sumX += x, sumY += y, count++;
            }
        }
        spots.push_back(count < 20 ? Spot{-1, -1} : Spot{sumX / count, sumY / count});
    }
    return spots;
}

// How far the balls moved between two pictures, as the ball shown in both that moved furthest; -1
// when no ball shows in both.
double FurthestMove(const std::vector<Spot>& from, const std::vector<Spot>& to) {
    // A ball that another covers in either picture is left out: the balls cross now and then.
    double furthest = -1;
    for (size_t i = 0; i < from.size(); i++) {
        if (from[i].x < 0 || to[i].x < 0) continue;
        furthest = std::max(furthest, std::max(std::fabs(to[i].x - from[i].x), std::fabs(to[i].y - from[i].y)));
    }
    return furthest;
}

// The balls' fastest speed, in pixels a millisecond, over pictures taken for `ms`; and whether any
// ball moved at all.
double FastestSpeed(Display* display, Window window, int ms, bool* moved) {
    using Clock = std::chrono::steady_clock;
    double fastest = 0;
    *moved = false;
    Clock::time_point start = Clock::now(), last = start;
    std::vector<Spot> before = BallSpots(ReadWindow(display, window));
    while (Clock::now() - start < std::chrono::milliseconds(ms)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        Clock::time_point now = Clock::now();
        std::vector<Spot> after = BallSpots(ReadWindow(display, window));
        double move = FurthestMove(before, after);
        if (move > 0) {
            *moved = true;
            fastest = std::max(fastest, move / std::chrono::duration<double, std::milli>(now - last).count());
        }
        before = after;
        last = now;
    }
    return fastest;
}

// The daemon's lock dialog stops the hack with SIGSTOP and continues it afterwards: the hack stands
// still meanwhile, then animates again at its own pace (it does not rush to catch up), and the
// bounce sound plays again, though its device thread was in a write all the while.
TEST_F(WithMatesDaemon, AHackStoppedAndContinuedAnimatesAtItsPaceAndSoundsAgain) {
    Window hack = Activate();
    ASSERT_NE(hack, 0u);
    Window host = ParentOf(server.display(), hack);
    ASSERT_TRUE(ShowsTheSaver(server.display(), host, true, START_MS));
    std::vector<pid_t> processes = ProcessesOf(scratch.hack());
    ASSERT_EQ(processes.size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return HeardAfter(0); }, SOUND_MS)) << "no bounce was heard";
    bool moved = false;
    double speed = FastestSpeed(server.display(), host, 1500, &moved);
    ASSERT_TRUE(moved);

    // The sink takes no data from a moment before the stop (the pipe fills within a third of a
    // second, and the device thread waits in its write) to a moment after it, so that the device
    // thread is still in that write when the hack goes on.
    paused = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    kill(processes[0], SIGSTOP);
    Picture stopped = ReadWindow(server.display(), host);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // longer than a device call may take
    EXPECT_EQ(ReadWindow(server.display(), host).pixels, stopped.pixels) << "the stopped hack drew";
    std::vector<Spot> before = BallSpots(stopped);
    auto continued = std::chrono::steady_clock::now();
    kill(processes[0], SIGCONT);

    // The first pictures after SIGCONT: no ball goes faster than twice its pace.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double firstMove = FurthestMove(before, BallSpots(ReadWindow(server.display(), host)));
    double elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - continued).count();
    long long resumed = WrittenFromNow();
    paused = false;
    EXPECT_GE(firstMove, 0) << "no ball shows";
    EXPECT_LE(firstMove, 2 * speed * elapsedMs + 4) << "the hack caught up on the stopped time";
    double after = FastestSpeed(server.display(), host, 1500, &moved);
    EXPECT_TRUE(moved) << "the hack does not animate again";
    EXPECT_LE(after, 2 * speed + 0.05) << "the balls go faster than before";
    EXPECT_TRUE(WaitUntil([&] { return HeardAfter(resumed); }, SOUND_MS)) << "no bounce was heard after SIGCONT";
    EXPECT_EQ(ProcessesOf(scratch.hack()).size(), 1u);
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
