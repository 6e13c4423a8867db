// The real plivox on real Wayland compositors (sway, phoc, cage, KWin and mutter headless,
// Weston and GNOME Shell nested on an Xvfb, each test's own and run as nobody): what the user
// sees on one output and on two, which input ends the full-screen saver and which does not, the
// compositor's close, the single full-screen instance per compositor, savers started together, a
// FIFO planted in the window list, signals, the compositor going away, the preview that needs X,
// --window with its title bar, and the dialog. The driver itself, in the test's process, is tested
// in e2e_wayland_driver_test.cpp.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/kwin_session.h"
#include "tests/e2e/wayland_session.h"
#include "tests/e2e/weston_session.h"
#include "tests/support/gradient_model.h"
#include "tests/support/no_fonts.h"
#include "tests/support/private_bus.h"

namespace {
constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr int START_MS = 5000;
constexpr int CLOSE_MS = 1000;
constexpr int SETTLE_MS = 500;
const char PRIMARY[] = "HEADLESS-1";

// The main colour of each ball picture: blue, green, magenta, orange; each ball is 38 × 39.
const uint32_t BALL_COLOURS[] = {0x9EE2FF, 0x00FF00, 0xFF00FF, 0xFD6A2E};
constexpr int BALL_AREA = 38 * 39;

bool AllBallsVisible(const Screenshot& shot) {
    for (uint32_t colour : BALL_COLOURS) {
        if (CountColour(shot, colour) < 20) return false;
    }
    return true;
}

// The pixels of the output that are not their row's gradient colour, for a window of the
// screen's height.
int PixelsOffGradient(const Screenshot& shot, int screenHeight) {
    int off = 0;
    for (int y = 0; y < shot.height; y++) {
        uint32_t expected = GradientRowColour(y, screenHeight);
        for (int x = 0; x < shot.width; x++) off += shot.At(x, y) != expected;
    }
    return off;
}

// The height of the gradient that the column shows from the row top down: the height whose rows
// it matches best, 0 when it matches none of those at least as tall as minimum in nine rows of ten.
int GradientHeightFrom(const Screenshot& shot, int column, int top, int minimum) {
    int best = 0, bestMatches = 0;
    for (int height = minimum; top + height <= shot.height; height++) {
        int matches = 0;
        for (int y = 0; y < height; y++) matches += shot.At(column, top + y) == GradientRowColour(y, height);
        if (matches * 10 >= height * 9 && matches > bestMatches) best = height, bestMatches = matches;
    }
    return best;
}

// The saver's --window as a screenshot shows it at a column: the row of its gradient's first row
// and the gradient's height from there; false until the four balls show.
struct ShownWindow {
    int top = -1, height = 0;
};
bool WindowShown(const Screenshot& shot, int column, ShownWindow* window) {
    if (!AllBallsVisible(shot)) return false;
    window->top = -1;
    for (int y = 0; y < shot.height && window->top < 0; y++) {
        if (shot.At(column, y) == GradientRowColour(0, 1)) window->top = y;
    }
    if (window->top < 0) return false;
    window->height = GradientHeightFrom(shot, column, window->top, shot.height / 2);
    return window->height > 0;
}

// A title bar above the row top over the columns from left to right (the whole width by
// default): rows of one colour each that is not the window's, with the title's and the buttons'
// pixels in others.
bool TitleBarAbove(const Screenshot& shot, int top, int left = 0, int right = -1) {
    constexpr int BAR = 16;
    if (right < 0) right = shot.width;
    if (top < BAR || left >= right) return false;
    uint32_t window = shot.At((left + right) / 2, top);
    int marks = 0;
    for (int y = top - BAR; y < top; y++) {
        std::map<uint32_t, int> counts;
        for (int x = left; x < right; x++) counts[shot.At(x, y)]++;
        auto bar = std::max_element(counts.begin(), counts.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; });
        if (bar->first == window) return false;
        marks += (right - left) - bar->second;
    }
    return marks >= 20;
}

// Waits until the output shows the saver's first rows (its first frame is up).
bool WaitForGradient(WaylandSession& sway, const std::string& output, int screenHeight) {
    return WaitFor(
        [&] {
            Screenshot shot = sway.Shoot(output);
            return shot.height > 1 && MostCommonInRow(shot, 0) == GradientRowColour(0, screenHeight) &&
                   MostCommonInRow(shot, shot.height - 1) == GradientRowColour(shot.height - 1, screenHeight);
        },
        START_MS);
}

struct OnSway : ::testing::Test {
    SwaySession sway{WIDTH, HEIGHT};
    void SetUp() override { ASSERT_TRUE(sway.ok()) << sway.Problem(); }
};

TEST_F(OnSway, FullScreenShowsEveryGradientRowAndTheFourBalls) {
    // The pointer where no ball comes in the first seconds: no cursor may show there.
    ASSERT_TRUE(sway.Command("seat seat0 cursor set 1200 660"));
    SessionProcess saver(sway, "plivox", {"/s"});
    ASSERT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT)) << saver.Stderr();
    Screenshot shot;
    ASSERT_TRUE(WaitFor(
        [&] {
            shot = sway.Shoot(PRIMARY);
            return AllBallsVisible(shot);
        },
        START_MS))
        << "not every ball colour is on the screen";
    ASSERT_EQ(shot.width, WIDTH);
    ASSERT_EQ(shot.height, HEIGHT);
    for (int row = 0; row < HEIGHT; row++) {
        ASSERT_EQ(MostCommonInRow(shot, row), GradientRowColour(row, HEIGHT)) << "row " << row;
    }
    // Only the balls cover the gradient; the cursor is hidden.
    EXPECT_LE(PixelsOffGradient(shot, HEIGHT), 4 * BALL_AREA);
    for (int y = 640; y < 700; y++) {
        for (int x = 1180; x < 1240; x++) ASSERT_EQ(shot.At(x, y), GradientRowColour(y, HEIGHT)) << x << "," << y;
    }
    EXPECT_TRUE(saver.Running());
}

