// The x11 driver in the test's own process, on a real X server (an Xvfb of each test's own):
// handles that name no window get failure results, a shared segment that fails, a daemon window
// that is not one refuses the full-screen window, the window search, sizes and surfaces, the
// message box, text on a 16-bit display, input, and the pop-up over the full screen. The real
// program on X is tested in e2e_x11_test.cpp.
// GoogleTest before Xlib, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <signal.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/x11/x11_display.h"
#include "platform/entry/daemon_window.h"
#include "platform/entry/process_arguments.h"
#include "platform/user32/user32_internal.h"
#include "testing/faults.h"
#include "tests/e2e/x11_session.h"
#include "tests/support/key_targets.h"

namespace {
const char SAVER_CLASS[] = "WindowsScreenSaverClass";
const char FULLSCREEN_TITLE[] = "Screen Saver";
const char PREVIEW_TITLE[] = "Preview";
constexpr int START_MS = 5000;
constexpr int CLOSE_MS = 1000;

// The backend itself, in this process: handles that name no window get failure results, a
// daemon window that is not one refuses the full-screen window, the window search, sizes and
// surfaces, the message box, text on a 16-bit display and input.
struct X11Backend : ::testing::Test {
    XvfbSession server{640, 480};
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        setenv("DISPLAY", server.name().c_str(), 1);
    }
    void TearDown() override {
        x11Display.close();
        DisplayRequest none = {nullptr, HOST_WINDOW_NONE, 0, nullptr};
        PlatformRequestDisplay(&none);
        FaultsReset();
    }
};

TEST_F(X11Backend, HandlesThatNameNoWindowFail) {
    Window destroyed = CreatePlainWindow(server.display(), server.root(), 10, 10);
    XDestroyWindow(server.display(), destroyed);
    XSync(server.display(), False);
    ASSERT_TRUE(x11Display.open());
    for (uint32_t handle : {0u, 1u, 0xFFFFFFFFu, 0x7FFFFFFFu, (uint32_t)destroyed}) {
        SCOPED_TRACE(handle);
        int width = -1, height = -1;
        BackendSurface surface;
        RECT rect = {0, 0, 10, 10};
        EXPECT_FALSE(x11Display.isWindow(handle));
        EXPECT_FALSE(x11Display.clientSize(handle, &width, &height));
        EXPECT_EQ(x11Display.parentOf(handle), 0u);
        EXPECT_FALSE(x11Display.setForegroundWindow(handle));
        EXPECT_FALSE(x11Display.windowSurface(handle, &surface));
        x11Display.present(handle, &rect, 1);
        x11Display.setCursor(handle, BACKEND_CURSOR_NONE);
        x11Display.destroyWindow(handle);
        BackendWindowDesc child = {SAVER_CLASS, PREVIEW_TITLE, BACKEND_ROLE_CHILD, 0, 0, 10, 10, handle, 0};
        if (handle != 0) {
            EXPECT_EQ(x11Display.createWindow(&child), 0u);
        }
    }
    // The connection still works.
    EXPECT_TRUE(x11Display.isWindow((uint32_t)server.root()));
}

// Fills the surface with one colour and shows it whole.
void ShowColour(uint32_t window, const BackendSurface& surface, uint32_t colour) {
    for (int y = 0; y < surface.height; y++) std::fill_n(surface.pixels + (size_t)y * surface.stride, surface.width, colour);
    RECT whole = {0, 0, surface.width, surface.height};
    x11Display.present(window, &whole, 1);
}

