// The end-to-end tests' nested Weston: its Xvfb, the screen read from it and XTest input into it.
#include "tests/e2e/weston_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include "tests/e2e/x11_session.h"

namespace {
// Time for Weston to read the X event and hand it to its client.
constexpr int PASS_ON_US = 100000;
// X key codes are the evdev codes moved by 8.
constexpr int X_KEYCODE_OFFSET = 8;
}  // namespace

WestonSession::WestonSession(int width, int height) {
    // Any local user may connect: Weston runs as nobody.
    xvfb_ = std::make_unique<XvfbSession>(width, height, std::vector<std::string>{"-ac"});
    if (!xvfb_->ok()) {
        problem_ = "Xvfb did not start";
        return;
    }
    ready_ = Start("weston", {"DISPLAY=" + xvfb_->name()},
                   {"weston", "--backend=x11-backend.so", "--use-pixman", "--width=" + std::to_string(width),
                    "--height=" + std::to_string(height), "--socket=wayland-weston", "--idle-time=0"},
                   false);
    // Weston learns where the pointer is from its first motion: a move now, so that a client's
    // surface mapped later gets the pointer's enter when it maps and the tests' first move is a
    // move.
    ready_ = ready_ && WaitFor([&] { return MovePointer(1, 1) && MovePointer(-1, -1); }, 1000);
}

WestonSession::~WestonSession() = default;

Screenshot WestonSession::Shoot(const std::string&) {
    Picture picture = ReadWindow(xvfb_->display(), xvfb_->root());
    Screenshot shot;
    shot.width = picture.width;
    shot.height = picture.height;
    for (const Rgb& pixel : picture.pixels) {
        shot.pixels.push_back((uint32_t)pixel.red << 16 | (uint32_t)pixel.green << 8 | (uint32_t)pixel.blue);
    }
    return shot;
}

bool WestonSession::Key(int evdevCode) {
    Display* display = xvfb_->display();
    unsigned int code = (unsigned int)(evdevCode + X_KEYCODE_OFFSET);
    bool sent = XTestFakeKeyEvent(display, code, True, 0) && XTestFakeKeyEvent(display, code, False, 0);
    XSync(display, False);
    usleep(PASS_ON_US);
    return sent;
}

bool WestonSession::MovePointer(int dx, int dy) {
    Display* display = xvfb_->display();
    bool sent = XTestFakeRelativeMotionEvent(display, dx, dy, 0);
    XSync(display, False);
    usleep(PASS_ON_US);
    return sent;
}

bool WestonSession::Click(int evdevButton) {
    Display* display = xvfb_->display();
    unsigned int button = evdevButton == BTN_RIGHT ? 3 : evdevButton == BTN_MIDDLE ? 2 : 1;
    bool sent = XTestFakeButtonEvent(display, button, True, 0) && XTestFakeButtonEvent(display, button, False, 0);
    XSync(display, False);
    usleep(PASS_ON_US);
    return sent;
}
