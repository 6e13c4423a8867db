// The dialog manager on the headless bench: the configuration dialog through WinMain (its
// layout, owner, look, and every way out), and DialogBoxParamA directly with a recording dialog
// procedure (which command each key and click gives, focus, placement, a quit request, and
// templates that cannot make a dialog). The modal loop's other messages are in
// tests/win32/user32_win32_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/configure_dialog.h"
#include "platform/backend/backend.h"
#include "platform/gdi32/gdi32_internal.h"
#include "platform/kernel32/kernel32_internal.h"
#include "platform/kernel32/resources_internal.h"
#include "platform/trace.h"
#include "resources/resource_ids.h"
#include "testing/headless.h"
#include "tests/support/scenario.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The configuration dialog's layout in pixels at the base units of DejaVu Sans, fontconfig's sans
// face where fonts-dejavu-core is installed (7 x 13 for 8 points).
const RECT DIALOG_RECT = {0, 0, 233, 224};
// Horizontal units are multiplied by 7/4 and vertical ones by 13/8, then rounded to the nearest
// pixel. OK at 13, 118 with size 32 x 14 gives left 22.75 -> 23, top 191.75 -> 192, width 56 and
// height 22.75 -> 23, hence right 79 and bottom 215. The dialog's 133 x 138 gives 233 x 224 in the
// same way.
const RECT OK_RECT = {23, 192, 79, 215};
// Only x differs from OK: 89 * 7 / 4 = 155.75, rounded to 156.
const RECT CANCEL_RECT = {156, 192, 212, 215};

// The top byte of these four colours is zero, so none of them equals the 0xFF000000 that
// ShownPixel returns when there is no pixel to read.
constexpr uint32_t FACE = 0xD4D0C8;
constexpr uint32_t HIGHLIGHT = 0xFFFFFF;
constexpr uint32_t DARK_SHADOW = 0x404040;
constexpr uint32_t BLACK = 0x000000;

// Finds the first window ever created with the system dialog class, or null. The bench keeps its
// records after a window is destroyed, so the tests also call this once the dialog has ended, to
// look at what it was.
HWND Dialog(void) {
    for (HWND window : HeadlessCreatedWindows()) {
        HeadlessWindowInfo info;
        if (HeadlessGetWindowRecord(window, &info) && info.className == "#32770") return window;
    }
    return nullptr;
}

// The dialog's buttons in template order: OK, Cancel.
HWND Button(int index) {
    // Counts the dialog's children in creation order. The index test comes last in the condition,
    // so only children advance the count. An index past the last child, or -1, gives null.
    HWND dialog = Dialog();
    int seen = 0;
    for (HWND window : HeadlessCreatedWindows()) {
        HeadlessWindowInfo info;
        if (HeadlessGetWindowRecord(window, &info) && dialog && info.parent == dialog && seen++ == index) return window;
    }
    return nullptr;
}

// Reads one pixel of what the window shows, with x and y counted from its top-left corner and not
// negative. A window without a picture, or a point beyond its right or bottom edge, gives
// 0xFF000000, which no expected colour matches, not even BLACK.
uint32_t ShownPixel(HWND window, int x, int y) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!HeadlessShownPixels(window, &pixels, &width, &height) || x >= width || y >= height) return 0xFF000000;
    return pixels[(size_t)y * width + x];
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Input at virtual times.
void Tap(uint64_t at, BYTE key) {
    // The release comes 5 ms after the press. Keys that act on the press give their result at the
    // time passed in, while Space acts on the release and gives it 5 ms later.
    HeadlessScheduleKey(at, key, true);
    HeadlessScheduleKey(at + 5, key, false);
}
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
// The move, the press and the release are 5 ms apart, so a click takes effect 10 ms after the time
// passed in. The point is in screen coordinates, which equal the dialog's own while it stands at
// 0, 0.
void Click(uint64_t at, POINT where) {
    HeadlessScheduleCursorMove(at, where.x, where.y);
    HeadlessScheduleButton(at + 5, HEADLESS_BUTTON_LEFT, true);
    HeadlessScheduleButton(at + 10, HEADLESS_BUTTON_LEFT, false);
}
void QueueToDialog(uint64_t at, UINT message, WPARAM wParam) {
    // The dialog does not exist yet when a test schedules its input, so its handle is looked up
    // when the call runs.
    HeadlessScheduleCall(at, [=] { LayerQueueInput(Dialog(), message, wParam, 0); });
}