// A segment that failed (here through the fault seam, as on a server that cannot attach it)
// leaves that size to a plain image; the next size tries shared memory again.
TEST_F(X11Backend, SharedMemoryIsTriedAgainAtTheNextSizeAfterAFailedSegment) {
    Display* d = server.display();
    FailNextSharedSegments(1);
    ASSERT_TRUE(x11Display.open());
    BackendWindowDesc fullScreen = {SAVER_CLASS, FULLSCREEN_TITLE, BACKEND_ROLE_FULL_SCREEN, 0, 0, 640, 480, 0, 0};
    uint32_t window = x11Display.createWindow(&fullScreen);
    ASSERT_NE(window, 0u);
    BackendSurface surface;
    ASSERT_TRUE(x11Display.windowSurface(window, &surface));
    EXPECT_TRUE(SegmentsOf(getpid()).empty()) << "the first segment did not fail";
    ShowColour(window, surface, 0x102030);
    EXPECT_TRUE(WaitUntil([&] { return MostCommonInRow(ReadWindow(d, window), 479) == (Rgb{0x10, 0x20, 0x30}); },
                          START_MS));

    XResizeWindow(d, window, 600, 400);
    XSync(d, False);
    int width = 0, height = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            x11Display.wait(x11Display.nowMs() + 10);
            return x11Display.clientSize(window, &width, &height) && width == 600 && height == 400;
        },
        START_MS));
    ASSERT_TRUE(x11Display.windowSurface(window, &surface));
    std::vector<Segment> segments = SegmentsOf(getpid());
    ASSERT_EQ(segments.size(), 1u) << "no shared segment after the size changed";
    EXPECT_EQ(segments[0].size, 600u * 400 * 4);
    EXPECT_EQ(segments[0].attachments, 2);  // this process and the server
    ShowColour(window, surface, 0x405060);
    EXPECT_TRUE(WaitUntil([&] { return MostCommonInRow(ReadWindow(d, window), 399) == (Rgb{0x40, 0x50, 0x60}); },
                          START_MS));
    x11Display.destroyWindow(window);
    x11Display.close();
    EXPECT_TRUE(SegmentsOf(getpid()).empty());
}

// A daemon window that is no window, as the entry resolves XSCREENSAVER_WINDOW for /s: the
// full-screen window is refused with one line on standard error, so that the run ends instead of
// covering the desktop; other windows are made as ever. An empty value counts as unset.
void RequestDaemonWindow(const char* value) {
    static char program[] = "plivox", fullScreen[] = "/s";
    char* argv[] = {program, fullScreen};
    static ProcessArguments parsed;
    parsed = ReadProcessArguments(2, argv);
    ResolveDaemonWindow(&parsed, value);
    PlatformRequestDisplay(&parsed.display);
}

TEST_F(X11Backend, ADaemonWindowThatIsNoWindowRefusesOnlyTheFullScreenWindow) {
    // The role user32 gives the saver's window while a daemon's window is asked for.
    BackendWindowDesc hosted = {SAVER_CLASS, FULLSCREEN_TITLE, BACKEND_ROLE_HOSTED, 0, 0, 640, 480, 0, 0};
    BackendWindowDesc fullScreen = {SAVER_CLASS, FULLSCREEN_TITLE, BACKEND_ROLE_FULL_SCREEN, 0, 0, 640, 480,
                                    0, 0};
    for (const char* value : {"abc", "-1", "0x", "12abc", "99999999999999999999", "0x1", "0"}) {
        SCOPED_TRACE(value);
        RequestDaemonWindow(value);
        ASSERT_TRUE(x11Display.open());
        RECT screen;
        x11Display.screenRect(&screen);
        EXPECT_EQ(screen.right, 640);
        EXPECT_EQ(screen.bottom, 480);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(x11Display.createWindow(&hosted), 0u);
        std::string note = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(note, std::string("plivox: XSCREENSAVER_WINDOW (\"") + value + "\") names no window to draw into\n");
        BackendWindowDesc child = {SAVER_CLASS, PREVIEW_TITLE, BACKEND_ROLE_CHILD, 0, 0, 10, 10,
                                   (uint32_t)server.root(), 0};
        uint32_t preview = x11Display.createWindow(&child);
        EXPECT_NE(preview, 0u);
        x11Display.destroyWindow(preview);
        x11Display.close();
    }
    RequestDaemonWindow("");
    ASSERT_TRUE(x11Display.open());
    uint32_t window = x11Display.createWindow(&fullScreen);
    EXPECT_NE(window, 0u);
    EXPECT_EQ(x11Display.parentOf(window), 0u);
    x11Display.destroyWindow(window);
}

