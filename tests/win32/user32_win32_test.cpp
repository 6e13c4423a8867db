// user32 on both implementations, in Win32 calls only: creation and destruction messages, the
// default procedure, timers, the quit message, message filters, character translation, retrieval
// order, dialogs made from the real template, bad handles, class registration and registered
// messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/win32/support/window_recorder.h"

namespace {
TEST_F(User32Test, CreationSendsNcCreateThenCreateWithTheCreationRecord) {
    int param = 7;
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "testclass", "Title", WS_POPUP, 10, 20, 300, 200, nullptr, nullptr,
                                  instance, &param);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(MessagesAmong(window, {WM_NCCREATE, WM_CREATE}), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(lastCreate.lpCreateParams, &param);
    EXPECT_EQ(lastCreate.hInstance, instance);
    EXPECT_EQ(lastCreate.x, 10);
    EXPECT_EQ(lastCreate.y, 20);
    EXPECT_EQ(lastCreate.cx, 300);
    EXPECT_EQ(lastCreate.cy, 200);
    EXPECT_EQ((DWORD)lastCreate.style, (DWORD)WS_POPUP);
    EXPECT_EQ(lastCreate.dwExStyle, (DWORD)WS_EX_TOPMOST);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(UserLiveWindowCount(), 1);
}

// WM_CREATE answered with -1: "the window is destroyed and the CreateWindowEx or CreateWindow
// function returns a NULL handle". The window procedure sees it go.
HWND CreateRefused(void) {
    handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_CREATE) return false;
        *result = -1;
        return true;
    };
    EXPECT_EQ(CreateWindowExA(0, "TestClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr), nullptr);
    EXPECT_FALSE(received.empty());
    return received.empty() ? nullptr : received[0].window;
}

TEST_F(User32Test, CreateResultOfMinusOneDestroysTheWindowAndFails) {
    HWND refused = CreateRefused();
    std::vector<UINT> messages = MessagesAmong(refused, {WM_NCCREATE, WM_CREATE, WM_NCDESTROY});
    EXPECT_EQ(messages, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_NCDESTROY}));
    EXPECT_EQ(MessagesOf(refused).back(), (UINT)WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(refused));
    EXPECT_EQ(UserLiveWindowCount(), 0);
}