class DialogScenario : public Scenario {
protected:
    // A test may have put an image of its own in place of the module's resources. Removing it here
    // covers the case where a failed assertion leaves the test early, so the image does not stay
    // installed for the tests that follow.
    void TearDown() override { KernelSetModuleResources(nullptr, 0); }

    // Nothing of the run is left: windows, drawing objects, timers, layer heap blocks.
    void ExpectNothingLeft() {
        EXPECT_EQ(HeadlessLiveWindowCount(), 0);
        EXPECT_EQ(GdiLiveObjectCount(), 0);
        EXPECT_EQ(HeadlessLiveTimerCount(), 0);
        EXPECT_EQ(HeadlessLiveHeapBlockCount(), 0);
    }
};

TEST_F(DialogScenario, ConfigurationDialogLayoutAndText) {
    // Input is scheduled before Run, because Run returns only after the dialog has ended.
    Tap(1000, VK_ESCAPE);
    EXPECT_EQ(Run("plivox /c:0"), 0);
    HeadlessWindowInfo dialog;
    ASSERT_TRUE(HeadlessGetWindowRecord(Dialog(), &dialog));
    EXPECT_EQ(dialog.title, "Plivox Screensaver Setup");
    DWORD style = 0, exStyle = 0;
    ASSERT_TRUE(CreatedStyles("#32770", 0, &style, &exStyle));
    // The template's style must come through unchanged. WS_VISIBLE is left out of the comparison,
    // so it does not matter whether the window is created visible or shown later.
    EXPECT_EQ(style & ~(DWORD)WS_VISIBLE, 0x80C80040u);
    EXPECT_EQ(dialog.role, BACKEND_ROLE_DIALOG);
    EXPECT_EQ(dialog.owner, nullptr);
    EXPECT_TRUE(SameRect(dialog.rect, DIALOG_RECT));
    const RECT rects[] = {OK_RECT, CANCEL_RECT};
    const char* titles[] = {"OK", "Cancel"};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(titles[i]);
        HeadlessWindowInfo button;
        ASSERT_TRUE(HeadlessGetWindowRecord(Button(i), &button));
        EXPECT_EQ(button.className, "Button");
        EXPECT_EQ(button.title, titles[i]);
        ASSERT_TRUE(CreatedStyles("Button", i, &style, &exStyle));
        EXPECT_EQ(style, 0x50010000u);
        EXPECT_EQ(button.role, BACKEND_ROLE_CHILD);
        EXPECT_TRUE(SameRect(button.rect, rects[i]));
        // Its text in dark ink on the face, in the middle of the button.
        int ink = 0;
        // The 5-pixel margin keeps the bevel and the focus mark out of the count.
        for (int y = 5; y < button.rect.bottom - button.rect.top - 5; y++) {
            for (int x = 5; x < button.rect.right - button.rect.left - 5; x++) {
                uint32_t pixel = ShownPixel(Button(i), x, y);
                // A pixel is ink when its three components add up to less than 200. The face adds
                // up to 620 and stays out, but the dark shadow adds up to 192 and would count if
                // the edges were included.
                ink += ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 200;
            }
        }
        EXPECT_GT(ink, 5);
    }
    // The strings drawn, each in the dialog's 8-point font.
    std::vector<std::string> drawn = CallsTo("DrawTextA(");
    for (const char* title : titles) {
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const std::string& call) {
            return call.find(std::string("\"") + title + "\"") != std::string::npos;
        })) << title;
    }
    std::vector<std::string> fonts = CallsTo("CreateFontA(");
    ASSERT_EQ(fonts.size(), 1u);
    // The height is negative because it measures the characters and not the line: 8 points at 96
    // dots per inch are 10.67 pixels, rounded to 11. One font serves the dialog and both buttons.
    EXPECT_EQ(fonts[0], "CreateFontA(-11, \"MS Shell Dlg\")");
    // The template has two items, so there is no third child.
    EXPECT_EQ(Button(2), nullptr);
    ExpectNothingLeft();
}