// A window with the class and title the search compares; carrying WM_STATE marks it as the
// client window that a window manager manages.
Window NamedWindow(Display* display, Window parent, const char* className, const char* title, bool wmState) {
    Window window = XCreateSimpleWindow(display, parent, 0, 0, 50, 50, 0, 0, 0);
    XClassHint hint = {(char*)"test", (char*)className};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, title);
    if (wmState) {
        Atom state = XInternAtom(display, "WM_STATE", False);
        long normal[2] = {NormalState, 0};
        XChangeProperty(display, window, state, state, 32, PropModeReplace, (unsigned char*)normal, 2);
    }
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

// Top level as on the platform: a preview or a saver inside another program's window is never
// found, a client window that a window manager framed is.
TEST_F(X11Backend, TheWindowSearchFindsTopLevelWindowsOnly) {
    Display* d = server.display();
    Window frame = CreatePlainWindow(d, server.root(), 200, 200);
    Window frameInside = CreatePlainWindow(d, frame, 180, 180);
    Window framedClient = NamedWindow(d, frameInside, SAVER_CLASS, "Framed client", true);
    Window settings = NamedWindow(d, server.root(), "Settings", "Settings", true);
    struct Case {
        const char* title;
        Window window;
        bool found;
    };
    const Case cases[] = {
        {"A child of the root", NamedWindow(d, server.root(), SAVER_CLASS, "A child of the root", false), true},
        {"Framed client", framedClient, true},
        {"Inside a framed client", NamedWindow(d, framedClient, SAVER_CLASS, "Inside a framed client", false), false},
        {"Preview in a program", NamedWindow(d, settings, SAVER_CLASS, "Preview in a program", false), false},
        {"Inside a plain window", NamedWindow(d, frame, SAVER_CLASS, "Inside a plain window", false), false},
    };
    ASSERT_TRUE(x11Display.open());
    for (const Case& c : cases) {
        EXPECT_EQ(x11Display.findWindow(SAVER_CLASS, c.title), c.found ? (uint32_t)c.window : 0u) << c.title;
    }
}

// A name matches only in full and without regard to case; another client's name with a NUL
// inside is not the part before the NUL.
TEST_F(X11Backend, WindowNamesMatchOnlyInFull) {
    Display* d = server.display();
    Atom netWmName = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    struct Case {
        const char* className;
        std::string netName;  // empty: none
        std::string wmName;
        bool found;
    };
    const Case cases[] = {
        {"NulInsideNetName", std::string("Screen Saver\0x", 14), "", false},
        {"NulInsideWmName", "", std::string("Screen Saver\0x", 14), false},
        {"OtherCase", "screen SAVER", "", true},
        {"WmNameOnly", "", "SCREEN SAVER", true},
        {"LongerName", "Screen Saver ", "", false},
        {"ShorterName", "Screen Save", "", false},
        {"NetNameWins", "Other", "Screen Saver", false},
    };
    std::vector<Window> windows;
    for (const Case& c : cases) {
        Window window = NamedWindow(d, server.root(), c.className, "", false);
        XDeleteProperty(d, window, XA_WM_NAME);
        if (!c.netName.empty()) {
            XChangeProperty(d, window, netWmName, utf8, 8, PropModeReplace, (const unsigned char*)c.netName.data(),
                            (int)c.netName.size());
        }
        if (!c.wmName.empty()) {
            XChangeProperty(d, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                            (const unsigned char*)c.wmName.data(), (int)c.wmName.size());
        }
        windows.push_back(window);
    }
    XSync(d, False);
    ASSERT_TRUE(x11Display.open());
    // The title in a larger buffer of NULs, so that a read past its end finds a NUL too.
    char title[32] = "Screen Saver";
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(x11Display.findWindow(cases[i].className, title), cases[i].found ? (uint32_t)windows[i] : 0u)
            << cases[i].className;
    }
}

// Runs the backend's event loop for a while.
void PumpEvents(int ms) {
    uint64_t deadline = x11Display.nowMs() + ms;
    while (x11Display.nowMs() < deadline) x11Display.wait(deadline);
}

void SendStructureEvent(Display* display, Window window, XEvent event) {
    event.xany.window = window;
    XSendEvent(display, window, False, StructureNotifyMask, &event);
    XSync(display, False);
}

