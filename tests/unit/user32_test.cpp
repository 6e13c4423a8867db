// user32's windows, classes, message queue and timers where the headless bench shows what
// happened: live counts, the virtual clock, injected input and foreign windows. The tests that
// speak only Win32 are in tests/win32/user32_win32_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/gdi32/gdi32_internal.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"
#include "testing/headless.h"
#include "tests/win32/support/window_recorder.h"

namespace {
// The layer sends no more than WM_NCCREATE and WM_CREATE on creation; a destroyed window takes
// its timers and its native window with it, also when WM_CREATE refused it.
TEST_F(User32Test, WindowsComeAndGoWithTheirTimersAndNativeWindows) {
    HWND parent = Create();
    EXPECT_EQ(MessagesOf(parent), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    HWND child = Create(parent, WS_CHILD | WS_VISIBLE);
    ASSERT_NE(SetTimer(parent, 1, 70, nullptr), 0u);
    ASSERT_NE(SetTimer(child, 2, 70, nullptr), 0u);
    ASSERT_TRUE(DestroyWindow(parent));
    EXPECT_EQ(UserLiveTimerCount(), 0);
    handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_CREATE) return false;
        *result = -1;
        return true;
    };
    EXPECT_EQ(Create(), nullptr);
    ASSERT_EQ(HeadlessCreatedWindows().size(), 3u);
    for (HWND window : HeadlessCreatedWindows()) {
        HeadlessWindowInfo info;
        ASSERT_TRUE(HeadlessGetWindowRecord(window, &info));
        EXPECT_FALSE(info.alive) << "the native window is destroyed";
    }
}

// The role every backend gets is decided here, from the styles, the owner and what the process
// entry asked of the display.
TEST_F(User32Test, EachWindowGetsItsRoleOnce) {
    enum Owner { NO_OWNER, SAVER_OWNER, DIALOG_OWNER, FOREIGN_OWNER };
    // The request's default: no window asked for to draw the full screen into.
    constexpr HostWindowChoice NO_HOST_WINDOW = HostWindowChoice{};
    struct Case {
        const char* name;
        DWORD style, exStyle;
        Owner owner;
        HostWindowChoice hostWindow;
        BackendWindowRole role;
    };
    const Case cases[] = {
        {"the saver", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, NO_OWNER, NO_HOST_WINDOW,
         BACKEND_ROLE_FULL_SCREEN},
        {"the saver in a daemon's window", WS_POPUP, WS_EX_TOPMOST, NO_OWNER, HOST_WINDOW_GIVEN, BACKEND_ROLE_HOSTED},
        {"the saver in its own window", WS_POPUP, WS_EX_TOPMOST, NO_OWNER, HOST_WINDOW_OWN, BACKEND_ROLE_OWN_WINDOW},
        {"a pop-up", WS_POPUP | WS_CAPTION, 0, NO_OWNER, HOST_WINDOW_GIVEN, BACKEND_ROLE_DIALOG},
        {"an overlapped window", WS_OVERLAPPED | WS_CAPTION, 0, NO_OWNER, NO_HOST_WINDOW, BACKEND_ROLE_DIALOG},
        {"top-most, no pop-up", WS_OVERLAPPED, WS_EX_TOPMOST, NO_OWNER, HOST_WINDOW_OWN, BACKEND_ROLE_POPUP},
        {"a top-most pop-up with a frame", WS_POPUP | WS_DLGFRAME, WS_EX_TOPMOST, NO_OWNER, HOST_WINDOW_GIVEN,
         BACKEND_ROLE_POPUP},
        {"a top-most dialog", WS_POPUP | WS_CAPTION, WS_EX_TOPMOST, NO_OWNER, NO_HOST_WINDOW, BACKEND_ROLE_POPUP},
        {"owned by the saver", WS_POPUP, 0, SAVER_OWNER, NO_HOST_WINDOW, BACKEND_ROLE_POPUP},
        {"owned by the hosted saver", WS_POPUP, 0, SAVER_OWNER, HOST_WINDOW_GIVEN, BACKEND_ROLE_POPUP},
        {"owned by a dialog", WS_POPUP, 0, DIALOG_OWNER, NO_HOST_WINDOW, BACKEND_ROLE_DIALOG},
        {"owned and top-most", WS_POPUP, WS_EX_TOPMOST, DIALOG_OWNER, HOST_WINDOW_OWN, BACKEND_ROLE_POPUP},
        {"owned by a foreign window", WS_POPUP, 0, FOREIGN_OWNER, NO_HOST_WINDOW, BACKEND_ROLE_DIALOG},
        {"top-most, owned by a foreign window", WS_POPUP, WS_EX_TOPMOST, FOREIGN_OWNER, HOST_WINDOW_GIVEN,
         BACKEND_ROLE_POPUP},
        {"a child of ours", WS_CHILD | WS_VISIBLE, WS_EX_TOPMOST, DIALOG_OWNER, HOST_WINDOW_OWN, BACKEND_ROLE_CHILD},
        {"a child of a foreign window", WS_CHILD, 0, FOREIGN_OWNER, HOST_WINDOW_GIVEN, BACKEND_ROLE_CHILD},
    };
    HWND foreign = HeadlessAddForeignWindow("HostClass", "", RECT{0, 0, 100, 100});
    HWND saver = CreateWindowExA(WS_EX_TOPMOST, "TestClass", "Saver", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                 instance, nullptr);
    HWND dialog = Create(nullptr, WS_POPUP | WS_CAPTION, "Dialog");
    const HWND owners[] = {nullptr, saver, dialog, foreign};
    for (const Case& c : cases) {
        DisplayRequest request = {nullptr, c.hostWindow, 0, nullptr};
        PlatformRequestDisplay(&request);
        HWND window = CreateWindowExA(c.exStyle, "TestClass", c.name, c.style, 10, 20, 30, 40, owners[c.owner],
                                      nullptr, instance, nullptr);
        HeadlessWindowInfo info;
        ASSERT_TRUE(HeadlessGetWindowRecord(window, &info)) << c.name;
        EXPECT_EQ(info.role, c.role) << c.name;
    }
    DisplayRequest request = {nullptr, NO_HOST_WINDOW, 0, nullptr};
    PlatformRequestDisplay(&request);
}