// Two outputs of different sizes side by side: the saver's screen is their union, and each
// output shows its part of it, in every run.
TEST_F(OnSway, TwoOutputsAreBothCoveredInEveryRun) {
    constexpr int SECOND_WIDTH = 800, SECOND_HEIGHT = 600;
    std::string second = sway.AddOutput(SECOND_WIDTH, SECOND_HEIGHT, WIDTH, 0);
    ASSERT_FALSE(second.empty());
    for (int run = 0; run < 10; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        SessionProcess saver(sway, "plivox", {"/s"});
        ASSERT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT)) << saver.Stderr();
        ASSERT_TRUE(WaitForGradient(sway, second, HEIGHT)) << saver.Stderr();
        Screenshot left = sway.Shoot(PRIMARY), right = sway.Shoot(second);
        ASSERT_EQ(right.width, SECOND_WIDTH);
        ASSERT_EQ(right.height, SECOND_HEIGHT);
        EXPECT_LE(PixelsOffGradient(left, HEIGHT), 4 * BALL_AREA);
        EXPECT_LE(PixelsOffGradient(right, HEIGHT), 4 * BALL_AREA);
        saver.Signal(SIGTERM);
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
    }
}

// --window: an ordinary toplevel titled "Plivox" that sway tiles over the output; the saver fills
// it and follows its size, takes no mouse input, and a key in it or the compositor's close ends
// the run with 0.
TEST_F(OnSway, WindowOfItsOwnShowsTheSaverAndEndsAtAKeyOrAClose) {
    struct Ending {
        const char* name;
        std::function<bool(SwaySession&)> act;
    };
    const Ending endings[] = {
        {"a key", [](SwaySession& s) { return s.Key(KEY_A); }},
        {"the compositor's close", [](SwaySession& s) { return s.Command("[title=\"^Plivox$\"] kill"); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        SessionProcess saver(sway, "plivox", {"--window"});
        ASSERT_TRUE(WaitFor([&] { return sway.Command("[title=\"^Plivox$\" app_id=\"^plivox$\"] focus"); }, START_MS))
            << saver.Stderr();
        Screenshot shot;
        ASSERT_TRUE(WaitFor(
            [&] {
                shot = sway.Shoot(PRIMARY);
                return AllBallsVisible(shot);
            },
            START_MS))
            << "the window shows no balls";
        // The gradient's first row, as the window is tall, somewhere at its top.
        int top = -1;
        for (int y = 0; y < shot.height && top < 0; y++) {
            if (shot.At(WIDTH / 2, y) == GradientRowColour(0, 1)) top = y;
        }
        ASSERT_GE(top, 0) << "no first gradient row";
        // It fills the size of the tile from the first configure on: its right edge and its last
        // rows show the gradient of the window's whole height.
        int height = GradientHeightFrom(shot, WIDTH - 20, top, HEIGHT / 2);
        EXPECT_GT(height, 600) << "the window does not fill its tile";
        EXPECT_EQ(GradientHeightFrom(shot, WIDTH / 2, top, HEIGHT / 2), height);
        // sway draws the title bar (libdecor asks it to).
        EXPECT_TRUE(TitleBarAbove(shot, top)) << "no title bar";
        // Made smaller, it draws the gradient of its new height.
        ASSERT_TRUE(sway.Command("[title=\"^Plivox$\"] floating enable, resize set 400 300, move position 0 0"));
        EXPECT_TRUE(WaitFor(
            [&] {
                Screenshot small = sway.Shoot(PRIMARY);
                int middleRow = small.width == WIDTH ? CountColour(small, GradientRowColour(150, 300)) : 0;
                // A few rows of 400 pixels (neighbouring rows may share a colour), and the desktop
                // around the window again.
                return middleRow >= 300 && middleRow <= 1200 && small.At(WIDTH - 10, 10) == small.At(WIDTH - 10, HEIGHT - 10);
            },
            START_MS));
        // The pointer moving over it is no input of the saver's.
        ASSERT_TRUE(sway.Command("seat seat0 cursor set 100 100"));
        ASSERT_TRUE(sway.MovePointer(40, 40));
        usleep(SETTLE_MS * 1000);
        EXPECT_TRUE(saver.Running());
        ASSERT_TRUE(ending.act(sway));
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    }
}

// The decorations are libdecor's alone: one decoration object per toplevel, which two would make a
// protocol error, and no other decoration protocol bound.
TEST_F(OnSway, AWindowOfItsOwnAndTheDialogHaveOneDecorationObjectEach) {
    for (const char* mode : {"--window", "/c"}) {
        SCOPED_TRACE(mode);
        SessionProcess shown(sway, "plivox", {mode}, {"WAYLAND_DEBUG=1"});
        ASSERT_TRUE(WaitFor([&] { return sway.Command("[app_id=\"^plivox$\"] focus"); }, START_MS)) << shown.Stderr();
        shown.Signal(SIGTERM);
        EXPECT_EQ(shown.WaitExit(CLOSE_MS), 0);
        std::istringstream trace(shown.Stderr());
        int binds = 0, objects = 0;
        for (std::string line; std::getline(trace, line);) {
            binds += line.find(".bind(") != std::string::npos && line.find("decoration") != std::string::npos;
            objects += line.find("get_toplevel_decoration(") != std::string::npos;
        }
        EXPECT_EQ(binds, 1) << "decoration protocols bound";
        EXPECT_EQ(objects, 1) << "decoration objects";
    }
}

// logind's sleep signal on the system bus ends the full-screen saver on Wayland as on X.
TEST_F(OnSway, LogindsSleepEndsTheSaver) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    BusClient logind(bus.address());
    ASSERT_TRUE(logind.RequestName("org.freedesktop.login1"));
    SessionProcess saver(sway, "plivox", {"/s"}, {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address()});
    ASSERT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT)) << saver.Stderr();
    ASSERT_TRUE(logind.Emit(nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                            "b", 1));
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}

// No cursor between the pointer at (x, y) and 60 pixels to its lower right: the gradient alone.
bool NoCursorAt(const Screenshot& shot, int x, int y, int screenHeight) {
    for (int row = y; row < y + 60 && row < shot.height; row++) {
        for (int column = x; column < x + 60 && column < shot.width; column++) {
            if (shot.At(column, row) != GradientRowColour(row, screenHeight)) return false;
        }
    }
    return true;
}

