// The end-to-end tests' Xvfb, plivox processes, window search and screen reading.
#include "tests/e2e/x11_session.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/e2e/caught_fault.h"

extern char** environ;

namespace {
uint64_t NowMs() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

std::string TemporaryPath(const char* stem) {
    char pattern[128];
    snprintf(pattern, sizeof pattern, "/tmp/plivox-e2e-%s-XXXXXX", stem);
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    return pattern;
}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Reads the display number that Xvfb writes to -displayfd once it accepts connections.
std::string ReadDisplayNumber(int fd, int timeoutMs) {
    std::string number;
    uint64_t deadline = NowMs() + timeoutMs;
    while (NowMs() < deadline) {
        pollfd source = {fd, POLLIN, 0};
        if (poll(&source, 1, 100) <= 0) continue;
        char c;
        ssize_t got = read(fd, &c, 1);
        if (got <= 0) break;
        if (c == '\n') return number;
        number += c;
    }
    return "";
}
}  // namespace

XvfbSession::XvfbSession(int width, int height, const std::vector<std::string>& extraArguments, int depth) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string size = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd, "-screen", "0", size, "-nolisten", "tcp",
                                          "-noreset"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        server_ = -1;
        close(fds[0]);
        return;
    }
    std::string number = ReadDisplayNumber(fds[0], 10000);
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
}

XvfbSession::~XvfbSession() { Kill(); }