// A disabled window, and every window inside it, takes no keys and no mouse input, queued before
// or after it was disabled; other input (activation), posted and sent messages still arrive.
// EnableWindow answers whether the window was disabled before; another program's window is not
// ours to change.
TEST_F(User32Test, ADisabledWindowTakesNoKeysOrMouseInput) {
    HWND window = Create();
    HWND child = Create(window, WS_CHILD | WS_VISIBLE);
    LayerQueueInput(child, WM_KEYDOWN, 'A', 1);
    EXPECT_FALSE(EnableWindow(window, FALSE));
    EXPECT_TRUE(EnableWindow(window, FALSE));
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_TRUE(IsWindowEnabled(child));
    LayerQueueInput(window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    LayerQueueInput(child, WM_MOUSEMOVE, 0, 0);
    LayerQueueInput(window, WM_MOUSEWHEEL, 0, 0);
    LayerQueueInput(window, WM_SYSKEYDOWN, VK_MENU, 0);
    LayerQueueInput(window, WM_ACTIVATEAPP, 1, 0);
    PostMessageA(window, WM_USER, 0, 0);
    std::vector<UINT> arrived;
    MSG msg;
    while (Peek(&msg)) {
        if (msg.message != WM_PAINT) arrived.push_back(msg.message);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(arrived, (std::vector<UINT>{WM_USER, WM_ACTIVATEAPP}));
    EXPECT_TRUE(EnableWindow(window, TRUE));
    EXPECT_TRUE(IsWindowEnabled(window));
    LayerQueueInput(child, WM_KEYDOWN, 'A', 1);
    ASSERT_TRUE(Peek(&msg));
    EXPECT_EQ(msg.message, (UINT)WM_KEYDOWN);
    HWND foreign = HeadlessAddForeignWindow("Other", "Other", RECT{0, 0, 10, 10});
    SetLastError(0);
    EXPECT_FALSE(EnableWindow(foreign, FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_FALSE(IsWindowEnabled(foreign));
    DestroyWindow(window);
}

// Message boxes of any text: empty, none, a resource number in place of a string, one long line,
// many lines. Each is recorded with its OK button and answered, and leaves no window or object;
// one too large for any window gives 0.
TEST_F(User32Test, MessageBoxesOfAnyTextLeaveNothing) {
    const std::string longLine(100000, 'W');
    std::string manyLines;
    for (int i = 0; i < 5000; i++) manyLines += "line\r\n";
    struct Case {
        const char* name;
        const char* text;
        const char* caption;
        int answer;
    };
    const Case cases[] = {
        {"empty", "", "plivox", IDOK},
        {"none", nullptr, nullptr, IDOK},
        {"a resource number", MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(6), IDOK},
        {"one long line", longLine.c_str(), "plivox", 0},
        {"many lines", manyLines.c_str(), "plivox", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        HWND owner = Create();
        EXPECT_EQ(MessageBoxA(owner, test.text, test.caption, MB_OK), test.answer);
        EXPECT_TRUE(IsWindowEnabled(owner));
        DestroyWindow(owner);
        EXPECT_EQ(UserLiveWindowCount(), 0);
        EXPECT_EQ(GdiLiveObjectCount(), 0);
    }
    std::vector<HeadlessMessageBox> boxes = HeadlessMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u) << "the boxes too large for a window never show";
    EXPECT_EQ(boxes[1].text, "");
    EXPECT_EQ(boxes[2].caption, "Error");
    for (const HeadlessMessageBox& box : boxes) EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
}

TEST_F(User32Test, RetrievalOrderIsPostedInputPaintTimer) {
    HWND window = Create();
    ASSERT_NE(SetTimer(window, 5, 10, nullptr), 0u);
    HeadlessAdvanceClock(100);  // the timer is long overdue
    LayerQueueInput(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    PostMessageA(window, WM_USER + 1, 0, 0);
    received.clear();

    std::vector<UINT> order;
    MSG msg;
    while (order.size() < 5 && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        order.push_back(msg.message);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_LBUTTONDOWN, WM_PAINT, WM_TIMER, WM_TIMER}));
    // One message for the overdue timer; the next falls due a period after it was taken.
    EXPECT_EQ(msg.time, 110u);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(HeadlessNowMs(), 110u);
}

TEST_F(User32Test, TimerWaitsWhileOtherMessagesArrive) {
    HWND window = Create();
    MSG msg;
    while (Peek(&msg)) DispatchMessageA(&msg);  // the first paint
    SetTimer(window, 1, 10, nullptr);
    HeadlessAdvanceClock(50);
    // A message posted while handling each message keeps the queue busy; the timer waits.
    int posts = 0;
    handler = [&posts](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_USER && ++posts < 4) PostMessageA(hwnd, WM_USER, 0, 0);
        return false;
    };
    PostMessageA(window, WM_USER, 0, 0);
    std::vector<UINT> order;
    while (Peek(&msg)) {
        order.push_back(msg.message);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER, WM_USER, WM_USER, WM_TIMER}));
}