// A destroyed window gets WM_DESTROY and then WM_NCDESTROY, a refused one as any other.
TEST_F(User32Test, ARefusedWindowGetsWmDestroyBeforeWmNcDestroy) {
    if (OnWine()) GTEST_SKIP() << "Wine 8 sends a window refused by WM_CREATE only WM_NCDESTROY";
    HWND refused = CreateRefused();
    EXPECT_EQ(MessagesAmong(refused, {WM_CREATE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

// Owned windows go first; then the window gets WM_DESTROY before its children and WM_NCDESTROY
// after them. Messages posted to the windows go with them.
TEST_F(User32Test, DestroyRunsOwnedThenWindowThenChildren) {
    HWND parent = Create(nullptr, WS_POPUP);
    HWND child = Create(parent, WS_CHILD | WS_VISIBLE);
    HWND owned = Create(parent, WS_POPUP);
    ASSERT_TRUE(child && owned);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetParent(owned), parent) << "a pop-up's owner";
    ASSERT_NE(SetTimer(parent, 1, 70, nullptr), 0u);
    ASSERT_NE(SetTimer(child, 2, 70, nullptr), 0u);
    PostMessageA(child, WM_USER, 0, 0);
    received.clear();

    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Received& entry : received) {
        if (entry.message == WM_DESTROY || entry.message == WM_NCDESTROY) order.emplace_back(entry.window, entry.message);
    }
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{owned, WM_DESTROY},
                                                          {owned, WM_NCDESTROY},
                                                          {parent, WM_DESTROY},
                                                          {child, WM_DESTROY},
                                                          {child, WM_NCDESTROY},
                                                          {parent, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(parent) || IsWindow(child) || IsWindow(owned));
    EXPECT_EQ(UserLiveWindowCount(), 0);
    MSG msg;
    EXPECT_FALSE(Peek(&msg)) << "messages of a destroyed window are gone";
}

// DefWindowProcA: the client area for a point inside a window without a frame; the class cursor
// over the client area and the arrow elsewhere, answering FALSE (a parent's TRUE would end its
// child's processing); validation on WM_PAINT and destruction on WM_CLOSE.
TEST_F(User32Test, DefaultProcedureAnswers) {
    HWND window = Create();  // at 10, 20, 300 x 200
    EXPECT_EQ(DefWindowProcA(window, WM_NCHITTEST, 0, MAKELPARAM(50, 60)), HTCLIENT);
    EXPECT_EQ(DefWindowProcA(window, WM_USER, 1, 2), 0);
    for (WORD hit : {(WORD)HTCLIENT, (WORD)HTCAPTION}) {
        SCOPED_TRACE(hit);
        SetCursor(nullptr);
        EXPECT_EQ(DefWindowProcA(window, WM_SETCURSOR, (WPARAM)window, MAKELPARAM(hit, WM_MOUSEMOVE)), FALSE);
        EXPECT_EQ(SetCursor(nullptr), LoadCursorA(nullptr, IDC_ARROW));
    }

    // A visible window is painted once; DefWindowProcA validates it.
    MSG msg;
    int paints = 0;
    while (Peek(&msg)) {
        if (msg.message == WM_PAINT) paints++;
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(paints, 1);

    DefWindowProcA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
}

void CALLBACK RecordingTimerProc(HWND window, UINT message, UINT_PTR id, DWORD) {
    received.push_back({window, message, id, 0});
}

// A window's timer is replaced by its id; a timer without a window gets an id of its own, and
// its procedure runs when its WM_TIMER is dispatched.
TEST_F(User32Test, TimersReplaceByIdAndThreadTimersGetFreshIds) {
    HWND window = Create(nullptr, WS_POPUP);
    EXPECT_EQ(SetTimer(window, 1, 70, nullptr), 1u);
    EXPECT_EQ(SetTimer(window, 1, 5000, nullptr), 1u) << "the same id replaces the timer";
    UINT_PTR a = SetTimer(nullptr, 1, 10, RecordingTimerProc);
    UINT_PTR b = SetTimer(nullptr, 1, 5000, RecordingTimerProc);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(SetTimer(nullptr, a, 20, RecordingTimerProc), a) << "an existing thread timer keeps its id";

    received.clear();
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message != WM_TIMER) continue;
        EXPECT_EQ(msg.hwnd, nullptr);
        EXPECT_EQ(msg.wParam, a);
        DispatchMessageA(&msg);
        break;
    }
    ASSERT_EQ(received.size(), 1u) << "the timer procedure runs on dispatch";
    EXPECT_EQ(received[0].message, (UINT)WM_TIMER);
    EXPECT_EQ(received[0].wParam, a);
    EXPECT_TRUE(KillTimer(nullptr, a));
    EXPECT_TRUE(KillTimer(nullptr, b));
    EXPECT_TRUE(KillTimer(window, 1));
}

TEST_F(User32Test, GetMessageReturnsZeroAtQuitAfterPostedMessages) {
    HWND window = Create(nullptr, WS_POPUP);
    PostMessageA(window, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, (UINT)WM_USER);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(User32Test, GetMessageFiltersByWindowAndRange) {
    HWND first = Create(nullptr, WS_POPUP);
    HWND second = Create(nullptr, WS_POPUP);
    PostMessageA(first, WM_USER, 0, 0);
    PostMessageA(second, WM_USER + 1, 0, 0);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, second, 0, 0), 1);
    EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
    ASSERT_EQ(GetMessageA(&msg, nullptr, WM_USER, WM_USER), 1);
    EXPECT_EQ(msg.hwnd, first);
}

