// The configuration dialog and the timer's message box drawn by this process on each desktop
// backend, through the program's own WinMain: on an Xvfb and on a headless sway of the same size
// the screen shows the same client-area pixels of each, since both come from one gdi32. The
// message box is made to show by failing SetTimer for the saver's window.
// GoogleTest before Xlib, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/wayland/wayland_display.h"
#include "platform/backend/x11/x11_display.h"
#include "platform/kernel32/kernel32_internal.h"
#include "platform/user32/user32_internal.h"
#include "testing/faults.h"
#include "tests/e2e/wayland_session.h"
#include "tests/e2e/x11_session.h"

namespace {
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int START_MS = 5000;
// Long after every window of the dialog has been drawn and presented.
constexpr UINT CAPTURE_AFTER_MS = 700;
constexpr uint32_t FACE = 0xD4D0C8;

// A window's client area as the screen shows it, 0xRRGGBB row by row.
struct Capture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// How each backend's screen is read: the window's own pixels on X, the output on Wayland.
Capture (*readScreen)(HWND window) = nullptr;
Capture captured;
Display* testDisplay = nullptr;
SwaySession* testSway = nullptr;

Capture ReadX11(HWND window) {
    // A round trip of the layer's connection: the server has handled every present before it.
    x11Display.isWindow((uint32_t)DefaultRootWindow(testDisplay));
    Picture picture = ReadWindow(testDisplay, (Window)(uintptr_t)window);
    Capture capture{picture.width, picture.height, {}};
    for (const Rgb& pixel : picture.pixels) {
        capture.pixels.push_back((uint32_t)pixel.red << 16 | (uint32_t)pixel.green << 8 | (uint32_t)pixel.blue);
    }
    return capture;
}

// The window's client area on the output: the rectangle of its size whose corners show the
// face, which fills a dialog's edges.
Capture ReadWayland(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    Screenshot shot = testSway->Shoot("HEADLESS-1");
    Capture capture{(int)client.right, (int)client.bottom, {}};
    for (int top = 0; top + capture.height <= shot.height; top++) {
        for (int left = 0; left + capture.width <= shot.width; left++) {
            int right = left + capture.width - 1, bottom = top + capture.height - 1;
            if (shot.At(left, top) != FACE || shot.At(right, top) != FACE || shot.At(left, bottom) != FACE ||
                shot.At(right, bottom) != FACE || (left > 0 && shot.At(left - 1, top) == FACE) ||
                (top > 0 && shot.At(left, top - 1) == FACE)) {
                continue;
            }
            for (int y = top; y <= bottom; y++) {
                for (int x = left; x <= right; x++) capture.pixels.push_back(shot.At(x, y));
            }
            return capture;
        }
    }
    return Capture{};
}

void CALLBACK CaptureConfigureDialog(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND dialog = FindWindowA("#32770", "Plivox Screensaver Setup");
    if (!dialog) return;
    captured = readScreen(dialog);
    EndDialog(dialog, 0);
}

void CALLBACK CaptureMessageBox(HWND box, UINT, UINT_PTR id, DWORD) {
    KillTimer(box, id);
    captured = readScreen(box);
    EndDialog(box, IDOK);
}

// The saver's SetTimer has failed when the box shows: timers work again for the capture.
void WatchMessageBox(HWND box, const char*, const char*, UINT) {
    FailSetTimer(false);
    SetTimer(box, 1, CAPTURE_AFTER_MS, CaptureMessageBox);
}

int RunWinMain(const char* commandLine, const char* arguments) {
    KernelSetCommandLine(commandLine);
    std::string copy = arguments;
    return WinMain(LayerExecutableModule(), nullptr, copy.data(), 1);
}

// Both windows on the backend, each read from its screen while it shows.
void CaptureBoth(const char* backend, Capture* dialog, Capture* box) {
    UserReset();
    ASSERT_TRUE(PlatformSelectDisplay(backend));
    ASSERT_TRUE(ActiveDisplay()->open());
    captured = Capture{};
    SetTimer(nullptr, 0, CAPTURE_AFTER_MS, CaptureConfigureDialog);
    EXPECT_EQ(RunWinMain("plivox /c:0", "/c:0"), 0);
    *dialog = captured;

    UserReset();
    captured = Capture{};
    WatchMessageBoxes(WatchMessageBox);
    FailSetTimer(true);
    EXPECT_EQ(RunWinMain("plivox /s", "/s"), 0);
    WatchMessageBoxes(nullptr);
    FailSetTimer(false);
    *box = captured;
    ActiveDisplay()->close();
    UserReset();
}

// Pixels that differ between the two captures, or -1 when their sizes do.
int Differences(const Capture& a, const Capture& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return -1;
    int differ = 0;
    for (size_t i = 0; i < a.pixels.size(); i++) differ += a.pixels[i] != b.pixels[i];
    return differ;
}

int Dark(const Capture& capture) {
    int dark = 0;
    for (uint32_t pixel : capture.pixels) dark += ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 200;
    return dark;
}

TEST(DialogPixels, TheDialogAndTheMessageBoxShowTheSamePixelsOnX11AndWayland) {
    Capture x11Dialog, x11Box, waylandDialog, waylandBox;
    {
        XvfbSession server{WIDTH, HEIGHT};
        ASSERT_TRUE(server.ok());
        setenv("DISPLAY", server.name().c_str(), 1);
        testDisplay = server.display();
        readScreen = ReadX11;
        CaptureBoth("x11", &x11Dialog, &x11Box);
        unsetenv("DISPLAY");
    }
    {
        SwaySession sway{WIDTH, HEIGHT};
        ASSERT_TRUE(sway.ok()) << sway.Problem();
        // The pointer in a corner, where no window of these lies, so that its picture covers none.
        std::string corner = std::to_string(WIDTH - 1) + " " + std::to_string(HEIGHT - 1);
        ASSERT_TRUE(sway.Command("seat seat0 cursor set " + corner));
        setenv("WAYLAND_DISPLAY", sway.SocketPath().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", sway.runtimeDir().c_str(), 1);
        testSway = &sway;
        readScreen = ReadWayland;
        CaptureBoth("wayland", &waylandDialog, &waylandBox);
        unsetenv("WAYLAND_DISPLAY");
        testSway = nullptr;
    }
    // Each was shown with its text.
    EXPECT_GT(x11Dialog.width, 100);
    EXPECT_GT(Dark(x11Dialog), 50);
    EXPECT_GT(x11Box.width, 100);
    EXPECT_GT(Dark(x11Box), 100);
    EXPECT_EQ(Differences(x11Dialog, waylandDialog), 0) << x11Dialog.width << "x" << x11Dialog.height << " against "
                                                       << waylandDialog.width << "x" << waylandDialog.height;
    EXPECT_EQ(Differences(x11Box, waylandBox), 0)
        << x11Box.width << "x" << x11Box.height << " against " << waylandBox.width << "x" << waylandBox.height;
}
}  // namespace