TEST_F(User32Test, MouseMessagesComeAfterSetCursorAndKeysDoNot) {
    HWND window = Create();
    const UINT mouseMessages[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN};
    for (UINT message : mouseMessages) {
        received.clear();
        LayerQueueInput(window, message, 0, MAKELPARAM(1, 2));
        MSG msg;
        ASSERT_TRUE(Peek(&msg));
        ASSERT_EQ(msg.message, message);
        ASSERT_EQ(received.size(), 1u) << "WM_SETCURSOR is sent before the message is returned";
        EXPECT_EQ(received[0].message, (UINT)WM_SETCURSOR);
        EXPECT_EQ(received[0].wParam, (WPARAM)window);
        EXPECT_EQ(received[0].lParam, MAKELPARAM(HTCLIENT, message));
        while (Peek(&msg)) DispatchMessageA(&msg);
    }
    received.clear();
    LayerQueueInput(window, WM_KEYDOWN, 'A', 1);
    MSG msg;
    ASSERT_TRUE(Peek(&msg));
    EXPECT_TRUE(received.empty());
}

// Bad arguments whose results the platform leaves undocumented fail here without harm. Wine 8
// answers MessageBoxA for an owner that names no window with -1, creates a window larger than any
// X window, registers a class without a procedure, and crashes in DispatchMessageA and
// RegisterClassA without a record.
TEST_F(User32Test, BadArgumentsThatThePlatformLeavesOpenFailWithoutHarm) {
    const HWND bogus = (HWND)(uintptr_t)0x00ABCDE0;
    WNDCLASSA noProcedure{};
    noProcedure.hInstance = instance;
    noProcedure.lpszClassName = "Other";
    struct Case {
        const char* call;
        std::function<bool()> failed;
        DWORD error;
    };
    const Case cases[] = {
        {"MessageBoxA", [&] { return MessageBoxA(bogus, "t", "c", MB_OK) == 0; }, ERROR_INVALID_WINDOW_HANDLE},
        // The backends' windows have sides of 16 bits.
        {"CreateWindowExA larger than any window",
         [&] {
             return !CreateWindowExA(0, "TestClass", "", WS_POPUP, 0, 0, 100000, 100000, nullptr, nullptr, instance,
                                     nullptr);
         },
         ERROR_NOT_ENOUGH_MEMORY},
        {"RegisterClassA without a procedure", [&] { return RegisterClassA(&noProcedure) == 0; },
         ERROR_INVALID_PARAMETER},
        {"RegisterClassA without a record", [&] { return RegisterClassA(nullptr) == 0; }, ERROR_INVALID_PARAMETER},
    };
    for (const Case& entry : cases) {
        SetLastError(0);
        EXPECT_TRUE(entry.failed()) << entry.call;
        EXPECT_EQ(GetLastError(), entry.error) << entry.call;
    }
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
    EXPECT_EQ(UserLiveWindowCount(), 0);
}

