// The wayland driver and the layer above it in the test's own process, on a headless sway of
// each test's own (the compositor lets root use nobody's socket): the message box over the full
// screen, a pop-up of the full screen, and the window's pixels living in the compositor's
// buffers. The real program on Wayland is tested in e2e_wayland_test.cpp.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/backend/wayland/wayland_display.h"
#include "platform/backend/wayland/wayland_internal.h"
#include "platform/user32/user32_internal.h"
#include "testing/faults.h"
#include "tests/e2e/wayland_session.h"
#include "tests/support/key_targets.h"

namespace {
constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr int START_MS = 5000;
constexpr int CLOSE_MS = 1000;
constexpr int SETTLE_MS = 500;
const char PRIMARY[] = "HEADLESS-1";
// The face colour of the message box.
constexpr uint32_t FACE = 0xD4D0C8;

struct WaylandDriverOnSway : ::testing::Test {
    SwaySession sway{WIDTH, HEIGHT};
    void SetUp() override { ASSERT_TRUE(sway.ok()) << sway.Problem(); }
};

// MessageBoxA on this backend, shown by this test process itself (the compositor lets root use
// nobody's socket): owned by a full-screen window, the dialog is a layer surface over it that
// takes the keyboard, with its text and OK button drawn on the 3D face; Enter ends it.
TEST_F(WaylandDriverOnSway, TheMessageBoxShowsItsTextAboveTheFullScreenAndEndsAtEnter) {
    setenv("WAYLAND_DISPLAY", sway.SocketPath().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", sway.runtimeDir().c_str(), 1);
    std::atomic<int> answer{-1};
    std::atomic<bool> fullScreenUp{false};
    std::thread layer([&] {
        WatchMessageBoxes(nullptr);
        if (!PlatformSelectDisplay("wayland") || !waylandDisplay.open()) {
            answer = 0;
            return;
        }
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "WindowsScreenSaverClass";
        RegisterClassA(&windowClass);
        HWND window = CreateWindowExA(WS_EX_TOPMOST, "WindowsScreenSaverClass", "Screen Saver",
                                      WS_POPUP | WS_VISIBLE, 0, 0, WIDTH, HEIGHT, nullptr, nullptr, nullptr, nullptr);
        fullScreenUp = window != nullptr;
        answer = MessageBoxA(window, "No available timer!\nSecond line", "Plivox", MB_OK);
        DestroyWindow(window);
        waylandDisplay.close();
    });
    Screenshot shot;
    Box box;
    bool shown = WaitFor(
        [&] {
            shot = sway.Shoot(PRIMARY);
            if (shot.width != WIDTH) return false;
            box = BoundsOf(shot, FACE, {0, 0, WIDTH, HEIGHT});
            return !box.empty() && box.right - box.left >= 150 && DarkPixels(shot, box) > 50;
        },
        START_MS);
    EXPECT_TRUE(fullScreenUp);
    EXPECT_TRUE(shown) << "no message box with text";
    // Centred on the black full-screen window, which covers everything else.
    EXPECT_NEAR(box.middleX(), WIDTH / 2, 2);
    EXPECT_NEAR(box.middleY(), HEIGHT / 2, 2);
    EXPECT_EQ(shot.At(5, 5), 0u);
    EXPECT_TRUE(sway.Key(KEY_ENTER));
    EXPECT_TRUE(WaitFor([&] { return answer.load() != -1; }, CLOSE_MS));
    if (answer.load() == -1) sway.Kill();  // the box never ended: the thread ends with the connection
    layer.join();
    EXPECT_EQ(answer.load(), IDOK);
    unsetenv("WAYLAND_DISPLAY");
}

// A window owned by the full-screen one, made by this test process through user32, is its
// top-most pop-up: shown above it and taking the keyboard while it is there; the keys go back to
// the full screen when it goes.
TEST_F(WaylandDriverOnSway, APopupOfTheFullScreenIsAboveItAndTakesTheKeysMeanwhile) {
    constexpr uint32_t POPUP_COLOUR = 0x00FF00;
    setenv("WAYLAND_DISPLAY", sway.SocketPath().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", sway.runtimeDir().c_str(), 1);
    ASSERT_TRUE(PlatformSelectDisplay("wayland"));
    ASSERT_TRUE(waylandDisplay.open());
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "WaylandPopupTest";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND saver = CreateWindowExA(WS_EX_TOPMOST, "WaylandPopupTest", "Saver", WS_POPUP | WS_VISIBLE, 0, 0, WIDTH,
                                 HEIGHT, nullptr, nullptr, nullptr, nullptr);
    HWND popup = CreateWindowExA(0, "WaylandPopupTest", "Popup", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, saver,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(saver && popup);
    BackendSurface surface;
    ASSERT_TRUE(waylandDisplay.windowSurface((uint32_t)(uintptr_t)popup, &surface));
    for (int y = 0; y < surface.height; y++) {
        std::fill_n(surface.pixels + (size_t)y * surface.stride, surface.width, POPUP_COLOUR);
    }
    RECT whole = {0, 0, surface.width, surface.height};
    waylandDisplay.present((uint32_t)(uintptr_t)popup, &whole, 1);

    Screenshot shot;
    Box box;
    EXPECT_TRUE(WaitFor(
        [&] {
            KeyDownTargets(0);
            shot = sway.Shoot(PRIMARY);
            box = shot.width == WIDTH ? BoundsOf(shot, POPUP_COLOUR, {0, 0, WIDTH, HEIGHT}) : Box{};
            return box.right - box.left == 200 && box.bottom - box.top == 100;
        },
        START_MS));
    EXPECT_EQ(shot.At(2, 2), 0u) << "the full screen is under it";
    EXPECT_TRUE(sway.Key(KEY_A));
    EXPECT_EQ(KeyDownTargets(SETTLE_MS), (std::vector<HWND>{popup}));

    DestroyWindow(popup);
    EXPECT_TRUE(sway.Key(KEY_B));
    EXPECT_EQ(KeyDownTargets(SETTLE_MS), (std::vector<HWND>{saver}));
    DestroyWindow(saver);
    waylandDisplay.close();
}

// The backend in this process: what is drawn into the window's pixels shows, as they are the
// buffers the compositor reads. Presents with no release read in between make a frame for each
// until three are held; once the compositor's releases are read between ticks, as the saver
// reads them, the frames it no longer needs go and at most two are left.
TEST_F(WaylandDriverOnSway, TheWindowsPixelsAreTheShownBuffersAndSpareFramesGo) {
    setenv("WAYLAND_DISPLAY", sway.SocketPath().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", sway.runtimeDir().c_str(), 1);
    const DisplayBackend& display = waylandDisplay;
    ASSERT_TRUE(display.open());
    BackendWindowDesc desc = {"WindowsScreenSaverClass", "Screen Saver", BACKEND_ROLE_FULL_SCREEN, 0, 0, WIDTH,
                              HEIGHT, 0, 0};
    uint32_t id = display.createWindow(&desc);
    WaylandWindow* window = WaylandFindWindow(id);
    ASSERT_NE(window, nullptr);
    auto draw = [&](uint32_t colour) {
        BackendSurface surface;
        ASSERT_TRUE(display.windowSurface(id, &surface));
        for (int y = 0; y < surface.height; y++) {
            std::fill_n(surface.pixels + (size_t)y * surface.stride, surface.width, colour);
        }
        RECT whole = {0, 0, surface.width, surface.height};
        display.present(id, &whole, 1);
    };
    for (uint32_t colour : {0x102030u, 0x405060u, 0x708090u, 0xA0B0C0u}) draw(colour);
    EXPECT_EQ(window->frames.size(), 3u);
    for (int tick = 0; tick < 25; tick++) {
        display.wait(display.nowMs() + 70);
        draw(0x112233);
    }
    EXPECT_LE(window->frames.size(), 2u);
    EXPECT_TRUE(WaitFor([&] { return sway.Shoot(PRIMARY).At(WIDTH / 2, HEIGHT / 2) == 0x112233u; }, START_MS));
    display.destroyWindow(id);
    display.close();
    unsetenv("WAYLAND_DISPLAY");
}
}  // namespace