TEST_F(DialogScenario, FaceBevelFocusMarkAndPressedLook) {
    struct Look {
        uint64_t at;
        const char* when;
        uint32_t okCorner, okFocusDot, cancelCorner, cancelFocusDot;
    };
    // Corner: the top-left pixel (highlight when raised, dark shadow when pressed). Focus dot:
    // the first dot of the focus mark, 3 pixels inside.
    const Look looks[] = {
        {500, "at start: no focus", HIGHLIGHT, FACE, HIGHLIGHT, FACE},
        {1050, "after Tab: OK has the focus", HIGHLIGHT, BLACK, HIGHLIGHT, FACE},
        {2050, "Cancel held down: pressed, with the focus", HIGHLIGHT, FACE, DARK_SHADOW, BLACK},
        {2150, "held, moved off: raised again", HIGHLIGHT, FACE, HIGHLIGHT, BLACK},
    };
    std::vector<std::string> failures;
    for (const Look& look : looks) {
        // The check runs inside the modal loop, while the dialog is on the screen. Capturing the
        // entry by reference works because the array outlives Run.
        HeadlessScheduleCall(look.at, [&look] {
            SCOPED_TRACE(look.when);
            EXPECT_EQ(ShownPixel(Dialog(), 5, 5), FACE);
            EXPECT_EQ(ShownPixel(Button(0), 0, 0), look.okCorner);
            EXPECT_EQ(ShownPixel(Button(0), 3, 3), look.okFocusDot);
            EXPECT_EQ(ShownPixel(Button(1), 0, 0), look.cancelCorner);
            EXPECT_EQ(ShownPixel(Button(1), 3, 3), look.cancelFocusDot);
            // Row 22 is the last of the button's 23 rows. Its colour is the same in all four
            // looks, raised or pressed.
            EXPECT_EQ(ShownPixel(Button(1), 47, 22), DARK_SHADOW);
        });
    }
    Tap(1000, VK_TAB);
    POINT cancel = Centre(CANCEL_RECT);
    // The press moves the focus from OK to Cancel, and moving off the button raises it again but
    // leaves the focus there. That is why the last two looks have the focus dot on Cancel.
    HeadlessScheduleCursorMove(2000, cancel.x, cancel.y);
    HeadlessScheduleButton(2010, HEADLESS_BUTTON_LEFT, true);
    HeadlessScheduleCursorMove(2100, 100, 100);  // on the dialog, off the button
    HeadlessScheduleButton(2200, HEADLESS_BUTTON_LEFT, false);
    HeadlessScheduleCall(2300, [] { EXPECT_TRUE(IsWindow(Dialog())) << "a release off the button is no click"; });
    Tap(3000, VK_ESCAPE);
    EXPECT_EQ(Run("plivox /c:0"), 0);
    // Esc acts on the press at 3000, not on the release at 3005.
    EXPECT_EQ(endMs, 3000u);
}

// Every way out of the configuration dialog ends it with 0 at that input, and leaves nothing.
TEST_F(DialogScenario, EveryWayOutEndsTheConfigurationDialog) {
    struct WayOut {
        const char* name;
        std::function<void()> schedule;
    };
    // The start times differ so that the deciding event always falls at 1010: a click started at
    // 1000 is released then, and so is a Space tapped at 1005, while Esc and Enter act on their
    // press.
    const WayOut ways[] = {
        {"OK clicked", [] { Click(1000, Centre(OK_RECT)); }},
        {"Cancel clicked", [] { Click(1000, Centre(CANCEL_RECT)); }},
        {"Esc", [] { Tap(1010, VK_ESCAPE); }},
        {"Enter", [] { Tap(1010, VK_RETURN); }},
        {"Tab, Enter", [] { Tap(500, VK_TAB), Tap(1010, VK_RETURN); }},
        {"Tab, Tab, Space", [] { Tap(300, VK_TAB), Tap(500, VK_TAB), Tap(1005, VK_SPACE); }},
        {"the caption's close button", [] { QueueToDialog(1010, WM_CLOSE, 0); }},
        {"the system menu's Close", [] { QueueToDialog(1010, WM_SYSCOMMAND, SC_CLOSE); }},
        {"a close request of the run", [] { HeadlessScheduleCloseRequest(1010); }},
    };
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.name);
        // Called again for each case, so that the clock, the call log and the window records start
        // afresh. Without it the times and the count of EndDialog calls would add up over the
        // cases.
        SetUp();
        way.schedule();
        EXPECT_EQ(Run("plivox /c:0"), 0);
        EXPECT_EQ(endMs, 1010u);
        std::vector<std::string> ends = CallsTo("EndDialog(");
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_NE(ends[0].find(", 0)"), std::string::npos) << ends[0];
        ExpectNothingLeft();
    }
}