// Another client may claim any size or a destruction with XSendEvent, and may really resize a
// window of ours beyond the screen: claims change nothing, and no surface is larger than the
// screen.
TEST_F(X11Backend, OnlyRealEventsResizeOrEndAWindowAndSurfacesStayWithinTheScreen) {
    Display* d = server.display();
    Window parent = CreatePlainWindow(d, server.root(), 300, 200);
    ASSERT_TRUE(x11Display.open());
    BackendWindowDesc desc = {SAVER_CLASS, PREVIEW_TITLE, BACKEND_ROLE_CHILD, 0, 0, 300, 200, (uint32_t)parent,
                              0};
    uint32_t window = x11Display.createWindow(&desc);
    ASSERT_NE(window, 0u);
    BackendSurface surface;
    int width = 0, height = 0;

    XEvent configure = {};
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.event = configure.xconfigure.window = window;
    configure.xconfigure.width = 65535;
    configure.xconfigure.height = 65535;
    SendStructureEvent(d, window, configure);
    XEvent destroy = {};
    destroy.xdestroywindow.type = DestroyNotify;
    destroy.xdestroywindow.event = destroy.xdestroywindow.window = window;
    SendStructureEvent(d, window, destroy);
    PumpEvents(200);
    ASSERT_TRUE(x11Display.clientSize(window, &width, &height)) << "a claimed destruction ended the window";
    ASSERT_EQ(width, 300);
    ASSERT_EQ(height, 200);
    ASSERT_TRUE(x11Display.windowSurface(window, &surface));
    EXPECT_EQ(surface.width, 300);
    EXPECT_EQ(surface.height, 200);

    struct Size {
        int width, height;
        bool surface;
    };
    for (Size size : {Size{4000, 300, false}, Size{300, 3000, false}, Size{640, 480, true}, Size{320, 240, true}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        XResizeWindow(d, window, size.width, size.height);
        XSync(d, False);
        EXPECT_TRUE(WaitUntil(
            [&] {
                PumpEvents(10);
                return x11Display.clientSize(window, &width, &height) && width == size.width &&
                       height == size.height;
            },
            CLOSE_MS));
        ASSERT_EQ(x11Display.windowSurface(window, &surface), size.surface);
        if (size.surface) {
            EXPECT_EQ(surface.width, size.width);
            EXPECT_EQ(surface.height, size.height);
        }
    }
    x11Display.destroyWindow(window);
}

// A class of plain windows for the tests that run user32 on this backend.
HWND CreateUserWindow(DWORD exStyle, DWORD style, int width, int height) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "X11LayerTest";
    RegisterClassA(&windowClass);
    return CreateWindowExA(exStyle, "X11LayerTest", "Plivox", style, 0, 0, width, height, nullptr, nullptr, nullptr,
                           nullptr);
}

// MessageBoxA on this backend, alone and over a full-screen window that holds the grabs: the
// dialog with the text on the 3D face and an OK button takes the grabs while it is up, a click
// on OK ends it, and the full-screen window takes them back.
TEST_F(X11Backend, TheMessageBoxShowsItsTextAndClosesOnOk) {
    ASSERT_TRUE(PlatformSelectDisplay("x11"));
    ASSERT_TRUE(x11Display.open());
    WatchMessageBoxes(nullptr);
    for (bool overFullScreen : {false, true}) {
        SCOPED_TRACE(overFullScreen ? "over a full-screen window" : "alone");
        HWND fullScreen = overFullScreen ? CreateUserWindow(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 640, 480) : nullptr;
        std::atomic<bool> clicked = false;
        std::thread user([&] {
            Display* display = server.display();
            Window box = 0;
            WaitUntil(
                [&] {
                    std::vector<Window> found = FindWindows(display, "#32770", "Plivox failure");
                    box = found.empty() ? 0 : found[0];
                    if (box == 0) return false;
                    // Drawn in full: the face, then the text and the button on it.
                    Picture picture = ReadWindow(display, box);
                    return MostCommonInRow(picture, 0) == (Rgb{212, 208, 200}) && CountColour(picture, {0, 0, 0}) > 50;
                },
                START_MS);
            if (box) {
                Picture picture = ReadWindow(display, box);
                EXPECT_GT(CountColour(picture, {0, 0, 0}), 50) << "no text or button drawn";
                XWindowAttributes attributes;
                XGetWindowAttributes(display, box, &attributes);
                // The OK button: centred, near the bottom edge.
                MovePointer(display, attributes.x + attributes.width / 2, attributes.y + attributes.height - 25);
                ClickButton(display, 1);
                clicked = true;
            } else {
                ADD_FAILURE() << "no message box";
                kill(getpid(), SIGTERM);  // ends the box, so that the test ends
            }
        });
        EXPECT_EQ(MessageBoxA(fullScreen, "No available timer!", "Plivox failure", MB_OK), IDOK);
        user.join();
        EXPECT_TRUE(clicked);
        EXPECT_TRUE(FindWindows(server.display(), "#32770", nullptr).empty());
        if (fullScreen) {
            EXPECT_TRUE(IsWindowEnabled(fullScreen)) << "the owner is enabled again";
            EXPECT_EQ(XGrabKeyboard(server.display(), server.root(), False, GrabModeAsync, GrabModeAsync, CurrentTime),
                      AlreadyGrabbed)
                << "the full-screen window did not take the keyboard back";
            DestroyWindow(fullScreen);
        }
    }
    x11Display.close();
}

