// The real plivox binary on a real X server (an Xvfb of each test's own): what the user sees in
// full screen and in a preview (on 24-bit and 16-bit displays), which input ends it, the single
// full-screen instance, the window a screen-saver daemon gives, signals, the server going away,
// what other clients may do to it (claimed events, input held by another, a second saver started
// at once, a kill while a segment is attached), and the Linux command-line conventions. The x11
// driver itself, in the test's process, is tested in e2e_x11_driver_test.cpp.
// GoogleTest before Xlib, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
// clang-format on
#include <signal.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/x11/x11_display.h"
#include "platform/entry/daemon_window.h"
#include "platform/entry/process_arguments.h"
#include "testing/faults.h"
#include "platform/user32/user32_internal.h"
#include "tests/e2e/x11_session.h"
#include "tests/support/key_targets.h"

namespace {
const char SAVER_CLASS[] = "WindowsScreenSaverClass";
const char FULLSCREEN_TITLE[] = "Screen Saver";
const char PREVIEW_TITLE[] = "Preview";
constexpr int START_MS = 5000;
constexpr int CLOSE_MS = 1000;
constexpr int SETTLE_MS = 500;

// The main colour of each ball picture: blue, green, magenta, orange.
const Rgb BALL_COLOURS[] = {{158, 226, 255}, {0, 255, 0}, {255, 0, 255}, {253, 106, 46}};

Window WaitForWindow(Display* display, const char* title) {
    Window found = 0;
    WaitUntil(
        [&] {
            std::vector<Window> windows = FindWindows(display, SAVER_CLASS, title);
            if (windows.empty()) return false;
            found = windows[0];
            return true;
        },
        START_MS);
    return found;
}

// A colour of the model as a display of that depth shows it: 16 bits keep the high 5, 6 and 5
// bits of red, green and blue.
Rgb Shown(Rgb colour, int depth) {
    if (depth != 16) return colour;
    return {colour.red & 0xF8, colour.green & 0xFC, colour.blue & 0xF8};
}

// Waits until the window shows the gradient's first row (the first frame has been drawn).
bool WaitForFrame(Display* display, Window window, int depth = 24) {
    return WaitUntil(
        [&] { return MostCommonInRow(ReadWindow(display, window), 0) == Shown({5, 35, 145}, depth); }, START_MS);
}

bool AllBallsVisible(const Picture& picture, int depth = 24) {
    for (const Rgb& colour : BALL_COLOURS) {
        if (CountColour(picture, Shown(colour, depth)) < 20) return false;
    }
    return true;
}

struct OnXvfb : ::testing::Test {
    XvfbSession server{640, 480};
    void SetUp() override { ASSERT_TRUE(server.ok()) << "Xvfb did not start"; }
};

// Both ways of presenting, shared memory and plain images where the server has no MIT-SHM, on
// the usual 24-bit display and on a 16-bit one (5-6-5), where the colours lose their low bits.
TEST(FullScreenPicture, CoversTheScreenWithTheGradientAndTheFourBalls) {
    struct Case {
        const char* name;
        std::vector<std::string> serverArguments;
        int depth;
    };
    const Case cases[] = {
        {"24 bits, MIT-SHM", {}, 24},
        {"24 bits, without MIT-SHM", {"-extension", "MIT-SHM"}, 24},
        {"16 bits, MIT-SHM", {}, 16},
        {"16 bits, without MIT-SHM", {"-extension", "MIT-SHM"}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XvfbSession server(640, 480, c.serverArguments, c.depth);
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        PlivoxProcess saver(server.name(), {"/s"});
        Window window = WaitForWindow(server.display(), FULLSCREEN_TITLE);
        ASSERT_NE(window, 0u) << saver.Stderr();
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(server.display(), window, &attributes));
        EXPECT_EQ(attributes.x, 0);
        EXPECT_EQ(attributes.y, 0);
        EXPECT_EQ(attributes.width, 640);
        EXPECT_EQ(attributes.height, 480);
        EXPECT_TRUE(attributes.override_redirect);
        EXPECT_EQ(attributes.map_state, IsViewable);

        ASSERT_TRUE(WaitForFrame(server.display(), server.root(), c.depth));
        Picture screen;
        ASSERT_TRUE(WaitUntil(
            [&] {
                screen = ReadWindow(server.display(), server.root());
                return AllBallsVisible(screen, c.depth);
            },
            START_MS))
            << "not every ball colour is on the screen";
        struct RowCase {
            int row;
            Rgb colour;
        };
        for (RowCase row : {RowCase{0, {5, 35, 145}}, RowCase{240, {85, 100, 111}}, RowCase{479, {166, 166, 77}}}) {
            EXPECT_EQ(MostCommonInRow(screen, row.row), Shown(row.colour, c.depth)) << "row " << row.row;
        }
        // Every row away from the balls is exactly the gradient.
        for (int row = 0; row < 480; row++) {
            ASSERT_EQ(MostCommonInRow(screen, row), Shown(GradientRow(row, 480), c.depth)) << "row " << row;
        }
        EXPECT_TRUE(saver.Running());
    }
}

// A display that the saver cannot draw on: one line says what is wrong with it.
TEST(UnusableDisplay, SaysWhatIsWrongInOneLine) {
    XvfbSession server(640, 480, {}, 8);
    ASSERT_TRUE(server.ok()) << "Xvfb did not start";
    PlivoxProcess saver(server.name(), {"/s"});
    EXPECT_EQ(saver.WaitExit(START_MS), 1);
    EXPECT_EQ(saver.Stderr(),
              "plivox: cannot draw on this display: its visual is PseudoColor of depth 8, and Plivox needs TrueColor "
              "of depth 16, 24 or 32\n");
}

struct InputCase {
    const char* name;
    std::function<void(Display*, Window)> send;
    bool closes;
};

void PrintTo(const InputCase& inputCase, std::ostream* out) { *out << inputCase.name; }

const InputCase INPUT_CASES[] = {
    {"KeyA", [](Display* d, Window) { PressKey(d, XK_a); }, true},
    {"Escape", [](Display* d, Window) { PressKey(d, XK_Escape); }, true},
    {"AltKey", [](Display* d, Window) { PressKey(d, XK_Alt_L); }, true},
    {"LeftButton", [](Display* d, Window) { ClickButton(d, 1); }, true},
    {"MiddleButton", [](Display* d, Window) { ClickButton(d, 2); }, true},
    {"RightButton", [](Display* d, Window) { ClickButton(d, 3); }, true},
    {"Wheel", [](Display* d, Window) { ClickButton(d, 4); }, false},
    {"MoveFourPixels", [](Display* d, Window) { MovePointer(d, 322, 242); }, false},
    {"MoveFourPixelsInSteps",
     [](Display* d, Window) {
         for (int x = 321; x <= 324; x++) MovePointer(d, x, 240);
     },
     false},
    {"MoveFivePixels", [](Display* d, Window) { MovePointer(d, 323, 242); }, true},
    {"FocusToAnotherProgram",
     [](Display* d, Window root) {
         Window other = CreatePlainWindow(d, root, 50, 50);
         XSetInputFocus(d, other, RevertToParent, CurrentTime);
         XSync(d, False);
     },
     true},
    {"ActiveWindowMovesToAnotherProgram",
     [](Display* d, Window root) {
         // A window manager's record of the active window, as EWMH keeps it on the root.
         Window other = CreatePlainWindow(d, root, 50, 50);
         XChangeProperty(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                         (unsigned char*)&other, 1);
         XSync(d, False);
     },
     true},
};

struct FullScreenInput : ::testing::TestWithParam<InputCase> {
    XvfbSession server{640, 480};
};

TEST_P(FullScreenInput, ClosesOnlyOnTheInputThatEndsTheSaver) {
    ASSERT_TRUE(server.ok());
    MovePointer(server.display(), 320, 240);
    PlivoxProcess saver(server.name(), {"/s"});
    ASSERT_NE(WaitForWindow(server.display(), FULLSCREEN_TITLE), 0u) << saver.Stderr();
    ASSERT_TRUE(WaitForFrame(server.display(), server.root()));

    GetParam().send(server.display(), server.root());
    if (GetParam().closes) {
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    } else {
        EXPECT_EQ(saver.WaitExit(SETTLE_MS), -1) << "the saver ended";
        saver.Signal(SIGTERM);
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FullScreenInput, ::testing::ValuesIn(INPUT_CASES),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// Counts the QueryPointer requests that the client owning `clientWindow` makes during `run`, by
// the RECORD extension on a pair of connections of its own; -1 when RECORD is not to be had.
constexpr unsigned char QUERY_POINTER_OPCODE = 38;  // of the core protocol (Xproto.h clashes with BOOL)

int CountPointerQueries(const std::string& displayName, Window clientWindow, const std::function<void()>& run) {
    Display* control = XOpenDisplay(displayName.c_str());
    Display* data = XOpenDisplay(displayName.c_str());
    int major = 0, minor = 0, count = -1;
    XRecordRange* range = XRecordAllocRange();
    if (control && data && range && XRecordQueryVersion(control, &major, &minor)) {
        range->core_requests.first = range->core_requests.last = QUERY_POINTER_OPCODE;
        XRecordClientSpec client = clientWindow;
        XRecordContext context = XRecordCreateContext(control, 0, &client, 1, &range, 1);
        XSync(control, False);
        auto onData = [](XPointer counter, XRecordInterceptData* intercepted) {
            if (intercepted->category == XRecordFromClient) (*(int*)counter)++;
            XRecordFreeData(intercepted);
        };
        count = 0;
        if (context && XRecordEnableContextAsync(data, context, onData, (XPointer)&count)) {
            std::atomic<bool> done = false;
            std::thread runner([&] {
                run();
                done = true;
            });
            while (!done) {
                XRecordProcessReplies(data);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            runner.join();
            XRecordDisableContext(control, context);
            XSync(control, False);
            XRecordProcessReplies(data);
            XRecordFreeContext(control, context);
        }
    }
    if (range) XFree(range);
    if (data) XCloseDisplay(data);
    if (control) XCloseDisplay(control);
    return count;
}

// The saver knows where the pointer is from the events its window receives: a second of ticks,
// with the pointer moved within the tolerance, asks the server nothing, and the move that goes
// beyond it still ends the saver.
TEST_F(OnXvfb, TheRunningSaverNeverAsksTheServerWhereThePointerIs) {
    MovePointer(server.display(), 320, 240);
    PlivoxProcess saver(server.name(), {"/s"});
    Window window = WaitForWindow(server.display(), FULLSCREEN_TITLE);
    ASSERT_NE(window, 0u) << saver.Stderr();
    ASSERT_TRUE(WaitForFrame(server.display(), server.root()));

    int queries = CountPointerQueries(server.name(), window, [&] {
        Display* input = XOpenDisplay(server.name().c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        MovePointer(input, 322, 242);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        XCloseDisplay(input);
    });
    ASSERT_GE(queries, 0) << "the server has no RECORD extension";
    EXPECT_EQ(queries, 0);
    EXPECT_TRUE(saver.Running());
    MovePointer(server.display(), 324, 243);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}

Window TopmostChildOfRoot(Display* display) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    Window top = count ? children[count - 1] : 0;
    if (children) XFree(children);
    return top;
}

TEST_F(OnXvfb, FullScreenStaysAboveWindowsThatMapLater) {
    PlivoxProcess saver(server.name(), {"/s"});
    Window window = WaitForWindow(server.display(), FULLSCREEN_TITLE);
    ASSERT_NE(window, 0u) << saver.Stderr();
    for (bool overrideRedirect : {false, true}) {
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = overrideRedirect;
        Window other = XCreateWindow(server.display(), server.root(), 0, 0, 100, 100, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(server.display(), other);
        XSync(server.display(), False);
        EXPECT_TRUE(WaitUntil([&] { return TopmostChildOfRoot(server.display()) == window; }, CLOSE_MS))
            << "override-redirect " << overrideRedirect;
    }
    EXPECT_TRUE(saver.Running());
}

TEST_F(OnXvfb, ASecondFullScreenStartLeavesTheFirstAlone) {
    PlivoxProcess first(server.name(), {"/s"});
    ASSERT_NE(WaitForWindow(server.display(), FULLSCREEN_TITLE), 0u) << first.Stderr();
    PlivoxProcess second(server.name(), {"/s"});
    EXPECT_EQ(second.WaitExit(START_MS), 0) << second.Stderr();
    EXPECT_EQ(FindWindows(server.display(), SAVER_CLASS, nullptr).size(), 1u);
    EXPECT_TRUE(first.Running());
}

// SIGTERM and SIGINT in every mode that shows a window: the run ends as a close would.
TEST_F(OnXvfb, TerminationSignalsEndEveryModeCleanly) {
    Window parent = CreatePlainWindow(server.display(), server.root(), 320, 200);
    struct Case {
        std::vector<std::string> arguments;
        int signal;
    };
    const Case cases[] = {
        {{"/s"}, SIGTERM},
        {{"/s"}, SIGINT},
        {{"/p", std::to_string(parent)}, SIGTERM},
        {{"/c"}, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " signal " + std::to_string(c.signal));
        PlivoxProcess saver(server.name(), c.arguments);
        const char* title = c.arguments[0] == "/s" ? FULLSCREEN_TITLE : c.arguments[0] == "/p" ? PREVIEW_TITLE : nullptr;
        if (title) {
            ASSERT_NE(WaitForWindow(server.display(), title), 0u) << saver.Stderr();
        } else {
            EXPECT_EQ(saver.WaitExit(SETTLE_MS), -1) << "the dialog did not stay";
        }
        saver.Signal(c.signal);
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
        EXPECT_TRUE(WaitUntil([&] { return FindWindows(server.display(), SAVER_CLASS, nullptr).empty(); }, CLOSE_MS));
    }
}

// Asks the window manager to activate a window, as a pager or a program raising itself does.
void RequestActivation(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // source: a pager, which the window manager always obeys
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

Window CreateFocusableWindow(Display* display) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 50, 200, 200, 0, 0, 0xFFFFFF);
    XWMHints hints = {};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display, window, &hints);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

// Under a window manager the saver keeps running while the manager adjusts its records, and
// ends when another program's window is activated.
TEST_F(OnXvfb, UnderAWindowManagerAnotherProgramsActivationEndsIt) {
    if (!server.StartWindowManager()) GTEST_SKIP() << "openbox is not installed";
    Window other = CreateFocusableWindow(server.display());
    RequestActivation(server.display(), other);
    PlivoxProcess saver(server.name(), {"/s"});
    ASSERT_NE(WaitForWindow(server.display(), FULLSCREEN_TITLE), 0u) << saver.Stderr();
    ASSERT_TRUE(WaitForFrame(server.display(), server.root()));
    EXPECT_EQ(saver.WaitExit(SETTLE_MS), -1) << "the saver ended by itself";
    RequestActivation(server.display(), other);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
}

TEST_F(OnXvfb, EndsWithoutHangingWhenTheServerDies) {
    PlivoxProcess saver(server.name(), {"/s"});
    ASSERT_NE(WaitForWindow(server.display(), FULLSCREEN_TITLE), 0u) << saver.Stderr();
    server.Kill();
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
}

TEST_F(OnXvfb, DrawsIntoTheWindowAScreenSaverDaemonGives) {
    Window host = CreatePlainWindow(server.display(), server.root(), 400, 300);
    char hex[32];
    snprintf(hex, sizeof hex, "0x%lx", host);
    PlivoxProcess saver(server.name(), {"/s"}, {std::string("XSCREENSAVER_WINDOW=") + hex});
    Window window = WaitForWindow(server.display(), FULLSCREEN_TITLE);
    ASSERT_NE(window, 0u) << saver.Stderr();
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(server.display(), window, &root, &parent, &children, &count));
    if (children) XFree(children);
    EXPECT_EQ(parent, host);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(server.display(), window, &attributes));
    EXPECT_EQ(attributes.width, 400);
    EXPECT_EQ(attributes.height, 300);
    ASSERT_TRUE(WaitForFrame(server.display(), host));
    EXPECT_EQ(MostCommonInRow(ReadWindow(server.display(), host), 299), GradientRow(299, 300));
    // The daemon resizes its window (a new screen mode): the saver's window and its gradient follow.
    XResizeWindow(server.display(), host, 500, 360);
    XSync(server.display(), False);
    EXPECT_TRUE(WaitUntil(
        [&] { return MostCommonInRow(ReadWindow(server.display(), host), 359) == GradientRow(359, 360); }, CLOSE_MS));
    ASSERT_TRUE(XGetWindowAttributes(server.display(), window, &attributes));
    EXPECT_EQ(attributes.width, 500);
    EXPECT_EQ(attributes.height, 360);
    // The daemon keeps the keyboard and decides when to end: the saver took no grab, and input
    // over its window leaves it running.
    EXPECT_EQ(XGrabKeyboard(server.display(), server.root(), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XUngrabKeyboard(server.display(), CurrentTime);
    MovePointer(server.display(), 100, 100);
    ClickButton(server.display(), 1);
    MovePointer(server.display(), 200, 200);
    EXPECT_EQ(saver.WaitExit(SETTLE_MS), -1) << "the saver ended on input";
    // The daemon going away takes the saver's window with it, and the saver ends.
    XDestroyWindow(server.display(), host);
    XSync(server.display(), False);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
}

TEST_F(OnXvfb, PreviewFillsItsWindowSurvivesInputAndEndsWithIt) {
    Window parent = CreatePlainWindow(server.display(), server.root(), 320, 200);
    PlivoxProcess preview(server.name(), {"/p", std::to_string(parent)});
    Window window = WaitForWindow(server.display(), PREVIEW_TITLE);
    ASSERT_NE(window, 0u) << preview.Stderr();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(server.display(), window, &attributes));
    EXPECT_EQ(attributes.width, 320);
    EXPECT_EQ(attributes.height, 200);
    ASSERT_TRUE(WaitForFrame(server.display(), parent));
    EXPECT_EQ(MostCommonInRow(ReadWindow(server.display(), parent), 199), GradientRow(199, 200));

    MovePointer(server.display(), 100, 100);
    PressKey(server.display(), XK_a);
    ClickButton(server.display(), 1);
    MovePointer(server.display(), 150, 150);
    EXPECT_EQ(preview.WaitExit(SETTLE_MS), -1) << "the preview ended on input";

    XDestroyWindow(server.display(), parent);
    XSync(server.display(), False);
    EXPECT_EQ(preview.WaitExit(CLOSE_MS), 0);
}

TEST_F(OnXvfb, APreviewOfNoWindowEndsAtOnce) {
    for (const char* parent : {"1", "4294967295", "123456789"}) {
        PlivoxProcess preview(server.name(), {"/p", parent});
        EXPECT_EQ(preview.WaitExit(START_MS), 0) << parent << ": " << preview.Stderr();
        EXPECT_TRUE(FindWindows(server.display(), SAVER_CLASS, nullptr).empty()) << parent;
    }
}

// A saver inside another program's window (a daemon's, or a settings program's preview) is no
// top-level window: a full-screen start does not take it for a running full-screen saver.
TEST_F(OnXvfb, AFullScreenStartIgnoresASaverInsideAnotherWindow) {
    Window host = CreatePlainWindow(server.display(), server.root(), 320, 200);
    char hex[32];
    snprintf(hex, sizeof hex, "0x%lx", host);
    PlivoxProcess hosted(server.name(), {"/s"}, {std::string("XSCREENSAVER_WINDOW=") + hex});
    ASSERT_NE(WaitForWindow(server.display(), FULLSCREEN_TITLE), 0u) << hosted.Stderr();
    PlivoxProcess fullScreen(server.name(), {"/s"});
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (Window window : FindWindows(server.display(), SAVER_CLASS, FULLSCREEN_TITLE)) {
                Window root, parent, *children = nullptr;
                unsigned int count = 0;
                if (!XQueryTree(server.display(), window, &root, &parent, &children, &count)) continue;
                if (children) XFree(children);
                if (parent == root) return true;
            }
            return false;
        },
        START_MS))
        << fullScreen.Stderr();
    EXPECT_EQ(fullScreen.WaitExit(SETTLE_MS), -1) << "the full-screen saver ended";
    EXPECT_TRUE(hosted.Running());
}