// An output that appears while the saver runs is covered at once, and the screen grows to the
// union; the cursor stays hidden, though sway shows its own arrow again when it configures the
// new output. (sway 1.7 cannot disable or unplug a headless output, so one
// that goes is not tried.)
TEST_F(OnSway, CoversAnOutputThatAppearsWhileItRuns) {
    // The pointer where no ball comes in the first seconds.
    ASSERT_TRUE(sway.Command("seat seat0 cursor set 1200 620"));
    SessionProcess saver(sway, "plivox", {"/s"});
    ASSERT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT)) << saver.Stderr();
    // Taller than the first: the screen grows to 1080 rows, and both outputs show that gradient.
    std::string second = sway.AddOutput();
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(WaitForGradient(sway, second, 1080)) << saver.Stderr();
    EXPECT_TRUE(WaitFor([&] { return PixelsOffGradient(sway.Shoot(PRIMARY), 1080) <= 4 * BALL_AREA; }, START_MS));
    EXPECT_TRUE(WaitFor([&] { return PixelsOffGradient(sway.Shoot(second), 1080) <= 4 * BALL_AREA; }, START_MS));
    usleep(SETTLE_MS * 1000);
    EXPECT_TRUE(NoCursorAt(sway.Shoot(PRIMARY), 1200, 620, 1080)) << "the cursor shows again";
    EXPECT_TRUE(saver.Running());
    ASSERT_TRUE(sway.Key(KEY_A));
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}

struct InputCase {
    const char* name;
    const char* shell;
    std::function<bool(SwaySession&, SessionProcess&)> act;
    bool ends;
};

void PrintTo(const InputCase& inputCase, std::ostream* out) { *out << inputCase.name << " (" << inputCase.shell << ")"; }

bool Key(SwaySession& s, SessionProcess&) { return s.Key(KEY_A); }
bool Escape(SwaySession& s, SessionProcess&) { return s.Key(KEY_ESC); }
bool LeftButton(SwaySession& s, SessionProcess&) { return s.Click(BTN_LEFT); }
bool RightButton(SwaySession& s, SessionProcess&) { return s.Click(BTN_RIGHT); }
bool MoveFour(SwaySession& s, SessionProcess&) { return s.MovePointer(2, 2); }
bool MoveFive(SwaySession& s, SessionProcess&) { return s.MovePointer(3, -2); }
// A keyboard joining the seat: sway answers it with a leave and an enter to a focused toplevel,
// which is no loss of focus.
bool AddKeyboard(SwaySession& s, SessionProcess&) { return s.AddKeyboard(); }
// sway 1.7 gives the keyboard to the oldest exclusive overlay surface, so only a full-screen
// toplevel can lose it to another program.
bool TakeFocus(SwaySession& s, SessionProcess&) { return s.TakeFocus(); }
// sway's kill closes a full-screen toplevel (the layer shell has no close of its own there).
bool CompositorClose(SwaySession& s, SessionProcess&) { return s.Command("[app_id=\"^plivox$\"] kill"); }
bool Terminate(SwaySession&, SessionProcess& p) { return p.Signal(SIGTERM), true; }
bool Interrupt(SwaySession&, SessionProcess& p) { return p.Signal(SIGINT), true; }

// Each input case runs with the full screen on layer surfaces (as on sway) and as full-screen
// xdg_toplevels (as on compositors without the layer shell, which PLIVOX_WAYLAND_SHELL=xdg
// imitates).
const InputCase INPUT_CASES[] = {
    {"a key", "layer", Key, true},
    {"Escape", "layer", Escape, true},
    {"the left button", "layer", LeftButton, true},
    {"the right button", "layer", RightButton, true},
    {"a move of 4 pixels", "layer", MoveFour, false},
    {"a move of 5 pixels", "layer", MoveFive, true},
    {"a keyboard being added", "layer", AddKeyboard, false},
    {"SIGTERM", "layer", Terminate, true},
    {"SIGINT", "layer", Interrupt, true},
    {"a key", "xdg", Key, true},
    {"the left button", "xdg", LeftButton, true},
    {"a move of 4 pixels", "xdg", MoveFour, false},
    {"a move of 5 pixels", "xdg", MoveFive, true},
    {"a keyboard being added", "xdg", AddKeyboard, false},
    {"another program taking the keyboard", "xdg", TakeFocus, true},
    {"the compositor's close", "xdg", CompositorClose, true},
};

struct InputOnSway : ::testing::TestWithParam<InputCase> {};

TEST_P(InputOnSway, EndsTheSaverOrNot) {
    const InputCase& inputCase = GetParam();
    SwaySession sway(WIDTH, HEIGHT);
    ASSERT_TRUE(sway.ok()) << sway.Problem();
    SessionProcess saver(sway, "plivox", {"/s"}, {std::string("PLIVOX_WAYLAND_SHELL=") + inputCase.shell});
    ASSERT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT)) << saver.Stderr();
    ASSERT_TRUE(inputCase.act(sway, saver));
    if (inputCase.ends) {
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    } else {
        usleep(SETTLE_MS * 1000);
        EXPECT_TRUE(saver.Running());
        // It still draws, and a key still ends it.
        EXPECT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT));
        ASSERT_TRUE(sway.Key(KEY_SPACE));
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputOnSway, ::testing::ValuesIn(INPUT_CASES));

TEST_F(OnSway, ASecondFullScreenSaverLeavesTheFirstRunning) {
    SessionProcess first(sway, "plivox", {"/s"});
    ASSERT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT)) << first.Stderr();
    SessionProcess second(sway, "plivox", {"/s"});
    EXPECT_EQ(second.WaitExit(START_MS), 0) << second.Stderr();
    EXPECT_TRUE(first.Running());
    // The first keeps the keyboard and the screen.
    EXPECT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT));
    ASSERT_TRUE(sway.Key(KEY_A));
    EXPECT_EQ(first.WaitExit(CLOSE_MS), 0) << first.Stderr();
    // Once it has gone, a new one runs.
    SessionProcess third(sway, "plivox", {"/s"});
    EXPECT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT)) << third.Stderr();
    EXPECT_TRUE(third.Running());
}