// Message names match without regard to case, as atoms do, and a name that no atom can hold gets
// no number: the platform documents neither for RegisterWindowMessageA (Wine 8 does the same).
TEST_F(User32Test, RegisteredMessageNamesIgnoreCaseAndBadNamesGetNone) {
    UINT first = RegisterWindowMessageA("QueryCancelAutoPlay");
    EXPECT_NE(first, 0u);
    EXPECT_EQ(RegisterWindowMessageA("querycancelautoplay"), first);
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(std::string(300, 'x').c_str()), 0u);
}

void CALLBACK CountingTimerProc(HWND, UINT message, UINT_PTR, DWORD) {
    received.push_back({nullptr, message, 0, 0});
}

// A replaced timer runs at its new period; a WM_TIMER that names a procedure SetTimer never
// registered calls nothing (the documentation has DispatchMessageA call whatever lParam names).
TEST_F(User32Test, ReplacedTimersRunAtTheirNewPeriodAndForgedTimerMessagesCallNothing) {
    HWND window = Create();
    SetTimer(window, 1, 70, nullptr);
    SetTimer(window, 1, 20, nullptr);
    UINT_PTR thread = SetTimer(nullptr, 1, 30, CountingTimerProc);
    EXPECT_EQ(UserLiveTimerCount(), 2);
    MSG msg;
    while (Peek(&msg)) DispatchMessageA(&msg);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(HeadlessNowMs(), 20u) << "the replaced period counts";

    received.clear();
    MSG forged{window, WM_TIMER, 1, (LPARAM)CountingTimerProc, 0, {0, 0}};
    DispatchMessageA(&forged);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(KillTimer(nullptr, thread));
    EXPECT_TRUE(KillTimer(window, 1));
    EXPECT_EQ(UserLiveTimerCount(), 0);
}

TEST_F(User32Test, FirstPaintErasesWithTheClassBrush) {
    HBRUSH brush = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hbrBackground = brush;
    windowClass.lpszClassName = "Brushed";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "Brushed", "", WS_POPUP | WS_VISIBLE, 0, 0, 8, 6, nullptr, nullptr, nullptr,
                                  nullptr);
    MSG msg;
    while (Peek(&msg)) DispatchMessageA(&msg);
    EXPECT_EQ(MessagesOf(window), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_PAINT, WM_ERASEBKGND}));
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(HeadlessShownPixels(window, &pixels, nullptr, nullptr));
    ASSERT_EQ(pixels.size(), 48u);
    for (uint32_t pixel : pixels) ASSERT_EQ(pixel, 0x102030u);
    DestroyWindow(window);
    DeleteObject(brush);
}

TEST_F(User32Test, WindowsWithoutPaintValidationKeepGettingPaint) {
    HWND window = Create();
    handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT*) { return message == WM_PAINT; };
    MSG msg;
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(Peek(&msg));
        EXPECT_EQ(msg.message, (UINT)WM_PAINT);
        DispatchMessageA(&msg);
    }
    UserValidateWindow(window);
    EXPECT_FALSE(Peek(&msg));
}

