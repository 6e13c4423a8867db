// user32's windows, classes, message queue and timers where the headless bench shows what
// happened: live counts, the virtual clock, injected input and foreign windows. The tests that
// speak only Win32 are in tests/win32/user32_win32_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/headless/headless.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"
#include "tests/win32/support/window_recorder.h"

namespace {
TEST_F(User32Test, CreationSendsNcCreateAndCreateWithTheCreationRecord) {
    int param = 7;
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "testclass", "Title", WS_POPUP | WS_VISIBLE, 10, 20, 300, 200,
                                  nullptr, nullptr, instance, &param);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(MessagesOf(window), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(lastCreate.lpCreateParams, &param);
    EXPECT_EQ(lastCreate.x, 10);
    EXPECT_EQ(lastCreate.y, 20);
    EXPECT_EQ(lastCreate.cx, 300);
    EXPECT_EQ(lastCreate.cy, 200);
    EXPECT_EQ((DWORD)lastCreate.style, (DWORD)(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(lastCreate.dwExStyle, (DWORD)WS_EX_TOPMOST);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(UserLiveWindowCount(), 1);
}

TEST_F(User32Test, DestroyRunsOwnedThenWindowThenChildrenAndRemovesTimers) {
    HWND parent = Create();
    HWND child = Create(parent, WS_CHILD | WS_VISIBLE);
    HWND owned = Create(parent, WS_POPUP);
    ASSERT_TRUE(child && owned);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetParent(owned), parent);
    ASSERT_NE(SetTimer(parent, 1, 70, nullptr), 0u);
    ASSERT_NE(SetTimer(child, 2, 70, nullptr), 0u);
    PostMessageA(child, WM_USER, 0, 0);
    received.clear();

    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Received& entry : received) order.emplace_back(entry.window, entry.message);
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{owned, WM_DESTROY},
                                                          {owned, WM_NCDESTROY},
                                                          {parent, WM_DESTROY},
                                                          {child, WM_DESTROY},
                                                          {child, WM_NCDESTROY},
                                                          {parent, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(parent) || IsWindow(child) || IsWindow(owned));
    EXPECT_EQ(UserLiveWindowCount(), 0);
    EXPECT_EQ(UserLiveTimerCount(), 0);
    MSG msg;
    EXPECT_FALSE(Peek(&msg)) << "messages of a destroyed window are gone";
    HeadlessWindowInfo info;
    ASSERT_TRUE(HeadlessGetWindowRecord(parent, &info));
    EXPECT_FALSE(info.alive) << "the native window is destroyed";
}

TEST_F(User32Test, CreateResultOfMinusOneDestroysTheWindowAndFails) {
    handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_CREATE) return false;
        *result = -1;
        return true;
    };
    EXPECT_EQ(Create(), nullptr);
    std::vector<UINT> messages;
    for (const Received& entry : received) messages.push_back(entry.message);
    EXPECT_EQ(messages, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(UserLiveWindowCount(), 0);
    ASSERT_EQ(HeadlessCreatedWindows().size(), 1u);
    HeadlessWindowInfo info;
    ASSERT_TRUE(HeadlessGetWindowRecord(HeadlessCreatedWindows()[0], &info));
    EXPECT_FALSE(info.alive);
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

TEST_F(User32Test, TimersReplaceByIdAndThreadTimersGetFreshIds) {
    HWND window = Create();
    EXPECT_EQ(SetTimer(window, 1, 70, nullptr), 1u);
    EXPECT_EQ(SetTimer(window, 1, 20, nullptr), 1u) << "the same id replaces the timer";
    EXPECT_EQ(UserLiveTimerCount(), 1);
    UINT_PTR a = SetTimer(nullptr, 1, 30, CountingTimerProc);
    UINT_PTR b = SetTimer(nullptr, 1, 30, CountingTimerProc);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(SetTimer(nullptr, a, 40, CountingTimerProc), a) << "an existing thread timer keeps its id";
    EXPECT_EQ(UserLiveTimerCount(), 3);

    MSG msg;
    while (Peek(&msg)) DispatchMessageA(&msg);
    received.clear();
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(HeadlessNowMs(), 20u) << "the replaced period counts";
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);  // b at 30
    EXPECT_EQ(msg.hwnd, nullptr);
    DispatchMessageA(&msg);
    EXPECT_EQ(received.size(), 1u) << "the timer procedure runs on dispatch";

    // A WM_TIMER that names a procedure SetTimer never registered is not called.
    received.clear();
    MSG forged{window, WM_TIMER, 1, (LPARAM)CountingTimerProc, 0, {0, 0}};
    DispatchMessageA(&forged);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(KillTimer(nullptr, a));
    EXPECT_TRUE(KillTimer(nullptr, b));
    EXPECT_TRUE(KillTimer(window, 1));
    EXPECT_EQ(UserLiveTimerCount(), 0);
}

TEST_F(User32Test, DefaultProcedureAnswers) {
    HWND window = Create();
    EXPECT_EQ(DefWindowProcA(window, WM_NCHITTEST, 0, 0), HTCLIENT);
    EXPECT_EQ(DefWindowProcA(window, WM_USER, 1, 2), 0);
    SetCursor(nullptr);
    EXPECT_EQ(DefWindowProcA(window, WM_SETCURSOR, (WPARAM)window, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
    EXPECT_EQ(SetCursor(nullptr), LoadCursorA(nullptr, IDC_ARROW)) << "the class cursor was set";
    EXPECT_TRUE(HeadlessCursorShown() == false);
    EXPECT_EQ(DefWindowProcA(window, WM_SETCURSOR, (WPARAM)window, MAKELPARAM(HTCAPTION, WM_MOUSEMOVE)), FALSE);

    // A visible window is painted once; DefWindowProcA validates it.
    MSG msg;
    ASSERT_TRUE(Peek(&msg));
    EXPECT_EQ(msg.message, (UINT)WM_PAINT);
    DispatchMessageA(&msg);
    EXPECT_FALSE(Peek(&msg));

    DefWindowProcA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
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
    HeadlessFailSetTimer(true);
    EXPECT_EQ(SetTimer(window, 1, 70, nullptr), 0u);
    HeadlessFailCreateWindow(true);
    EXPECT_EQ(Create(), nullptr);
    HeadlessFailRegisterClass(true);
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