// Savers started together: each one's search for a running saver and the listing of its own
// window are one step, so exactly one stays and the others end by themselves.
TEST_F(OnSway, FullScreenStartsTogetherLeaveExactlyOneSaver) {
    constexpr int STARTS = 5;
    std::vector<std::unique_ptr<SessionProcess>> savers;
    for (int i = 0; i < STARTS; i++) {
        savers.push_back(std::make_unique<SessionProcess>(sway, "plivox", std::vector<std::string>{"/s"}));
    }
    auto running = [&] {
        int count = 0;
        for (auto& saver : savers) count += saver->Running();
        return count;
    };
    EXPECT_TRUE(WaitFor([&] { return running() <= 1; }, 2 * START_MS)) << running() << " savers run";
    usleep(SETTLE_MS * 1000);
    ASSERT_EQ(running(), 1);
    for (auto& saver : savers) {
        if (!saver->Running()) {
            EXPECT_EQ(saver->WaitExit(0), 0) << saver->Stderr();
        }
    }
    EXPECT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT));
    ASSERT_TRUE(sway.Key(KEY_A));
    for (auto& saver : savers) EXPECT_EQ(saver->WaitExit(CLOSE_MS), 0) << saver->Stderr();
}

// What only the same user can plant in its private window list folder: the lock of a process
// that lives (held here by the test) and a FIFO under that process's list's name. A start reads
// past it instead of waiting for a writer.
TEST_F(OnSway, AFifoInTheWindowListHoldsUpNoStart) {
    std::string folder = sway.runtimeDir() + "/plivox-windows";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), NOBODY, NOBODY), 0);
    std::string stem = folder + "/" + std::to_string(getpid());
    int lock = open((stem + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(fchown(lock, NOBODY, NOBODY), 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    ASSERT_EQ(mkfifo((stem + ".list").c_str(), 0600), 0);
    ASSERT_EQ(chown((stem + ".list").c_str(), NOBODY, NOBODY), 0);
    SessionProcess saver(sway, "plivox", {"/s"});
    EXPECT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT)) << saver.Stderr();
    ASSERT_TRUE(sway.Key(KEY_A));
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    close(lock);
}

// The single full-screen saver is one per compositor: a user's second compositor (the same
// runtime folder, another socket) gets a saver of its own; the first compositor's socket named by
// its path is the same compositor.
TEST_F(OnSway, ASaverOnAnotherCompositorOfTheSameUserRuns) {
    SwaySession other(WIDTH, HEIGHT);
    ASSERT_TRUE(other.ok()) << other.Problem();
    SessionProcess first(sway, "plivox", {"/s"});
    ASSERT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT)) << first.Stderr();
    const std::string sharedRuntime = "XDG_RUNTIME_DIR=" + sway.runtimeDir();
    SessionProcess sameByPath(sway, "plivox", {"/s"}, {sharedRuntime, "WAYLAND_DISPLAY=" + sway.SocketPath()});
    EXPECT_EQ(sameByPath.WaitExit(START_MS), 0) << sameByPath.Stderr();
    SessionProcess second(other, "plivox", {"/s"}, {sharedRuntime, "WAYLAND_DISPLAY=" + other.SocketPath()});
    EXPECT_TRUE(WaitForGradient(other, PRIMARY, HEIGHT)) << second.Stderr();
    EXPECT_TRUE(second.Running());
    EXPECT_TRUE(first.Running());
}

TEST_F(OnSway, TheCompositorGoingAwayEndsTheSaver) {
    SessionProcess saver(sway, "plivox", {"/s"});
    ASSERT_TRUE(WaitForGradient(sway, PRIMARY, HEIGHT)) << saver.Stderr();
    sway.Kill();
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}