TEST_F(User32Test, TranslateMessagePostsCharactersOfCharacterKeys) {
    HWND window = Create(nullptr, WS_POPUP);
    MSG msg;
    while (Peek(&msg)) DispatchMessageA(&msg);
    MSG keys[] = {{window, WM_KEYDOWN, 'Q', 1, 0, {0, 0}},
                  {window, WM_SYSKEYDOWN, 'X', 1 << 29, 0, {0, 0}},
                  {window, WM_KEYDOWN, VK_SHIFT, 1, 0, {0, 0}},
                  {window, WM_KEYUP, 'Q', 1, 0, {0, 0}}};
    for (const MSG& key : keys) EXPECT_TRUE(TranslateMessage(&key));
    ASSERT_TRUE(Peek(&msg));
    EXPECT_EQ(msg.message, (UINT)WM_CHAR);
    EXPECT_EQ(msg.wParam, (WPARAM)'q');
    ASSERT_TRUE(Peek(&msg));
    EXPECT_EQ(msg.message, (UINT)WM_SYSCHAR);
    EXPECT_FALSE(Peek(&msg));
    MSG other{window, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateMessage(&other));
}
// A window timer posts WM_TIMER with its id to its window until KillTimer; another timer serves
// as the clock, as nothing here may wait on an empty queue.
TEST_F(User32Test, TimersTickForTheirWindowUntilKilled) {
    HWND window = Create(nullptr, WS_POPUP);
    ASSERT_EQ(SetTimer(window, 7, 10, nullptr), 7u);
    MSG msg;
    int ticks = 0;
    while (ticks < 3 && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) {
            EXPECT_EQ(msg.hwnd, window);
            EXPECT_EQ(msg.wParam, 7u);
            ticks++;
        }
        DispatchMessageA(&msg);
    }
    EXPECT_TRUE(KillTimer(window, 7));
    EXPECT_FALSE(KillTimer(window, 7)) << "a killed timer is gone";
    ASSERT_EQ(SetTimer(window, 8, 50, nullptr), 8u);
    std::vector<WPARAM> timers;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message != WM_TIMER) continue;
        timers.push_back(msg.wParam);
        if (msg.wParam == 8) break;
    }
    EXPECT_EQ(timers, (std::vector<WPARAM>{8}));
    EXPECT_TRUE(KillTimer(window, 8));
}

// Posted messages come before the paint of an invalid window, and the paint before a timer.
TEST_F(User32Test, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
    HWND window = Create();
    ASSERT_NE(SetTimer(window, 1, 1, nullptr), 0u);
    PostMessageA(window, WM_USER, 0, 0);
    std::vector<UINT> order;
    MSG msg;
    while (order.size() < 3 && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_USER || msg.message == WM_PAINT || msg.message == WM_TIMER) order.push_back(msg.message);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
    KillTimer(window, 1);
}

// Dialogs from the real template: the procedure gets WM_INITDIALOG with the initial parameter,
// the dialog manager turns Esc into IDCANCEL and Enter (no default button) into IDOK, and
// DialogBoxParamA returns what EndDialog was given.
std::vector<WPARAM> dialogCommands;
LPARAM dialogInitParameter;
WPARAM dialogKey;

INT_PTR CALLBACK KeyedDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        dialogInitParameter = lParam;
        PostMessageA(dialog, WM_KEYDOWN, dialogKey, 1);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    dialogCommands.push_back(wParam);
    EndDialog(dialog, 100 + LOWORD(wParam));
    return TRUE;
}

TEST_F(User32Test, DialogsFromTheTemplateEndWithTheResultOfEndDialog) {
    const struct {
        WPARAM key;
        WPARAM command;
    } cases[] = {{VK_ESCAPE, IDCANCEL}, {VK_RETURN, IDOK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        dialogCommands.clear();
        dialogInitParameter = 0;
        dialogKey = c.key;
        EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(CONFIGURE_DIALOG_ID), nullptr,
                                  KeyedDialogProc, 42),
                  (INT_PTR)(100 + c.command));
        EXPECT_EQ(dialogInitParameter, 42);
        EXPECT_EQ(dialogCommands, (std::vector<WPARAM>{c.command}));
    }
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(999), nullptr, KeyedDialogProc, 0), -1)
        << "no such template";
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(CONFIGURE_DIALOG_ID),
                              (HWND)(uintptr_t)0x00ABCDE0, KeyedDialogProc, 0),
              0)
        << "an owner that is no window gives 0, as the documentation says";
    EXPECT_EQ(UserLiveWindowCount(), 0);
}

// The modal loop of DialogBoxParamA dispatches the messages of the thread's other windows: a
// timer of another window ticks on, and its third tick ends the dialog.
HWND shownDialog;

INT_PTR CALLBACK CancellingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        shownDialog = dialog;
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
}

TEST_F(User32Test, TheModalLoopDispatchesTheMessagesOfOtherWindows) {
    HWND other = Create(nullptr, WS_POPUP);
    int ticks = 0;
    handler = [&ticks](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_TIMER && ++ticks == 3) PostMessageA(shownDialog, WM_KEYDOWN, VK_ESCAPE, 1);
        return false;
    };
    ASSERT_NE(SetTimer(other, 1, 10, nullptr), 0u);
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(CONFIGURE_DIALOG_ID), nullptr,
                              CancellingDialogProc, 0),
              IDCANCEL);
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(KillTimer(other, 1));
}