void SendClaim(Display* display, Window window, XEvent event) {
    event.xany.window = window;
    XSendEvent(display, window, False, StructureNotifyMask, &event);
    XSync(display, False);
}

// Any client can send events that claim a new size or the window's destruction: the saver keeps
// drawing at its real size and keeps running.
TEST_F(OnXvfb, ClaimedSizesAndDestructionsChangeNothing) {
    PlivoxProcess saver(server.name(), {"/s"});
    Window window = WaitForWindow(server.display(), FULLSCREEN_TITLE);
    ASSERT_NE(window, 0u) << saver.Stderr();
    ASSERT_TRUE(WaitForFrame(server.display(), server.root()));
    XEvent configure = {};
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.event = configure.xconfigure.window = window;
    configure.xconfigure.width = 640;
    configure.xconfigure.height = 960;
    SendClaim(server.display(), window, configure);
    XEvent destroy = {};
    destroy.xdestroywindow.type = DestroyNotify;
    destroy.xdestroywindow.event = destroy.xdestroywindow.window = window;
    SendClaim(server.display(), window, destroy);
    EXPECT_EQ(saver.WaitExit(SETTLE_MS), -1) << "a claimed destruction ended the saver";
    Picture screen = ReadWindow(server.display(), server.root());
    for (int row : {240, 479}) {
        EXPECT_EQ(MostCommonInRow(screen, row), GradientRow(row, 480)) << "row " << row;
    }
    PressKey(server.display(), XK_a);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
}