TEST_F(OnSway, APreviewWithoutXSaysItNeedsX11) {
    SessionProcess preview(sway, "plivox", {"/p", "1234"});
    EXPECT_EQ(preview.WaitExit(START_MS), 0);
    std::string message = preview.Stderr();
    EXPECT_NE(message.find("need X11"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}
// The configuration dialog: an ordinary toplevel that sway floats, found on the screen by its
// face colour; its buttons by their white bevel in the lower part of the face.
constexpr uint32_t FACE = 0xD4D0C8;
constexpr uint32_t HIGHLIGHT = 0xFFFFFF;


struct Dialog {
    Box face, ok, cancel;
};

// Waits until the dialog and both buttons, with their text, are drawn.
bool WaitForDialog(WaylandSession& sway, Dialog* dialog, Screenshot* shot) {
    return WaitFor(
        [&] {
            *shot = sway.Shoot(PRIMARY);
            if (shot->width != WIDTH) return false;
            dialog->face = BoundsOf(*shot, FACE, {0, 0, WIDTH, HEIGHT});
            if (dialog->face.empty() || dialog->face.right - dialog->face.left < 100) return false;
            const Box& face = dialog->face;
            int lower = face.top + (face.bottom - face.top) * 3 / 4, middle = face.middleX();
            dialog->ok = BoundsOf(*shot, HIGHLIGHT, {face.left, lower, middle, face.bottom});
            dialog->cancel = BoundsOf(*shot, HIGHLIGHT, {middle, lower, face.right, face.bottom});
            return !dialog->ok.empty() && !dialog->cancel.empty() && DarkPixels(*shot, dialog->ok) > 10 &&
                   DarkPixels(*shot, dialog->cancel) > DarkPixels(*shot, dialog->ok);
        },
        START_MS);
}

bool ClickAt(SwaySession& sway, int x, int y) {
    return sway.Command("seat seat0 cursor set " + std::to_string(x) + " " + std::to_string(y)) && sway.Click(BTN_LEFT);
}

TEST_F(OnSway, TheDialogOpensAndKeysAndClicksEndIt) {
    struct Way {
        const char* name;
        std::function<bool(SwaySession&, const Dialog&)> act;
    };
    const Way ways[] = {
        {"Tab then Enter",
         [](SwaySession& s, const Dialog&) {
             Screenshot before = s.Shoot(PRIMARY);
             if (!s.Key(KEY_TAB)) return false;
             // The focus moves from one button to the other, which shows.
             bool moved = WaitFor([&] { return s.Shoot(PRIMARY).pixels != before.pixels; }, START_MS);
             EXPECT_TRUE(moved) << "Tab changed nothing on the screen";
             return s.Key(KEY_ENTER);
         }},
        {"Esc", [](SwaySession& s, const Dialog&) { return s.Key(KEY_ESC); }},
        {"a click on OK", [](SwaySession& s, const Dialog& d) { return ClickAt(s, d.ok.middleX(), d.ok.middleY()); }},
        {"a click on Cancel",
         [](SwaySession& s, const Dialog& d) { return ClickAt(s, d.cancel.middleX(), d.cancel.middleY()); }},
        {"the compositor's close", [](SwaySession& s, const Dialog&) { return s.Command("kill"); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The pointer (an arrow over the dialog) away from the buttons.
        ASSERT_TRUE(sway.Command("seat seat0 cursor set 10 10"));
        SessionProcess dialog(sway, "plivox", {"/c"});
        Dialog shown;
        Screenshot shot;
        ASSERT_TRUE(WaitForDialog(sway, &shown, &shot)) << dialog.Stderr();
        EXPECT_LT(shown.ok.right, shown.cancel.left);
        EXPECT_TRUE(TitleBarAbove(shot, shown.face.top, shown.face.left, shown.face.right)) << "no title bar";
        ASSERT_TRUE(way.act(sway, shown));
        EXPECT_EQ(dialog.WaitExit(CLOSE_MS), 0) << dialog.Stderr();
        EXPECT_TRUE(WaitFor([&] { return BoundsOf(sway.Shoot(PRIMARY), FACE, {0, 0, WIDTH, HEIGHT}).empty(); }, CLOSE_MS));
    }
}
// Without any font (a fontconfig that knows no font directory) the dialog says so in one line
// on standard error and shows what it can: the face and both buttons' bevels, without text; Esc
// still ends it with 0.
TEST_F(OnSway, WithoutFontsTheDialogShowsWithoutTextAndSaysSo) {
    NoFontsConfig noFonts;
    ASSERT_TRUE(noFonts.ok());
    SessionProcess dialog(sway, "plivox", {"/c"}, {noFonts.Environment()});
    Box face, ok, cancel;
    bool drawn = WaitFor(
        [&] {
            Screenshot shot = sway.Shoot(PRIMARY);
            if (shot.width != WIDTH) return false;
            face = BoundsOf(shot, FACE, {0, 0, WIDTH, HEIGHT});
            if (face.empty() || face.right - face.left < 100) return false;
            int lower = face.top + (face.bottom - face.top) * 3 / 4, middle = face.middleX();
            ok = BoundsOf(shot, HIGHLIGHT, {face.left, lower, middle, face.bottom});
            cancel = BoundsOf(shot, HIGHLIGHT, {middle, lower, face.right, face.bottom});
            return !ok.empty() && !cancel.empty() && DarkPixels(shot, ok) == 0 && DarkPixels(shot, cancel) == 0;
        },
        START_MS);
    EXPECT_TRUE(drawn) << dialog.Stderr();
    EXPECT_TRUE(sway.Key(KEY_ESC));
    EXPECT_EQ(dialog.WaitExit(CLOSE_MS), 0);
    std::string message = dialog.Stderr();
    EXPECT_NE(message.find("plivox: fontconfig finds no font"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

// The same saver on the other desktops, phoc (Phosh) and cage headless, Weston and GNOME Shell
// nested on X, each with one output of 1280 × 720: the full screen (on the layer shell on phoc,
// a full-screen toplevel elsewhere), its input, the compositor going away, --window with
// libdecor's title bar where the compositor asks for one, and the dialog's keys. cage offers no virtual input devices, so the
// input checks are left out there and SIGTERM ends the runs. cage also scans a full-screen
// window's buffer out on its headless output directly, which its screen copy then reads as black:
// its full-screen picture is checked over two outputs (OnCage), where no scan-out happens. GNOME
// Shell, nested, shows its notice that screen locking needs GDM over the full screen, and mutter
// gives a new surface the pointer only about a second after it maps: the full screen's picture
// and input are not checked there, nor the window that the notice covers; its dialog is.
struct Desktop {
    const char* name;
    std::function<std::unique_ptr<WaylandSession>()> start;
    bool input;
    bool fullScreenShot;
    bool saverInput;  // the full-screen saver's input checks hold here
    bool titleBars;  // the ordinary windows have one (libdecor's, which this compositor asks for)
    bool maximises;  // it maximises --window; else the window keeps its size of 800 × 600
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

const Desktop DESKTOPS[] = {
    {"phoc", [] { return std::make_unique<PhocSession>(WIDTH, HEIGHT); }, true, true, true, true, true},
    {"cage", [] { return std::make_unique<CageSession>(1); }, false, false, false, false, true},
    {"weston", [] { return std::make_unique<WestonSession>(WIDTH, HEIGHT); }, true, true, true, true, false},
    {"gnome_shell", [] { return std::make_unique<GnomeShellSession>(WIDTH, HEIGHT); }, true, false, false, true, false},
};

struct OnDesktop : ::testing::TestWithParam<Desktop> {
    std::unique_ptr<WaylandSession> desktop;
    // Started by each test once it knows that it runs on this desktop: a compositor started for a
    // test that then skips would only load the machine.
    void StartDesktop() {
        desktop = GetParam().start();
        ASSERT_TRUE(desktop->ok()) << desktop->Problem();
    }
    // The full-screen saver is up: its picture shows, or where no screenshot can show it, it
    // still runs after a while.
    bool WaitForFullScreen(SessionProcess& saver) {
        if (GetParam().fullScreenShot) return WaitForGradient(*desktop, PRIMARY, HEIGHT);
        usleep(SETTLE_MS * 1000);
        return saver.Running();
    }
};

TEST_P(OnDesktop, FullScreenShowsEveryGradientRowAndTheFourBalls) {
    if (!GetParam().fullScreenShot) GTEST_SKIP() << "no screenshot of one full-screen window on " << GetParam().name;
    ASSERT_NO_FATAL_FAILURE(StartDesktop());
    SessionProcess saver(*desktop, "plivox", {"/s"});
    ASSERT_TRUE(WaitForGradient(*desktop, PRIMARY, HEIGHT)) << saver.Stderr();
    Screenshot shot;
    ASSERT_TRUE(WaitFor(
        [&] {
            shot = desktop->Shoot(PRIMARY);
            return AllBallsVisible(shot);
        },
        START_MS))
        << "not every ball colour is on the screen";
    ASSERT_EQ(shot.width, WIDTH);
    ASSERT_EQ(shot.height, HEIGHT);
    for (int row = 0; row < HEIGHT; row++) {
        ASSERT_EQ(MostCommonInRow(shot, row), GradientRowColour(row, HEIGHT)) << "row " << row;
    }
    EXPECT_LE(PixelsOffGradient(shot, HEIGHT), 4 * BALL_AREA);
}

TEST_P(OnDesktop, AKeyAndAFivePixelMoveEndTheSaverAndAFourPixelMoveDoesNot) {
    if (!GetParam().input || !GetParam().saverInput) GTEST_SKIP() << "not checked on " << GetParam().name;
    ASSERT_NO_FATAL_FAILURE(StartDesktop());
    struct Case {
        const char* name;
        std::function<bool(WaylandSession&)> act;
        bool ends;
    };
    const Case cases[] = {
        {"a key", [](WaylandSession& s) { return s.Key(KEY_A); }, true},
        {"a move of 4 pixels", [](WaylandSession& s) { return s.MovePointer(2, 2); }, false},
        {"a move of 5 pixels", [](WaylandSession& s) { return s.MovePointer(3, -2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionProcess saver(*desktop, "plivox", {"/s"});
        ASSERT_TRUE(WaitForFullScreen(saver)) << saver.Stderr();
        ASSERT_TRUE(c.act(*desktop));
        if (c.ends) {
            EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
        } else {
            usleep(SETTLE_MS * 1000);
            EXPECT_TRUE(saver.Running());
            ASSERT_TRUE(desktop->Key(KEY_SPACE));
            EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
        }
    }
}

TEST_P(OnDesktop, TheCompositorGoingAwayEndsTheSaver) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop());
    SessionProcess saver(*desktop, "plivox", {"/s"});
    ASSERT_TRUE(WaitForFullScreen(saver)) << saver.Stderr();
    desktop->Kill();
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}

// Maximised from its first configure (phoc), or at its own size (Weston): below the title bar
// that libdecor draws (both ask the client to decorate), the window shows the gradient of its
// whole height. (On cage, where one output cannot be shot, see OnCage.)
TEST_P(OnDesktop, WindowOfItsOwnFillsItsSizeBelowItsTitleBar) {
    if (!GetParam().fullScreenShot) GTEST_SKIP() << "no screenshot of one maximised window on " << GetParam().name;
    ASSERT_NO_FATAL_FAILURE(StartDesktop());
    SessionProcess saver(*desktop, "plivox", {"--window"});
    Screenshot shot;
    ShownWindow shown;
    Box firstRow;
    const int expectedHeight = GetParam().maximises ? HEIGHT : 600;
    EXPECT_TRUE(WaitFor(
        [&] {
            shot = desktop->Shoot(PRIMARY);
            if (shot.width != WIDTH) return false;
            firstRow = BoundsOf(shot, GradientRowColour(0, 1), {0, 0, WIDTH, HEIGHT});
            return !firstRow.empty() && WindowShown(shot, firstRow.right - 10, &shown) &&
                   (GetParam().maximises ? shown.top + shown.height == HEIGHT : shown.height == expectedHeight);
        },
        START_MS))
        << "the window does not show the gradient of its whole height below its title bar; " << saver.Stderr();
    EXPECT_EQ(firstRow.right - firstRow.left, GetParam().maximises ? WIDTH : 800);
    EXPECT_TRUE(TitleBarAbove(shot, shown.top, firstRow.left, firstRow.right)) << "no title bar";
    ASSERT_TRUE(desktop->Key(KEY_A));
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}

// The close button at the right end of the title bar ends the run with 0, as the compositor's
// close does.
TEST_P(OnDesktop, TheTitleBarsCloseButtonEndsTheWindowOfItsOwn) {
    if (!GetParam().titleBars || !GetParam().input || !GetParam().maximises) {
        GTEST_SKIP() << "no title bar at a known place on " << GetParam().name;
    }
    ASSERT_NO_FATAL_FAILURE(StartDesktop());
    SessionProcess saver(*desktop, "plivox", {"--window"});
    Screenshot shot;
    ShownWindow shown;
    ASSERT_TRUE(WaitFor(
        [&] {
            shot = desktop->Shoot(PRIMARY);
            return WindowShown(shot, WIDTH - 20, &shown) && TitleBarAbove(shot, shown.top);
        },
        START_MS))
        << saver.Stderr();
    // The pointer to the top-left corner (where the layout stops it), then onto the button.
    ASSERT_TRUE(desktop->MovePointer(-2 * WIDTH, -2 * HEIGHT));
    ASSERT_TRUE(desktop->MovePointer(WIDTH - shown.top / 2, shown.top / 2));
    usleep(SETTLE_MS * 1000);
    EXPECT_TRUE(saver.Running());
    ASSERT_TRUE(desktop->Click(BTN_LEFT));
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}

TEST_P(OnDesktop, TheDialogEndsAtTabAndEnterOrAtEsc) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop());
    for (int key : {KEY_ENTER, KEY_ESC}) {
        SCOPED_TRACE(key == KEY_ENTER ? "Tab then Enter" : "Esc");
        SessionProcess dialog(*desktop, "plivox", {"/c"});
        Dialog shown;
        Screenshot shot;
        ASSERT_TRUE(WaitForDialog(*desktop, &shown, &shot)) << dialog.Stderr();
        // phoc asks for client-side decorations: libdecor's title bar over the face; cage draws
        // none.
        EXPECT_EQ(TitleBarAbove(shot, shown.face.top, shown.face.left, shown.face.right), GetParam().titleBars);
        if (!GetParam().input) {
            dialog.Signal(SIGTERM);
            EXPECT_EQ(dialog.WaitExit(CLOSE_MS), 0) << dialog.Stderr();
            continue;
        }
        if (key == KEY_ENTER) {
            ASSERT_TRUE(desktop->Key(KEY_TAB));
            EXPECT_TRUE(WaitFor([&] { return desktop->Shoot(PRIMARY).pixels != shot.pixels; }, START_MS))
                << "Tab changed nothing on the screen";
        }
        ASSERT_TRUE(desktop->Key(key));
        EXPECT_EQ(dialog.WaitExit(CLOSE_MS), 0) << dialog.Stderr();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnDesktop, ::testing::ValuesIn(DESKTOPS),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

// mutter tells the full screen where the pointer is only about a second after it maps, or at the
// first move. The saver waits for that before it measures moves, so a move of 4 pixels then keeps
// it running, and a key while it waits still ends it. (The 5-pixel move is not checked there:
// mutter makes the first move the pointer's enter, which no saver counts as a move.)
TEST(OnGnomeShell, AKeyWhileTheSaverStartsEndsItAndAFourPixelMoveDoesNot) {
    GnomeShellSession shell(WIDTH, HEIGHT);
    ASSERT_TRUE(shell.ok()) << shell.Problem();
    for (bool key : {true, false}) {
        SCOPED_TRACE(key ? "a key" : "a move of 4 pixels");
        SessionProcess saver(shell, "plivox", {"/s"});
        usleep(SETTLE_MS * 1000);
        ASSERT_TRUE(saver.Running()) << saver.Stderr();
        ASSERT_TRUE(key ? shell.Key(KEY_A) : shell.MovePointer(2, 2));
        if (key) {
            EXPECT_EQ(saver.WaitExit(CLOSE_MS + 3000), 0) << saver.Stderr();
            continue;
        }
        usleep(SETTLE_MS * 1000);
        EXPECT_TRUE(saver.Running());
        saver.Signal(SIGTERM);
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    }
}

// cage gives each full-screen window the whole layout of its outputs at the layout's origin: one
// surface shows the whole screen there, and each output shows its half.
TEST(OnCage, TwoOutputsAreBothCovered) {
    CageSession cage(2);
    ASSERT_TRUE(cage.ok()) << cage.Problem();
    SessionProcess saver(cage, "plivox", {"/s"});
    ASSERT_TRUE(WaitForGradient(cage, "HEADLESS-1", HEIGHT)) << saver.Stderr();
    ASSERT_TRUE(WaitForGradient(cage, "HEADLESS-2", HEIGHT)) << saver.Stderr();
    // The balls start in the screen's top-left corner, on one of the two.
    Screenshot first, second;
    EXPECT_TRUE(WaitFor(
        [&] {
            first = cage.Shoot("HEADLESS-1");
            second = cage.Shoot("HEADLESS-2");
            return AllBallsVisible(first) || AllBallsVisible(second);
        },
        START_MS));
    EXPECT_LE(PixelsOffGradient(first, HEIGHT), 4 * BALL_AREA);
    EXPECT_LE(PixelsOffGradient(second, HEIGHT), 4 * BALL_AREA);
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}
// --window over cage's two outputs: maximised over the whole layout from its first configure,
// without a title bar (cage draws none and asks for none).
TEST(OnCage, WindowOfItsOwnFillsTheLayoutFromItsFirstConfigure) {
    CageSession cage(2);
    ASSERT_TRUE(cage.ok()) << cage.Problem();
    SessionProcess saver(cage, "plivox", {"--window"});
    Screenshot shot;
    ShownWindow shown;
    EXPECT_TRUE(WaitFor(
        [&] {
            shot = cage.Shoot("");
            return shot.width == 2 * WIDTH && WindowShown(shot, 2 * WIDTH - 20, &shown) && shown.top == 0 &&
                   shown.height == HEIGHT;
        },
        START_MS))
        << "the window does not fill the layout; " << saver.Stderr();
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}

// The lines of a trace that hold every one of the words.
int LinesWith(const std::string& trace, std::initializer_list<const char*> words) {
    std::istringstream lines(trace);
    int found = 0;
    for (std::string line; std::getline(lines, line);) {
        bool all = true;
        for (const char* word : words) all = all && line.find(word) != std::string::npos;
        found += all;
    }
    return found;
}

// A saver run with WAYLAND_DEBUG: it commits frames, and every buffer it makes has the screen's
// size.
void ExpectFramesOfTheScreensSize(SessionProcess& saver) {
    EXPECT_TRUE(WaitFor([&] { return LinesWith(saver.Stderr(), {"-> wl_surface@", ".commit()"}) > 20; }, START_MS))
        << "fewer than 20 frames";
    std::string trace = saver.Stderr();
    const std::string size = ", 0, " + std::to_string(WIDTH) + ", " + std::to_string(HEIGHT) + ", ";
    EXPECT_GE(LinesWith(trace, {"create_buffer(", size.c_str()}), 1) << "no buffer of the screen's size";
    EXPECT_EQ(LinesWith(trace, {"create_buffer("}), LinesWith(trace, {"create_buffer(", size.c_str()}))
        << "a buffer of another size";
}

// KWin: the saver's full screen is a layer surface there too. The saver is up once it has listed
// its window.
bool KWinListed(const KWinSession& kwin, const SessionProcess& saver) {
    std::string list = kwin.runtimeDir() + "/plivox-windows/wayland-kwin/" + std::to_string(saver.pid()) + ".list";
    struct stat status;
    return stat(list.c_str(), &status) == 0 && status.st_size > 0;
}

struct OnKWin : ::testing::Test {
    KWinSession kwin{WIDTH, HEIGHT};
    void SetUp() override { ASSERT_TRUE(kwin.ok()) << kwin.Problem(); }
    bool Listed(const SessionProcess& saver) {
        return WaitFor([&] { return KWinListed(kwin, saver); }, START_MS);
    }
};

// KWin closing the saver's window (here a script's closeWindow, as a window rule or a tool may)
// closes its layer surface while the output is there: the saver ends with 0, leaving no output
// bare. With two outputs the surface closed on the second keeps no keyboard focus that could end
// the saver instead.
TEST(OnKWinWithTwoOutputs, ItsCloseOfOneFullScreenSurfaceEndsTheSaver) {
    KWinSession kwin(WIDTH, HEIGHT, 2);
    ASSERT_TRUE(kwin.ok()) << kwin.Problem();
    for (const char* closed : {"x >= 1280", "x < 1280", "true"}) {
        SCOPED_TRACE(closed);
        SessionProcess saver(kwin, "plivox", {"/s"});
        ASSERT_TRUE(WaitFor([&] { return KWinListed(kwin, saver); }, START_MS)) << saver.Stderr();
        usleep(SETTLE_MS * 1000);
        ASSERT_TRUE(kwin.RunScript(std::string("var windows = workspace.clientList();\n"
                                               "for (var i = 0; i < windows.length; i++) {\n"
                                               "    var x = windows[i].x;\n"
                                               "    if (windows[i].resourceClass == 'plivox' && (") +
                                   closed + ")) windows[i].closeWindow();\n}\n"));
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    }
}

// --window and the dialog ask, through libdecor, for KWin's own title bar, and KWin takes it on
// (the decoration's configure in server-side mode); KWin draws it with its decoration theme.
TEST_F(OnKWin, WindowOfItsOwnAndTheDialogGetKWinsTitleBars) {
    for (const char* mode : {"--window", "/c"}) {
        SCOPED_TRACE(mode);
        SessionProcess shown(kwin, "plivox", {mode}, {"WAYLAND_DEBUG=1"});
        EXPECT_TRUE(WaitFor(
            [&] {
                return LinesWith(shown.Stderr(), {"zxdg_toplevel_decoration_v1@", ".configure(2)"}) > 0 &&
                       LinesWith(shown.Stderr(), {"-> wl_surface@", ".commit()"}) > 1;
            },
            START_MS))
            << "no server-side title bar";
        shown.Signal(SIGTERM);
        EXPECT_EQ(shown.WaitExit(CLOSE_MS), 0);
    }
}

// KWin lets a program take a screenshot only through its D-Bus interface, which these tests do
// not use: the full screen is read from the protocol trace.
TEST_F(OnKWin, FullScreenCommitsFramesOfTheOutputsSizeOnTheOverlayLayer) {
    SessionProcess saver(kwin, "plivox", {"/s"}, {"WAYLAND_DEBUG=1"});
    ExpectFramesOfTheScreensSize(saver);
    EXPECT_GE(LinesWith(saver.Stderr(), {"zwlr_layer_surface_v1@", ".configure(", std::to_string(WIDTH).c_str()}), 1);
    EXPECT_EQ(LinesWith(saver.Stderr(), {"get_toplevel_decoration("}), 0) << "the full screen is undecorated";
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
}

// Input through KWin's fake input.
TEST_F(OnKWin, AKeyAndAFivePixelMoveEndTheSaverAndAFourPixelMoveDoesNot) {
    struct Case {
        const char* name;
        std::function<bool(WaylandSession&)> act;
        bool ends;
    };
    const Case cases[] = {
        {"a key", [](WaylandSession& s) { return s.Key(KEY_A); }, true},
        {"a move of 4 pixels", [](WaylandSession& s) { return s.MovePointer(2, 2); }, false},
        {"a move of 5 pixels", [](WaylandSession& s) { return s.MovePointer(3, -2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionProcess saver(kwin, "plivox", {"/s"});
        ASSERT_TRUE(Listed(saver)) << saver.Stderr();
        usleep(SETTLE_MS * 1000);
        ASSERT_TRUE(c.act(kwin));
        if (c.ends) {
            EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
        } else {
            usleep(SETTLE_MS * 1000);
            EXPECT_TRUE(saver.Running());
            ASSERT_TRUE(kwin.Key(KEY_SPACE));
            EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
        }
    }
}

TEST_F(OnKWin, TheCompositorGoingAwayEndsTheSaver) {
    SessionProcess saver(kwin, "plivox", {"/s"});
    ASSERT_TRUE(Listed(saver)) << saver.Stderr();
    kwin.Kill();
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}
// mutter shows nothing to a program of the session (no screen copy), so these tests read the
// protocol trace: the sizes of the buffers the saver commits, and the window geometry through
// which libdecor puts its title bar above the window (mutter asks the program to decorate).
struct OnMutter : ::testing::Test {
    MutterSession mutter{WIDTH, HEIGHT};
    void SetUp() override { ASSERT_TRUE(mutter.ok()) << mutter.Problem(); }
};

TEST_F(OnMutter, FullScreenCommitsFramesOfTheMonitorsSize) {
    SessionProcess saver(mutter, "plivox", {"/s"}, {"WAYLAND_DEBUG=1"});
    ExpectFramesOfTheScreensSize(saver);
    EXPECT_GE(LinesWith(saver.Stderr(), {"xdg_toplevel", ".set_fullscreen("}), 1);
    // Undecorated: no title bar drawn beside it, and libdecor not even started.
    EXPECT_EQ(LinesWith(saver.Stderr(), {"get_subsurface("}), 0);
    EXPECT_EQ(LinesWith(saver.Stderr(), {"get_toplevel_decoration("}), 0);
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
}

TEST_F(OnMutter, TheCompositorGoingAwayEndsTheSaver) {
    SessionProcess saver(mutter, "plivox", {"/s"}, {"WAYLAND_DEBUG=1"});
    ASSERT_TRUE(WaitFor([&] { return LinesWith(saver.Stderr(), {"-> wl_surface@", ".commit()"}) > 5; }, START_MS));
    mutter.Kill();
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
}

// --window and the dialog: libdecor's title bar lies above the window's content, in the window
// geometry that starts above the content's top.
TEST_F(OnMutter, WindowOfItsOwnAndTheDialogHaveTitleBars) {
    for (const char* mode : {"--window", "/c"}) {
        SCOPED_TRACE(mode);
        SessionProcess shown(mutter, "plivox", {mode}, {"WAYLAND_DEBUG=1"});
        EXPECT_TRUE(WaitFor([&] { return LinesWith(shown.Stderr(), {".set_window_geometry(0, -"}) > 0; }, START_MS))
            << "no title bar above the window";
        shown.Signal(SIGTERM);
        EXPECT_EQ(shown.WaitExit(CLOSE_MS), 0);
    }
}
}  // namespace