// The documentation names the failure result of each call and leaves the error to GetLastError
// without naming it; the codes below are the platform's. Wine 8 differs for some (see wineError).
TEST_F(User32Test, BadHandlesGiveFailureResults) {
    const DWORD CLASS_DOES_NOT_EXIST = 1411;  // ERROR_CLASS_DOES_NOT_EXIST, which the layer never gives
    const HWND bogus = (HWND)(uintptr_t)0x00ABCDE0;
    RECT rect;
    MSG msg;
    struct Case {
        const char* call;
        std::function<bool()> failed;
        DWORD error;
        DWORD wineError;  // 0: the same
    };
    const Case cases[] = {
        {"DestroyWindow", [&] { return !DestroyWindow(bogus); }, ERROR_INVALID_WINDOW_HANDLE, ERROR_ACCESS_DENIED},
        {"GetClientRect", [&] { return !GetClientRect(bogus, &rect); }, ERROR_INVALID_WINDOW_HANDLE, 0},
        {"GetParent", [&] { return !GetParent(bogus); }, ERROR_INVALID_WINDOW_HANDLE, 0},
        {"SetTimer", [&] { return SetTimer(bogus, 1, 70, nullptr) == 0; }, ERROR_INVALID_WINDOW_HANDLE,
         ERROR_INVALID_HANDLE},
        {"KillTimer", [&] { return !KillTimer(bogus, 1); }, ERROR_INVALID_WINDOW_HANDLE, ERROR_INVALID_HANDLE},
        {"PostMessageA", [&] { return !PostMessageA(bogus, WM_CLOSE, 0, 0); }, ERROR_INVALID_WINDOW_HANDLE, 0},
        {"SendMessageA", [&] { return SendMessageA(bogus, WM_CLOSE, 0, 0) == 0; }, ERROR_INVALID_WINDOW_HANDLE, 0},
        {"GetMessageA", [&] { return GetMessageA(&msg, bogus, 0, 0) == -1; }, ERROR_INVALID_WINDOW_HANDLE, 0},
        {"SetForegroundWindow", [&] { return !SetForegroundWindow(bogus); }, ERROR_INVALID_WINDOW_HANDLE, 0},
        {"CreateWindowExA child of no window", [&] { return Create(bogus, WS_CHILD) == nullptr; },
         ERROR_INVALID_WINDOW_HANDLE, 0},
        {"CreateWindowExA unknown class",
         [&] {
             return !CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
         },
         ERROR_CANNOT_FIND_WND_CLASS, CLASS_DOES_NOT_EXIST},
        {"KillTimer of no timer", [&] { return !KillTimer(nullptr, 99); }, ERROR_INVALID_PARAMETER, 0},
    };
    for (const Case& entry : cases) {
        SetLastError(0);
        EXPECT_TRUE(entry.failed()) << entry.call;
        EXPECT_EQ(GetLastError(), OnWine() && entry.wineError ? entry.wineError : entry.error) << entry.call;
    }
    EXPECT_FALSE(IsWindow(bogus));
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_EQ(UserLiveWindowCount(), 0);
}

// "The function fails if ... lpMsg is an invalid pointer", with the result -1.
TEST_F(User32Test, GetMessageWithoutARecordFails) {
    if (OnWine()) GTEST_SKIP() << "Wine 8 waits for a message for a NULL record instead of failing";
    SetLastError(0);
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

// Class names are atoms, which match without regard to case, and a class is the module's own: the
// same name fails for the same instance and is free for another.
TEST_F(User32Test, ClassRegistrationIsPerInstanceAndIgnoresCase) {
    const HINSTANCE other = (HINSTANCE)(uintptr_t)0x10000000;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "TESTCLASS";
    SetLastError(0);
    EXPECT_EQ(RegisterClassA(&windowClass), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_ALREADY_EXISTS);
    windowClass.hInstance = other;
    EXPECT_NE(RegisterClassA(&windowClass), 0);
    ForgetWindowClass("TestClass", other);
}

// Registered messages are numbered from 0xC000 to 0xFFFF, one number for each name.
TEST_F(User32Test, RegisteredMessagesShareNumbersByName) {
    UINT first = RegisterWindowMessageA("QueryCancelAutoPlay");
    EXPECT_GE(first, 0xC000u);
    EXPECT_LE(first, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageA("QueryCancelAutoPlay"), first);
    UINT another = RegisterWindowMessageA("Another");
    EXPECT_GE(another, 0xC000u);
    EXPECT_NE(another, first);
}
}  // namespace