TEST_F(DialogScenario, CommandsWithANotificationCodeLeaveTheDialogOpen) {
    // The low word is the command and the high word the notification code. The first three name a
    // button with a nonzero code, and the last has the click code but an id that is neither
    // button's, so none of them may close the dialog.
    const WPARAM commands[] = {MAKEWPARAM(IDOK, 1), MAKEWPARAM(IDCANCEL, 1), MAKEWPARAM(IDOK, 0x8000),
                               MAKEWPARAM(3, BN_CLICKED)};
    uint64_t at = 100;
    for (WPARAM command : commands) {
        HeadlessScheduleCall(at, [command] { SendMessageA(Dialog(), WM_COMMAND, command, (LPARAM)Button(0)); });
        at += 100;
    }
    HeadlessScheduleCall(at, [] { EXPECT_TRUE(IsWindow(Dialog())); });
    // The four commands run at 100 to 400 and the check at 500, so Esc comes at 600 and must be
    // the only thing that ends the dialog.
    Tap(at + 100, VK_ESCAPE);
    EXPECT_EQ(Run("plivox /c:0"), 0);
    EXPECT_EQ(endMs, at + 100);
    EXPECT_EQ(CountCalls("EndDialog("), 1);
    // WM_INITDIALOG is answered 0, as every message but the two commands.
    EXPECT_EQ(ConfigureDialogProc(nullptr, WM_INITDIALOG, 0, 0), 0);
}

TEST_F(DialogScenario, OwnerIsTheForegroundWindowUnlessAHandleIsGiven) {
    struct Case {
        const char* arguments;  // after "plivox"; %u is the foreground window
        bool owned;
    };
    // Colons and spaces after the letter are skipped, so " /c :: " has no number and falls back to
    // the foreground window. " /c:0" does have one, and zero means no owner.
    const Case cases[] = {{"", true}, {" /c", true}, {" /c :: ", true}, {" -C %u", true}, {" /c:0", false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments);
        SetUp();
        HWND foreground = HeadlessAddForeignWindow("Desk", "Display Properties", RECT{40, 50, 400, 300});
        HeadlessSetForeground(foreground);
        char line[64];
        // The argument text is itself part of the format. Where it has no %u, the handle passed
        // along is simply not used.
        snprintf(line, sizeof line, (std::string("plivox") + test.arguments).c_str(), (unsigned)(uintptr_t)foreground);
        Tap(700, VK_ESCAPE);  // reaches the dialog: it has taken the foreground
        EXPECT_EQ(Run(line), 0);
        EXPECT_EQ(endMs, 700u);
        HeadlessWindowInfo dialog;
        ASSERT_TRUE(HeadlessGetWindowRecord(Dialog(), &dialog));
        EXPECT_EQ(dialog.owner, test.owned ? foreground : nullptr);
        // An owned dialog gives the activation back to its owner.
        if (test.owned) {
            EXPECT_EQ(HeadlessForegroundWindow(), foreground);
        }
        ExpectNothingLeft();
    }
}

TEST_F(DialogScenario, OwnerThatNamesNoWindowShowsNothing) {
    // The number is taken as an owner handle although no such window exists. DialogBoxParamA is
    // still called, but it fails before any window is created, so the run ends at time 0.
    EXPECT_EQ(Run("plivox /c 123456789"), 0);
    EXPECT_EQ(endMs, 0u);
    EXPECT_EQ(CountCalls("DialogBoxParamA("), 1);
    EXPECT_EQ(CountCalls("CreateWindowExA("), 0);
    EXPECT_TRUE(HeadlessCreatedWindows().empty());
    // A bad owner gives 0, unlike a template that cannot make a dialog, which gives -1. The last
    // error tells this 0 from a dialog that was ended with 0.
    EXPECT_EQ(DialogBoxParamA(LayerExecutableModule(), MAKEINTRESOURCEA(CONFIGURE_DIALOG_ID), (HWND)(uintptr_t)77,
                              ConfigureDialogProc, 0),
              0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

// DialogBoxParamA with a procedure of the test's own.
struct Command {
    // One WM_COMMAND as the dialog procedure received it: its two wParam halves, the control it
    // names as its sender, and the virtual time of its arrival.
    WORD id;
    WORD code;
    HWND from;
    uint64_t at;
};
// The dialog procedure is a plain function called by the dialog manager, so what it records and
// the answer it gives pass through these globals. SetUp clears them before each run.
std::vector<Command> commands;
INT_PTR initAnswer;
WPARAM initWParam;
LPARAM initLParam;

// Records each command and ends the dialog only on the two buttons' ids. Messages it does not
// handle get 0, which leaves them to the dialog manager.
INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // wParam is the control that would get the focus by default, and lParam is the last
        // argument of DialogBoxParamA.
        initWParam = wParam;
        initLParam = lParam;
        return initAnswer;
    }
    if (message != WM_COMMAND) return 0;
    commands.push_back(Command{LOWORD(wParam), HIWORD(wParam), (HWND)lParam, HeadlessNowMs()});
    // The result is 101 for IDOK and 102 for IDCANCEL, so it cannot be confused with the 0 and -1
    // that failures return.
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 100 + LOWORD(wParam));
    return 1;
}

