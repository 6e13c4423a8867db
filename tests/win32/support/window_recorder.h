// The fixture of the user32 tests on both implementations: a window class whose procedure
// records every message it gets and can answer some of them itself.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include "tests/win32/support/platform_under_test.h"

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Received> received;
// Per-test answers: a message handled here returns the given result instead of DefWindowProcA's.
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;
inline CREATESTRUCTA lastCreate;

inline LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({window, message, wParam, lParam});
    if (message == WM_CREATE) lastCreate = *(const CREATESTRUCTA*)lParam;
    LRESULT result = 0;
    if (handler && handler(window, message, wParam, lParam, &result)) return result;
    return DefWindowProcA(window, message, wParam, lParam);
}

inline std::vector<UINT> MessagesOf(HWND window) {
    std::vector<UINT> messages;
    for (const Received& entry : received) {
        if (entry.window == window) messages.push_back(entry.message);
    }
    return messages;
}

// The messages of the given kinds that the window got, in order: the platform sends others on
// the way (sizes, positions, activation) that a test of these kinds leaves aside.
inline std::vector<UINT> MessagesAmong(HWND window, std::initializer_list<UINT> kinds) {
    std::vector<UINT> messages;
    for (UINT message : MessagesOf(window)) {
        if (std::find(kinds.begin(), kinds.end(), message) != kinds.end()) messages.push_back(message);
    }
    return messages;
}

inline const HINSTANCE instance = (HINSTANCE)(uintptr_t)0x00400000;

class User32Test : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        received.clear();
        handler = nullptr;
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = "TestClass";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }

    void TearDown() override {
        handler = nullptr;
        ForgetWindows();
        ForgetWindowClass("TestClass", instance);
    }

    // Tests that need no painting make hidden windows: Wine, with no window manager on its X
    // display, takes about 2 s to take a shown top-level window off the screen.
    HWND Create(HWND parent = nullptr, DWORD style = WS_POPUP | WS_VISIBLE, const char* title = "Test") {
        return CreateWindowExA(0, "TestClass", title, style, 10, 20, 300, 200, parent, nullptr, instance, nullptr);
    }

    // Takes one message without waiting on the clock.
    bool Peek(MSG* msg) { return PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE) != 0; }
};