// As on the platform, the box is gone when the call returns, also for another client that asks
// the server at once. The test's connection grabs the server right after the click, so the
// server handles nothing of the box's connection until it lets go: a box that returned in the
// meantime would have returned before its window was gone.
TEST_F(X11Backend, TheMessageBoxIsGoneFromTheServerWhenItReturns) {
    ASSERT_TRUE(PlatformSelectDisplay("x11"));
    ASSERT_TRUE(x11Display.open());
    WatchMessageBoxes(nullptr);
    std::atomic<bool> returned = false;
    std::atomic<bool> returnedWhileShown = false;
    std::thread user([&] {
        Display* display = server.display();
        std::vector<Window> found;
        bool shown = WaitUntil(
            [&] {
                found = FindWindows(display, "#32770", "Plivox failure");
                return !found.empty() && CountColour(ReadWindow(display, found[0]), {0, 0, 0}) > 50;
            },
            START_MS);
        if (!shown) {
            ADD_FAILURE() << "no message box";
            kill(getpid(), SIGTERM);
            return;
        }
        XWindowAttributes attributes;
        XGetWindowAttributes(display, found[0], &attributes);
        // A click that a loaded machine's box missed is made again; one that never ends the box
        // fails the test instead of leaving the box waiting for ever.
        for (int click = 0; click < 5 && !returned; click++) {
            MovePointer(display, attributes.x + attributes.width / 2, attributes.y + attributes.height - 25);
            // The click and the grab in one batch: the server handles the grab before anything the
            // box's connection sends in answer to the click.
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XGrabServer(display);
            XSync(display, False);
            usleep(300 * 1000);
            if (returned && !FindWindows(display, "#32770", nullptr).empty()) returnedWhileShown = true;
            XUngrabServer(display);
            XSync(display, False);
            WaitUntil([&] { return returned.load(); }, CLOSE_MS);
        }
        if (!returned) {
            ADD_FAILURE() << "five clicks on OK did not end the box";
            kill(getpid(), SIGTERM);
        }
    });
    EXPECT_EQ(MessageBoxA(nullptr, "No available timer!", "Plivox failure", MB_OK), IDOK);
    returned = true;
    user.join();
    EXPECT_FALSE(returnedWhileShown) << "the box returned while its window was still on the server";
    EXPECT_TRUE(FindWindows(server.display(), "#32770", nullptr).empty());
    x11Display.close();
}

struct X11BackendOnSixteenBits : ::testing::Test {
    XvfbSession server{640, 480, {}, 16};
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        setenv("DISPLAY", server.name().c_str(), 1);
    }
    void TearDown() override {
        x11Display.close();
    }
};