class DialogBoxTest : public DialogScenario {
protected:
    void SetUp() override {
        DialogScenario::SetUp();
        commands.clear();
        initAnswer = 0;
        initWParam = 0;
        initLParam = 0;
        // A dialog that nothing ends must not hold the test.
        HeadlessScheduleCall(600000, [] { PostQuitMessage(0); });
    }
    // Runs the compiled dialog without an owner and returns only when it has ended. The 42 must
    // reach WM_INITDIALOG as its lParam.
    INT_PTR Show() {
        return DialogBoxParamA(LayerExecutableModule(), MAKEINTRESOURCEA(CONFIGURE_DIALOG_ID), nullptr,
                               RecordingDialogProc, 42);
    }
};

TEST_F(DialogBoxTest, KeysAndClicksGiveTheButtonsCommands) {
    struct Expected {
        WORD id;
        // The index goes to Button, which gives null for -1, and null is also the sender of a
        // command that comes from no control.
        int button;  // 0 OK, 1 Cancel, -1 none
        uint64_t at;
    };
    struct Case {
        const char* name;
        INT_PTR initAnswer;
        std::function<void()> schedule;
        std::vector<Expected> commands;
    };
    const POINT ok = Centre(OK_RECT), cancel = Centre(CANCEL_RECT);
    const Case cases[] = {
        {"Enter without a focus is IDOK", 0, [] { Tap(100, VK_RETURN); }, {{IDOK, 0, 100}}},
        {"Tab focuses OK", 0, [] { Tap(100, VK_TAB), Tap(200, VK_RETURN); }, {{IDOK, 0, 200}}},
        {"Tab twice focuses Cancel",
         0,
         [] { Tap(100, VK_TAB), Tap(200, VK_TAB), Tap(300, VK_RETURN); },
         {{IDCANCEL, 1, 300}}},
        {"Tab wraps to the first",
         0,
         [] { Tap(100, VK_TAB), Tap(200, VK_TAB), Tap(300, VK_TAB), Tap(400, VK_RETURN); },
         {{IDOK, 0, 400}}},
        {"Shift+Tab from no focus goes to the last",
         0,
         [] {
             // Shift goes down before the Tab and up after it, because the direction depends on
             // Shift being held when Tab arrives.
             HeadlessScheduleKey(100, VK_SHIFT, true);
             Tap(110, VK_TAB);
             HeadlessScheduleKey(120, VK_SHIFT, false);
             Tap(200, VK_RETURN);
         },
         {{IDCANCEL, 1, 200}}},
        {"Shift+Tab wraps from the first to the last",
         0,
         [] {
             Tap(100, VK_TAB);
             HeadlessScheduleKey(150, VK_SHIFT, true);
             Tap(160, VK_TAB);
             HeadlessScheduleKey(170, VK_SHIFT, false);
             Tap(200, VK_RETURN);
         },
         {{IDCANCEL, 1, 200}}},
        {"Space clicks the focused button on release",
         0,
         [] {
             Tap(100, VK_TAB);
             // The press at 200 must not give a command yet. The one command expected comes with
             // the release at 300.
             HeadlessScheduleKey(200, VK_SPACE, true);
             HeadlessScheduleKey(300, VK_SPACE, false);
         },
         {{IDOK, 0, 300}}},
        {"Space without a focus does nothing",
         0,
         [] { Tap(100, VK_SPACE), Tap(200, VK_ESCAPE); },
         {{IDCANCEL, 1, 200}}},
        {"Esc is IDCANCEL", 0, [] { Tap(100, VK_ESCAPE); }, {{IDCANCEL, 1, 100}}},
        {"the close button is IDCANCEL", 0, [] { QueueToDialog(100, WM_CLOSE, 0); }, {{IDCANCEL, 1, 100}}},
        {"a click on OK, on release", 0, [ok] { Click(100, ok); }, {{IDOK, 0, 110}}},
        {"a click on Cancel", 0, [cancel] { Click(100, cancel); }, {{IDCANCEL, 1, 110}}},
        {"a press on OK released elsewhere is no click",
         0,
         [ok] {
             // The button is released at 100, 100, which is on the dialog but above both buttons.
             // Esc then ends the dialog, and since exactly one command is expected, a false click
             // at 130 would show up as a second.
             HeadlessScheduleCursorMove(100, ok.x, ok.y);
             HeadlessScheduleButton(110, HEADLESS_BUTTON_LEFT, true);
             HeadlessScheduleCursorMove(120, 100, 100);
             HeadlessScheduleButton(130, HEADLESS_BUTTON_LEFT, false);
             Tap(200, VK_ESCAPE);
         },
         {{IDCANCEL, 1, 200}}},
        {"a press on OK that leaves and comes back clicks",
         0,
         [ok] {
             // The press stays with OK while the cursor is away, so only the place of the release
             // at 140 decides.
             HeadlessScheduleCursorMove(100, ok.x, ok.y);
             HeadlessScheduleButton(110, HEADLESS_BUTTON_LEFT, true);
             HeadlessScheduleCursorMove(120, 100, 100);
             HeadlessScheduleCursorMove(130, ok.x, ok.y);
             HeadlessScheduleButton(140, HEADLESS_BUTTON_LEFT, false);
         },
         {{IDOK, 0, 140}}},
        {"a right click is no click",
         0,
         [ok] {
             HeadlessScheduleCursorMove(100, ok.x, ok.y);
             HeadlessScheduleButton(110, HEADLESS_BUTTON_RIGHT, true);
             HeadlessScheduleButton(120, HEADLESS_BUTTON_RIGHT, false);
             Tap(200, VK_ESCAPE);
         },
         {{IDCANCEL, 1, 200}}},
        {"a nonzero WM_INITDIALOG answer focuses the first tab stop", 1, [] { Tap(100, VK_SPACE); }, {{IDOK, 0, 105}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SetUp();
        // Must follow SetUp, which sets the answer back to 0.
        initAnswer = test.initAnswer;
        test.schedule();
        INT_PTR result = Show();
        EXPECT_EQ(initLParam, 42);
        // The proposed focus is the first button in every case, whether or not the procedure's
        // answer accepts it.
        EXPECT_EQ((HWND)initWParam, Button(0));
        // The loop below indexes both lists, so a difference in length has to stop the test here.
        ASSERT_EQ(commands.size(), test.commands.size());
        for (size_t i = 0; i < commands.size(); i++) {
            EXPECT_EQ(commands[i].id, test.commands[i].id);
            // Enter, Esc and the close button give the same command as a mouse click, with the
            // matching button as the sender, so a dialog procedure needs no separate handling for
            // keys.
            EXPECT_EQ(commands[i].code, BN_CLICKED);
            EXPECT_EQ(commands[i].from, Button(test.commands[i].button));
            EXPECT_EQ(commands[i].at, test.commands[i].at);
        }
        EXPECT_EQ(result, 100 + test.commands.back().id);
        ExpectNothingLeft();
    }
}

// Owned by a window of ours, the dialog's position counts from the owner's client area, and a
// child named as the parent gives its top-level window as the owner.
TEST_F(DialogBoxTest, PlacedInTheOwnersClientArea) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "Owner";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    // A popup has no frame, so its client area starts at its own corner, 100, 50.
    HWND owner = CreateWindowExA(0, "Owner", "", WS_POPUP | WS_VISIBLE, 100, 50, 300, 300, nullptr, nullptr, nullptr,
                                 nullptr);
    HWND child = CreateWindowExA(0, "Owner", "", WS_CHILD | WS_VISIBLE, 10, 20, 50, 50, owner, nullptr, nullptr,
                                 nullptr);
    ASSERT_TRUE(owner && child);
    Tap(100, VK_ESCAPE);
    EXPECT_EQ(DialogBoxParamA(LayerExecutableModule(), MAKEINTRESOURCEA(CONFIGURE_DIALOG_ID), child,
                              RecordingDialogProc, 0),
              100 + IDCANCEL);
    HeadlessWindowInfo dialog;
    ASSERT_TRUE(HeadlessGetWindowRecord(Dialog(), &dialog));
    EXPECT_EQ(dialog.owner, owner);
    // The template's position is 0, 0, so the dialog lands on the corner of the owner's client
    // area. Counted from the child it would have been at 110, 70.
    EXPECT_EQ(dialog.rect.left, 100);
    EXPECT_EQ(dialog.rect.top, 50);
    DestroyWindow(owner);
}

// A quit request ends the modal loop and stays queued for the loop outside.
TEST_F(DialogBoxTest, QuitRequestEndsTheLoop) {
    HeadlessScheduleCall(100, [] { PostQuitMessage(3); });
    // No EndDialog was called, so there is no result to hand back and the answer is -1.
    EXPECT_EQ(Show(), -1);
    MSG msg;
    // The modal loop takes the quit message to stop itself, so it has to post it again with the
    // same exit code. Otherwise the outer loop would never learn of the request.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    ExpectNothingLeft();
}

// A .res image that holds only the given bytes as dialog 2003.
Bytes ImageWithDialog(const Bytes& dialog) {
    // Builds one resource entry: a 32-byte header, the data, and padding to the next 4-byte
    // boundary. The data size in the header leaves the padding out.
    auto entry = [](uint16_t type, uint16_t name, const Bytes& data) {
        Bytes out;
        auto u16 = [&out](uint16_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
        auto u32 = [&u16](uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); };
        u32((uint32_t)data.size());
        u32(32);  // header size
        // Type and name are both given as numbers, each marked by 0xFFFF in front.
        u16(0xFFFF), u16(type), u16(0xFFFF), u16(name);
        u32(0), u16(0x0030), u16(0), u32(0), u32(0);
        out.insert(out.end(), data.begin(), data.end());
        while (out.size() % 4) out.push_back(0);
        return out;
    };
    // A 32-bit .res file begins with an empty entry. It is just its 32-byte header, so the
    // dialog's entry after it stays aligned.
    Bytes image = entry(0, 0, {});
    // Type 5 is RT_DIALOG.
    Bytes dialogEntry = entry(5, CONFIGURE_DIALOG_ID, dialog);
    image.insert(image.end(), dialogEntry.begin(), dialogEntry.end());
    return image;
}

TEST_F(DialogBoxTest, TemplatesThatCannotMakeADialogFail) {
    const uint8_t* data = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(KernelFindResourceBytes(nullptr, MAKEINTRESOURCEA(CONFIGURE_DIALOG_ID), RT_DIALOG, &data, &size));
    // Copied before any case installs an image of its own in place of the module's resources.
    const Bytes compiled(data, data + size);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // The offsets are those of the compiled template. Cutting it at 100 leaves the header, caption
    // and font but neither of the two promised items. Byte 120 is the class number of the OK item.
    // Bytes 20 to 23 are the empty class field and the caption's first character, which together
    // become a class given by number, so everything behind them keeps its place.
    const Case cases[] = {
        {"truncated", [](Bytes& b) { b.resize(100); }},
        {"the extended form", [](Bytes& b) { b[0] = 1, b[1] = 0, b[2] = b[3] = 0xFF; }},
        {"a control of no known class", [](Bytes& b) { b[120] = 0x99; }},
        {"a dialog class of its own", [](Bytes& b) { b[20] = b[21] = 0xFF, b[22] = 0x42, b[23] = 0; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SetUp();
        Bytes damaged = compiled;
        test.damage(damaged);
        Bytes image = ImageWithDialog(damaged);
        // The image is a local of this pass and stays alive until Show has returned.
        ASSERT_TRUE(KernelSetModuleResources(image.data(), image.size()));
        EXPECT_EQ(Show(), -1);
        EXPECT_TRUE(commands.empty());
        // Applies however far the creation got: a dialog abandoned at one of its controls must
        // take its window and font with it.
        ExpectNothingLeft();
    }
    KernelSetModuleResources(nullptr, 0);
    EXPECT_EQ(DialogBoxParamA(LayerExecutableModule(), MAKEINTRESOURCEA(999), nullptr, RecordingDialogProc, 0), -1);
    // The log starts at the last SetUp, so this covers the final case and the id 999 that names no
    // dialog: both fail before a window is created.
    EXPECT_EQ(CountCalls("CreateWindowExA("), 0);
    EXPECT_FALSE(EndDialog(nullptr, 0));
}
}  // namespace
