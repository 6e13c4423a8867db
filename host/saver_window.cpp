// The animated modes: RunSaver puts the saver window on the screen (a child filling the preview
// window, or a topmost pop-up over the whole screen) and runs the message loop until the window
// is destroyed. SaverFrameProc is the first of the three procedures every message of that window
// passes through: SaverFrameProc, AnimationWndProc, SaverDefaultProc.
#include "host/saver_window.h"

#include "animation/animation_window.h"
#include "host/password.h"
#include "host/saver_host.h"
#include "resources/resource_ids.h"

namespace {
const char SAVER_CLASS_NAME[] = "WindowsScreenSaverClass";
const char FULLSCREEN_TITLE[] = "Screen Saver";
const char PREVIEW_TITLE[] = "Preview";
constexpr UINT SAVER_CLASS_STYLE = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
constexpr DWORD PREVIEW_STYLE = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
constexpr DWORD FULLSCREEN_STYLE = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

struct SaverGeometry {
    DWORD exStyle;
    DWORD style;
    const char* title;
    int x, y, width, height;
};

SaverGeometry PreviewGeometry(HWND parent) {
    RECT client = {};
    GetClientRect(parent, &client);
    return {0, PREVIEW_STYLE, PREVIEW_TITLE, 0, 0, client.right, client.bottom};
}

SaverGeometry FullScreenGeometry(void) {
    RECT screen = {};
    HDC screenDC = GetDC(nullptr);
    GetClipBox(screenDC, &screen);
    ReleaseDC(nullptr, screenDC);
    return {WS_EX_TOPMOST, FULLSCREEN_STYLE, FULLSCREEN_TITLE, screen.left, screen.top,
            screen.right - screen.left, screen.bottom - screen.top};
}

void RunMessageLoop(void) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
}  // namespace

void SetSaverRunning(BOOL running) {
    if (!saverHost.legacyPlatform) return;
    BOOL previous = FALSE;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running, &previous, 0);
}

void RunSaver(HWND parent) {
    WNDCLASSA saverClass = {};
    saverClass.style = SAVER_CLASS_STYLE;
    saverClass.lpfnWndProc = SaverFrameProc;
    saverClass.hInstance = saverHost.instance;
    saverClass.hIcon = LoadIconA(saverHost.instance, MAKEINTRESOURCEA(SAVER_ICON_ID));
    saverClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    saverClass.lpszClassName = SAVER_CLASS_NAME;

    SaverGeometry geometry;
    if (parent) {
        geometry = PreviewGeometry(parent);
    } else {
        HWND running = FindWindowA(SAVER_CLASS_NAME, FULLSCREEN_TITLE);
        if (running && IsWindow(running)) {
            SetForegroundWindow(running);
            return;
        }
        geometry = FullScreenGeometry();
    }

    if (!RegisterClassA(&saverClass)) return;

    if (saverHost.legacyPlatform) {
        LoadPasswordVerifier();
        saverHost.autoPlayMessage = RegisterWindowMessageA("QueryCancelAutoPlay");
    }
    SetSaverRunning(TRUE);

    HWND window = CreateWindowExA(geometry.exStyle, SAVER_CLASS_NAME, geometry.title, geometry.style, geometry.x,
                                  geometry.y, geometry.width, geometry.height, parent, nullptr, saverHost.instance,
                                  nullptr);
    if (window) {
        if (saverHost.mode != SAVER_MODE_PREVIEW) SetForegroundWindow(window);
        RunMessageLoop();
    }

    SetSaverRunning(FALSE);
    if (saverHost.legacyPlatform) UnloadPasswordVerifier();
}

LRESULT CALLBACK SaverFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        GetCursorPos(&saverHost.lastCursor);
        if (saverHost.mode != SAVER_MODE_PREVIEW) SetCursor(nullptr);
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        if (saverHost.mode == SAVER_MODE_PREVIEW) {
            HWND parent = GetParent(window);
            if (parent && IsWindow(parent)) PostMessageA(parent, message, (WPARAM)parent, lParam);
            return 1;
        }
        break;
    }
    return AnimationWndProc(window, message, wParam, lParam);
}