// Text drawn into a window and presented on a 16-bit display: around the glyphs the rectangle
// keeps its colour as the display shows it (0x123456 in 5-6-5, read in the high bits: 0x103450),
// the glyphs are dark, and the pixels outside the rectangle are untouched.
TEST_F(X11BackendOnSixteenBits, TextKeepsTheColoursAroundIt) {
    ASSERT_TRUE(PlatformSelectDisplay("x11"));
    ASSERT_TRUE(x11Display.open());
    HWND window = CreateUserWindow(0, WS_POPUP | WS_VISIBLE, 200, 60);
    ASSERT_NE(window, nullptr);
    HDC dc = GetDC(window);
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    RECT whole = {0, 0, 200, 60};
    FillRect(dc, &whole, brush);
    DeleteObject(brush);
    HFONT font = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, "MS Shell Dlg");
    HGDIOBJ previous = SelectObject(dc, font);
    RECT rect = {0, 0, 200, 40};
    DrawTextA(dc, "Plivox", -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, previous);
    DeleteObject(font);
    ReleaseDC(window, dc);
    Picture picture;
    ASSERT_TRUE(WaitUntil(
        [&] {
            picture = ReadWindow(server.display(), (Window)(uintptr_t)window);
            return CountColour(picture, {0x10, 0x34, 0x50}) > 200 * 40 * 3 / 4;
        },
        START_MS));
    int dark = 0, untouched = 0;
    for (int y = 0; y < 60; y++) {
        for (int x = 0; x < 200; x++) {
            Rgb pixel = picture.At(x, y);
            if (y >= 40) {
                untouched += pixel == (Rgb{0x10, 0x34, 0x50});
            } else {
                dark += pixel.red + pixel.green + pixel.blue < 60;
            }
        }
    }
    EXPECT_GT(dark, 20);
    EXPECT_EQ(untouched, 200 * 20);
    DestroyWindow(window);
}

// X input as the layer's messages, read from user32's queue of a full-screen window.
struct InputMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const InputMessage&) const = default;
};

std::ostream& operator<<(std::ostream& out, const InputMessage& m) {
    char text[64];
    snprintf(text, sizeof text, "{0x%x, 0x%lx, 0x%lx}", m.message, (unsigned long)m.wParam, (unsigned long)m.lParam);
    return out << text;
}

// The key and mouse messages that arrive within timeoutMs, each dispatched.
std::vector<InputMessage> ReadInputMessages(int timeoutMs) {
    std::vector<InputMessage> received;
    uint64_t deadline = x11Display.nowMs() + timeoutMs;
    for (;;) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if ((msg.message >= WM_KEYDOWN && msg.message <= WM_SYSKEYUP) ||
                (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MOUSEWHEEL)) {
                received.push_back({msg.message, msg.wParam, msg.lParam});
            }
            DispatchMessageA(&msg);
            continue;
        }
        if (x11Display.nowMs() >= deadline) return received;
        x11Display.wait(deadline);
    }
}

LPARAM KeyFlags(Display* display, KeySym key, bool alt, bool released) {
    DWORD scan = (DWORD)(XKeysymToKeycode(display, key) - 8) & 0xFF;
    return (LPARAM)(1u | scan << 16 | (alt ? 1u << 29 : 0u) | (released ? 3u << 30 : 0u));
}

TEST_F(X11Backend, InputBecomesTheLayersMessages) {
    ASSERT_TRUE(PlatformSelectDisplay("x11"));
    ASSERT_TRUE(x11Display.open());
    HWND window = CreateUserWindow(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 640, 480);
    ASSERT_NE(window, nullptr);
    Display* d = server.display();
    MovePointer(d, 10, 10);
    ReadInputMessages(100);

    struct Case {
        const char* name;
        std::function<void()> send;
        std::vector<InputMessage> expected;
    };
    const Case cases[] = {
        {"letter", [&] { PressKey(d, XK_a); },
         {{WM_KEYDOWN, 'A', KeyFlags(d, XK_a, false, false)}, {WM_KEYUP, 'A', KeyFlags(d, XK_a, false, true)}}},
        {"escape", [&] { PressKey(d, XK_Escape); },
         {{WM_KEYDOWN, VK_ESCAPE, KeyFlags(d, XK_Escape, false, false)},
          {WM_KEYUP, VK_ESCAPE, KeyFlags(d, XK_Escape, false, true)}}},
        {"function key", [&] { PressKey(d, XK_F5); },
         {{WM_KEYDOWN, 0x74, KeyFlags(d, XK_F5, false, false)}, {WM_KEYUP, 0x74, KeyFlags(d, XK_F5, false, true)}}},
        {"alt and a letter",
         [&] {
             KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
             XTestFakeKeyEvent(d, alt, True, CurrentTime);
             PressKey(d, XK_x);
             XTestFakeKeyEvent(d, alt, False, CurrentTime);
             XSync(d, False);
         },
         {{WM_SYSKEYDOWN, VK_MENU, KeyFlags(d, XK_Alt_L, true, false)},
          {WM_SYSKEYDOWN, 'X', KeyFlags(d, XK_x, true, false)},
          {WM_SYSKEYUP, 'X', KeyFlags(d, XK_x, true, true)},
          {WM_SYSKEYUP, VK_MENU, KeyFlags(d, XK_Alt_L, true, true)}}},
        {"motion", [&] { MovePointer(d, 100, 50); }, {{WM_MOUSEMOVE, 0, MAKELPARAM(100, 50)}}},
        {"right button", [&] { ClickButton(d, 3); },
         {{WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 50)}, {WM_RBUTTONUP, 0, MAKELPARAM(100, 50)}}},
        {"wheel up", [&] { ClickButton(d, 4); }, {{WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(100, 50)}}},
        {"wheel down", [&] { ClickButton(d, 5); },
         {{WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(100, 50)}}},
    };
    for (const Case& c : cases) {
        c.send();
        EXPECT_EQ(ReadInputMessages(200), c.expected) << c.name;
    }
    DestroyWindow(window);
    x11Display.close();
}

