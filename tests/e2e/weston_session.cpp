// The end-to-end tests' nested compositors: their Xvfb, the screen read from it and XTest input
// into it.
#include "tests/e2e/weston_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/x11_session.h"

namespace {
// Time for Weston to read the X event and hand it to its client.
constexpr int PASS_ON_US = 100000;
// X key codes are the evdev codes moved by 8.
constexpr int X_KEYCODE_OFFSET = 8;
// The longest GNOME Shell may take to show its output.
constexpr int SHELL_START_MS = 60000;
}  // namespace

bool NestedSession::StartXvfb(int width, int height) {
    // Any local user may connect: the compositor runs as nobody. The root is black, so that a
    // screen that its compositor does not cover reads as one that shows nothing.
    xvfb_ = std::make_unique<XvfbSession>(width, height, std::vector<std::string>{"-ac", "-br"});
    if (!xvfb_->ok()) problem_ = "Xvfb did not start";
    return xvfb_->ok();
}

bool NestedSession::PlacePointer() { return MovePointer(1, 1) && MovePointer(-1, -1); }

NestedSession::~NestedSession() = default;

WestonSession::WestonSession(int width, int height) {
    ready_ = StartXvfb(width, height) &&
             Start("weston", {"DISPLAY=" + xvfb_->name()},
                   {"weston", "--backend=x11-backend.so", "--use-pixman", "--width=" + std::to_string(width),
                    "--height=" + std::to_string(height), "--socket=wayland-weston", "--idle-time=0"},
                   false) &&
             PlacePointer();
}

GnomeShellSession::GnomeShellSession(int width, int height) {
    if (!systemBus_.ok()) {
        problem_ = "no system bus";
        return;
    }
    if (!StartXvfb(width, height)) return;
    // The shell is up once its output shows (its top bar). It takes a few seconds on an idle
    // machine and far longer beside a loaded test run. Now and then a shell starts whose output
    // stays black for good; a second start shows it, and the first one's log is kept.
    auto showsItsOutput = [&] {
        Screenshot shot = Shoot("");
        return !shot.pixels.empty() && CountColour(shot, 0) < (int)shot.pixels.size() / 2;
    };
    std::string firstLog;
    std::vector<std::string> argv = {"gnome-shell", "--nested", "--wayland", "--no-x11",
                                     "--wayland-display=wayland-gnome"};
    for (int start = 1; start <= 2 && !ready_; start++) {
        if (start == 2) {
            firstLog = EndCompositor();
            fprintf(stderr, "GNOME Shell showed nothing in %d s; starting it again\n", SHELL_START_MS / 1000);
            // The session bus may still hold the first shell's name for a moment ("org.gnome.Shell
            // already exists on bus"): the second one takes it over.
            argv.push_back("--replace");
        }
        ready_ = Start("gnome-shell",
                       {"DISPLAY=" + xvfb_->name(), "DBUS_SYSTEM_BUS_ADDRESS=" + systemBus_.address(),
                        // The nested output's size.
                        "MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(width) + "x" + std::to_string(height)},
                       argv, false) &&
                 PlacePointer();
        if (ready_ && !(ready_ = WaitFor(showsItsOutput, SHELL_START_MS))) {
            problem_ = "GNOME Shell's output stayed black";
        }
    }
    if (ready_) {
        // Out of the overview, which the shell starts in.
        usleep(2000000);
        Key(KEY_ESC);
        usleep(1000000);
    } else if (!firstLog.empty()) {
        problem_ += "\n(the first start's log:)\n" + firstLog + "\n(the second start's log:)";
    }
}

Screenshot NestedSession::Shoot(const std::string&) {
    Picture picture = ReadWindow(xvfb_->display(), xvfb_->root());
    Screenshot shot;
    shot.width = picture.width;
    shot.height = picture.height;
    for (const Rgb& pixel : picture.pixels) {
        shot.pixels.push_back((uint32_t)pixel.red << 16 | (uint32_t)pixel.green << 8 | (uint32_t)pixel.blue);
    }
    return shot;
}

bool NestedSession::Key(int evdevCode) {
    Display* display = xvfb_->display();
    unsigned int code = (unsigned int)(evdevCode + X_KEYCODE_OFFSET);
    bool sent = XTestFakeKeyEvent(display, code, True, 0) && XTestFakeKeyEvent(display, code, False, 0);
    XSync(display, False);
    usleep(PASS_ON_US);
    return sent;
}

bool NestedSession::MovePointer(int dx, int dy) {
    Display* display = xvfb_->display();
    bool sent = XTestFakeRelativeMotionEvent(display, dx, dy, 0);
    XSync(display, False);
    usleep(PASS_ON_US);
    return sent;
}

bool NestedSession::Click(int evdevButton) {
    Display* display = xvfb_->display();
    unsigned int button = evdevButton == BTN_RIGHT ? 3 : evdevButton == BTN_MIDDLE ? 2 : 1;
    bool sent = XTestFakeButtonEvent(display, button, True, 0) && XTestFakeButtonEvent(display, button, False, 0);
    XSync(display, False);
    usleep(PASS_ON_US);
    return sent;
}