// Whether another client can have the keyboard and the pointer; what it gets it gives back.
bool InputIsTaken(Display* display) {
    int keyboard = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    int pointer = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
                               GrabModeAsync, None, None, CurrentTime);
    if (keyboard == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    if (pointer == GrabSuccess) XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return keyboard == AlreadyGrabbed && pointer == AlreadyGrabbed;
}

// Another client holds the input for longer than a moment when the saver starts (a menu, or a
// second saver that started at the same moment): the saver takes it once the other lets go.
TEST_F(OnXvfb, TheSaverTakesTheInputOnceAnotherClientLetsGo) {
    Display* d = server.display();
    ASSERT_EQ(XGrabKeyboard(d, server.root(), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    ASSERT_EQ(XGrabPointer(d, server.root(), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              GrabSuccess);
    PlivoxProcess saver(server.name(), {"/s"});
    ASSERT_NE(WaitForWindow(d, FULLSCREEN_TITLE), 0u) << saver.Stderr();
    ASSERT_TRUE(WaitForFrame(d, server.root()));
    usleep(1500 * 1000);
    ASSERT_TRUE(saver.Running());
    XUngrabKeyboard(d, CurrentTime);
    XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(WaitUntil([&] { return InputIsTaken(d); }, 2 * CLOSE_MS)) << "the saver did not take the input";
    PressKey(d, XK_a);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
}

// Two full-screen starts at the same moment: one saver is left, and it has the input.
TEST_F(OnXvfb, TwoFullScreenStartsAtOnceLeaveOneSaverWithTheInput) {
    Display* d = server.display();
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        PlivoxProcess first(server.name(), {"/s"});
        PlivoxProcess second(server.name(), {"/s"});
        ASSERT_TRUE(WaitUntil(
            [&] {
                return FindWindows(d, SAVER_CLASS, FULLSCREEN_TITLE).size() == 1 &&
                       first.Running() != second.Running();
            },
            START_MS))
            << first.Stderr() << second.Stderr();
        PlivoxProcess& survivor = first.Running() ? first : second;
        ASSERT_TRUE(WaitForFrame(d, server.root()));
        EXPECT_TRUE(WaitUntil([&] { return InputIsTaken(d); }, 2 * CLOSE_MS)) << "the survivor has no input";
        PressKey(d, XK_a);
        EXPECT_EQ(survivor.WaitExit(CLOSE_MS), 0);
        EXPECT_TRUE(WaitUntil([&] { return FindWindows(d, SAVER_CLASS, nullptr).empty(); }, CLOSE_MS));
    }
}

// A saver killed while the server has not yet attached its new segment leaves nothing behind.
// The test's connection grabs the server right after resizing the saver's window, so the saver
// makes the segment for the new size and then waits for the server's answer to its attach.
TEST_F(OnXvfb, ASaverKilledBeforeTheServerAttachedItsSegmentLeavesNoSegment) {
    Display* d = server.display();
    PlivoxProcess saver(server.name(), {"/s"});
    Window window = WaitForWindow(d, FULLSCREEN_TITLE);
    ASSERT_NE(window, 0u) << saver.Stderr();
    ASSERT_TRUE(WaitForFrame(d, server.root()));
    ASSERT_FALSE(SegmentsOf(saver.pid()).empty()) << "the saver draws without shared memory";
    XResizeWindow(d, window, 600, 400);
    XGrabServer(d);
    XSync(d, False);
    bool waiting = WaitUntil(
        [&] {
            for (const Segment& segment : SegmentsOf(saver.pid())) {
                if (segment.size == 600 * 400 * 4 && segment.attachments == 1) return true;
            }
            return false;
        },
        START_MS);
    // Killed once the segment is marked for removal, or after a while when it never is.
    WaitUntil(
        [&] {
            for (const Segment& segment : SegmentsOf(saver.pid())) {
                if (segment.size == 600 * 400 * 4 && (segment.mode & SHM_DEST)) return true;
            }
            return false;
        },
        300);
    saver.Signal(SIGKILL);
    saver.WaitExit(CLOSE_MS);
    XUngrabServer(d);
    XSync(d, False);
    EXPECT_TRUE(waiting) << "the saver made no segment for the new size";
    EXPECT_TRUE(WaitUntil([&] { return SegmentsOf(saver.pid()).empty(); }, CLOSE_MS))
        << SegmentsOf(saver.pid()).size() << " segments left behind";
    for (const Segment& segment : SegmentsOf(saver.pid())) shmctl(segment.id, IPC_RMID, nullptr);
}

TEST(LinuxConventions, HelpVersionAndAMissingDisplay) {
    struct Case {
        std::vector<std::string> arguments;
        const char* display;
        int exitCode;
        const char* stdoutHas;
        const char* stderrHas;
    };
    const Case cases[] = {
        {{"--help"}, "", 0, "/p WINDOW", ""},
        {{"--version"}, "", 0, "Plivox 1.0", ""},
        {{"/s"}, "", 1, "", "plivox: cannot open display\n"},
        {{"/s"}, ":9999", 1, "", "plivox: cannot open display\n"},
    };
    for (const Case& c : cases) {
        PlivoxProcess process(c.display, c.arguments);
        EXPECT_EQ(process.WaitExit(START_MS), c.exitCode) << c.arguments[0] << " " << c.display;
        EXPECT_NE(process.Stdout().find(c.stdoutHas), std::string::npos) << process.Stdout();
        EXPECT_NE(process.Stderr().find(c.stderrHas), std::string::npos) << process.Stderr();
    }
}
// Only the desktop backends can be chosen: any other name, the test bench's included, ends the
// run at once with one line that names the choices, whatever display there is.
TEST(LinuxConventions, ABackendOtherThanX11OrWaylandIsRefused) {
    XvfbSession server{320, 240};
    ASSERT_TRUE(server.ok());
    for (const char* value : {"headless", "X11", "wayland2", "none"}) {
        for (const std::string& display : {std::string(), server.name()}) {
            PlivoxProcess process(display, {"/s"}, {std::string("PLIVOX_BACKEND=") + value});
            EXPECT_EQ(process.WaitExit(START_MS), 1) << value << " on " << display;
            EXPECT_EQ(process.Stderr(),
                      std::string("plivox: unknown backend \"") + value + "\" (PLIVOX_BACKEND takes x11 or wayland)\n");
            EXPECT_EQ(process.Stdout(), "");
        }
    }
    EXPECT_TRUE(FindWindows(server.display(), SAVER_CLASS, nullptr).empty());
}
}  // namespace