// A window owned by the full-screen one, or top-most itself, is a top-most pop-up: drawn inside
// the full screen, so that nothing comes between them, and holding the keyboard while it shows;
// the keys go back to the full screen when it goes. A pop-up of an ordinary window is a managed
// dialog above it.
TEST_F(X11Backend, APopupOfTheFullScreenShowsInsideItAndTakesTheKeysMeanwhile) {
    ASSERT_TRUE(PlatformSelectDisplay("x11"));
    ASSERT_TRUE(x11Display.open());
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "X11PopupTest";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND saver = CreateWindowExA(WS_EX_TOPMOST, "X11PopupTest", "Saver", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(saver, nullptr);
    Display* d = server.display();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    struct Case {
        const char* name;
        DWORD style, exStyle;
        HWND owner;
    };
    const Case cases[] = {
        {"owned by the full screen", WS_POPUP | WS_VISIBLE, 0, saver},
        {"top-most with a frame, no owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, WS_EX_TOPMOST, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND box = CreateWindowExA(c.exStyle, "X11PopupTest", c.name, c.style, 200, 150, 240, 120, c.owner, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(XQueryTree(d, (Window)(uintptr_t)box, &root, &parent, &children, &count));
        if (children) XFree(children);
        EXPECT_EQ(parent, (Window)(uintptr_t)saver);
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(d, (Window)(uintptr_t)box, &attributes));
        EXPECT_EQ(attributes.x, 200);
        EXPECT_EQ(attributes.y, 150);
        EXPECT_EQ(attributes.map_state, IsViewable);
        KeyDownTargets(100);

        PressKey(d, XK_a);
        EXPECT_EQ(KeyDownTargets(200), (std::vector<HWND>{box}));
        DestroyWindow(box);
        PressKey(d, XK_b);
        EXPECT_EQ(KeyDownTargets(200), (std::vector<HWND>{saver}));
    }

    DestroyWindow(saver);

    HWND dialog = CreateWindowExA(0, "X11PopupTest", "Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 200, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    HWND dialogBox = CreateWindowExA(WS_EX_TOPMOST, "X11PopupTest", "Dialog box", WS_POPUP | WS_VISIBLE, 20, 20,
                                     100, 50, dialog, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dialog && dialogBox);
    Window transientFor = 0;
    EXPECT_TRUE(XGetTransientForHint(d, (Window)(uintptr_t)dialogBox, &transientFor));
    EXPECT_EQ(transientFor, (Window)(uintptr_t)dialog);
    ASSERT_TRUE(XQueryTree(d, (Window)(uintptr_t)dialogBox, &root, &parent, &children, &count));
    if (children) XFree(children);
    EXPECT_EQ(parent, root);
    DestroyWindow(dialogBox);
    DestroyWindow(dialog);
    x11Display.close();
}
}  // namespace