TEST_F(User32Test, ForeignWindowsAnswerQueriesThroughTheBackend) {
    HWND host = HeadlessAddForeignWindow("HostClass", "Display Properties", RECT{0, 0, 200, 150});
    HWND hostChild = HeadlessAddForeignWindow("Pane", "", RECT{5, 5, 157, 117}, host);
    RECT client;
    ASSERT_TRUE(GetClientRect(hostChild, &client));
    EXPECT_EQ(client.right, 152);
    EXPECT_EQ(client.bottom, 112);
    EXPECT_EQ(GetParent(hostChild), host);
    EXPECT_TRUE(IsWindow(hostChild));
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(host, WM_HELP, 0, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DestroyWindow(host));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);

    // Ours first, then the display's.
    HWND ours = Create(nullptr, WS_POPUP, "Display Properties");
    EXPECT_EQ(FindWindowA("TestClass", "display properties"), ours);
    EXPECT_EQ(FindWindowA("HostClass", "Display Properties"), host);
    EXPECT_EQ(FindWindowA("HostClass", "Other"), nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Display Properties"), ours);
}

TEST_F(User32Test, AWindowWhoseParentGoesIsDestroyedWithoutTheBackend) {
    HWND host = HeadlessAddForeignWindow("HostClass", "", RECT{0, 0, 100, 100});
    HWND child = Create(host, WS_CHILD | WS_VISIBLE);
    ASSERT_NE(child, nullptr);
    received.clear();
    HeadlessScheduleWindowDestroy(500, host);
    HeadlessAdvanceClock(500);
    EXPECT_EQ(MessagesOf(child), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(host));
    EXPECT_EQ(UserLiveWindowCount(), 0);
}

TEST_F(User32Test, CloseRequestPostsCloseToEachRootWindow) {
    HWND first = Create(nullptr, WS_POPUP);
    Create(first, WS_CHILD);  // a child gets no close request of its own
    HWND host = HeadlessAddForeignWindow("HostClass", "", RECT{0, 0, 100, 100});
    HWND preview = Create(host, WS_CHILD);
    LayerRequestClose();
    std::vector<HWND> closed;
    MSG msg;
    while (Peek(&msg)) {
        if (msg.message == WM_CLOSE) closed.push_back(msg.hwnd);
    }
    EXPECT_EQ(closed, (std::vector<HWND>{first, preview}));
}

TEST_F(User32Test, ScreenSaverRunningStateReturnsThePreviousOne) {
    BOOL previous = 5;
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 1, &previous, 0));
    EXPECT_EQ(previous, FALSE);
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 0, &previous, 0));
    EXPECT_EQ(previous, TRUE);
    EXPECT_FALSE(UserScreenSaverRunning());
    std::vector<std::string> calls = TraceCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SystemParametersInfoA(97, 1, out, 0)"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SystemParametersInfoA(97, 0, out, 0)"), 1);
}

TEST_F(User32Test, InjectedFaultsFailTheirCalls) {
    HWND window = Create();
    FailSetTimer(true);
    EXPECT_EQ(SetTimer(window, 1, 70, nullptr), 0u);
    FailCreateWindow(true);
    EXPECT_EQ(Create(), nullptr);
    FailRegisterClass(true);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = "Fresh";
    EXPECT_EQ(RegisterClassA(&windowClass), 0);
    EXPECT_EQ(UserLiveWindowCount(), 1);
}

TEST_F(User32Test, AFailedCursorReadLeavesThePointAsItWas) {
    HWND window = Create();
    HeadlessSetCursorPos(30, 40);
    HeadlessFailCursorPos(true);
    POINT point{7, 9};
    SetLastError(0);
    EXPECT_FALSE(GetCursorPos(&point));
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(point.x, 7);
    EXPECT_EQ(point.y, 9);
    // The mouse still reaches the window; only the read fails.
    HeadlessScheduleCursorMove(10, 50, 60);
    HeadlessPumpMessages(20);
    EXPECT_EQ(MessagesOf(window).back(), (UINT)WM_MOUSEMOVE);
    HeadlessFailCursorPos(false);
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 50);
    EXPECT_EQ(point.y, 60);
}

TEST_F(User32Test, GetMessageEndsWhenNothingCanEverArrive) {
    Create();
    MSG msg;
    while (Peek(&msg)) DispatchMessageA(&msg);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
}
}  // namespace