bool XvfbSession::StartWindowManager() {
    if (!display_) return false;
    std::string displayVariable = "DISPLAY=" + name_;
    std::vector<char*> envp;
    for (char** entry = environ; *entry; entry++) {
        if (strncmp(*entry, "DISPLAY=", 8) != 0) envp.push_back(*entry);
    }
    envp.push_back(displayVariable.data());
    envp.push_back(nullptr);
    char program[] = "openbox";
    char* argv[] = {program, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawnp(&windowManager_, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        windowManager_ = -1;
        return false;
    }
    Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    return WaitUntil(
        [&] {
            Atom type;
            int format;
            unsigned long count, remaining;
            unsigned char* data = nullptr;
            bool found = XGetWindowProperty(display_, root(), check, 0, 1, False, AnyPropertyType, &type, &format,
                                            &count, &remaining, &data) == Success &&
                         count == 1;
            if (data) XFree(data);
            return found;
        },
        5000);
}

void XvfbSession::Kill() {
    if (windowManager_ > 0) {
        kill(windowManager_, SIGKILL);
        waitpid(windowManager_, nullptr, 0);
        windowManager_ = -1;
    }
    // Our own connection goes first: Xlib would end this process when the server vanishes.
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (server_ <= 0) return;
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
}

PlivoxProcess::PlivoxProcess(const std::string& display, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& extraEnvironment)
    : PlivoxProcess(std::string(PLIVOX_BINARY_DIR) + "/plivox", display, arguments, extraEnvironment) {}

PlivoxProcess::PlivoxProcess(const std::string& program, const std::string& display,
                             const std::vector<std::string>& arguments,
                             const std::vector<std::string>& extraEnvironment)
    : program_(program) {
    stderrPath_ = TemporaryPath("stderr");
    stdoutPath_ = TemporaryPath("stdout");
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    auto replaced = [&](const char* entry) {
        for (const std::string& extra : extraEnvironment) {
            size_t equals = extra.find('=');
            if (equals != std::string::npos && strncmp(entry, extra.c_str(), equals + 1) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; entry++) {
        if (strncmp(*entry, "DISPLAY=", 8) != 0 && strncmp(*entry, "XSCREENSAVER_WINDOW=", 20) != 0 &&
            strncmp(*entry, "PLIVOX_BACKEND=", 15) != 0 && strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0 &&
            !replaced(*entry)) {
            environment.push_back(*entry);
        }
    }
    if (!display.empty()) environment.push_back("DISPLAY=" + display);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> argv, envp;
    for (std::string& argument : argvText) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath_.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath_.c_str(), O_WRONLY | O_TRUNC, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

PlivoxProcess::~PlivoxProcess() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (!faultExpected_) FailOnCaughtFault(program_, Stderr());
    unlink(stderrPath_.c_str());
    unlink(stdoutPath_.c_str());
}

bool PlivoxProcess::Running() { return WaitExit(0) == -1; }

int PlivoxProcess::WaitExit(int timeoutMs) {
    if (pid_ <= 0) return -2;
    uint64_t deadline = NowMs() + timeoutMs;
    while (!ended_) {
        pid_t done = waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            break;
        }
        if (NowMs() >= deadline) return -1;
        usleep(5000);
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
}

void PlivoxProcess::Signal(int signal) {
    if (pid_ > 0 && !ended_) kill(pid_, signal);
}

std::string PlivoxProcess::Stderr() const { return ReadAll(stderrPath_); }

std::string PlivoxProcess::Stdout() const { return ReadAll(stdoutPath_); }

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    uint64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (NowMs() >= deadline) return false;
        usleep(10000);
    }
}

namespace {
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// One channel of a pixel as 8 bits, its value in the high bits.
int ChannelValue(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = __builtin_ctzl(mask);
    int bits = __builtin_popcountl(mask);
    unsigned long value = (pixel & mask) >> shift;
    return (int)(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

bool Matches(Display* display, Window window, const char* className, const char* title) {
    XClassHint hint = {};
    if (!XGetClassHint(display, window, &hint)) return false;
    bool matches = hint.res_class && strcmp(hint.res_class, className) == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (!matches || !title) return matches;
    char* name = nullptr;
    matches = XFetchName(display, window, &name) && name && strcmp(name, title) == 0;
    if (name) XFree(name);
    return matches;
}

void Collect(Display* display, Window window, const char* className, const char* title, std::vector<Window>* found) {
    if (Matches(display, window, className, title)) found->push_back(window);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; i++) Collect(display, children[i], className, title, found);
    if (children) XFree(children);
}
}  // namespace

std::vector<Window> FindWindows(Display* display, const char* className, const char* title) {
    auto previous = XSetErrorHandler(IgnoreErrors);
    std::vector<Window> found;
    Collect(display, DefaultRootWindow(display), className, title, &found);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

Picture ReadWindow(Display* display, Window window) {
    Picture picture;
    XWindowAttributes attributes;
    auto previous = XSetErrorHandler(IgnoreErrors);
    if (XGetWindowAttributes(display, window, &attributes)) {
        XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (image) {
            picture.width = image->width;
            picture.height = image->height;
            picture.pixels.reserve((size_t)picture.width * picture.height);
            for (int y = 0; y < picture.height; y++) {
                for (int x = 0; x < picture.width; x++) {
                    unsigned long pixel = XGetPixel(image, x, y);
                    picture.pixels.push_back({ChannelValue(pixel, attributes.visual->red_mask),
                                              ChannelValue(pixel, attributes.visual->green_mask),
                                              ChannelValue(pixel, attributes.visual->blue_mask)});
                }
            }
            XDestroyImage(image);
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return picture;
}

Rgb MostCommonInRow(const Picture& picture, int row) {
    std::map<uint32_t, int> counts;
    for (int x = 0; x < picture.width; x++) {
        Rgb c = picture.At(x, row);
        counts[(uint32_t)(c.red << 16 | c.green << 8 | c.blue)]++;
    }
    uint32_t best = 0;
    int bestCount = -1;
    for (auto [colour, count] : counts) {
        if (count > bestCount) best = colour, bestCount = count;
    }
    return {(int)(best >> 16) & 0xFF, (int)(best >> 8) & 0xFF, (int)best & 0xFF};
}

int CountColour(const Picture& picture, Rgb colour) {
    int count = 0;
    for (const Rgb& pixel : picture.pixels) count += pixel == colour;
    return count;
}

Rgb GradientRow(int i, int height) {
    int n = height + 1;
    return {5 + 162 * i / n, 35 + 132 * i / n, 145 + (-69 * i) / n};
}

void PressKey(Display* display, KeySym key) {
    KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

void ClickButton(Display* display, unsigned int button) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

void AskToClose(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

Window CreatePlainWindow(Display* display, Window parent, int width, int height) {
    Window window = XCreateSimpleWindow(display, parent, 0, 0, width, height, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

void MovePointer(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, 0, x, y, CurrentTime);
    XSync(display, False);
}

std::vector<Segment> SegmentsOf(pid_t pid) {
    std::vector<Segment> segments;
    FILE* list = fopen("/proc/sysvipc/shm", "r");
    if (!list) return segments;
    char line[512];
    if (!fgets(line, sizeof line, list)) line[0] = 0;  // the header
    while (fgets(line, sizeof line, list)) {
        long long key = 0;
        Segment segment = {};
        if (sscanf(line, "%lld %d %o %zu %d %*d %d", &key, &segment.id, &segment.mode, &segment.size,
                   &segment.creator, &segment.attachments) == 6 &&
            segment.creator == pid) {
            segments.push_back(segment);
        }
    }
    fclose(list);
    return segments;
}
