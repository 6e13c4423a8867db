// The animation window procedure: on creation it takes the timer, the bounce sound, the mask and
// the ball set; on every tick it moves the balls and draws one frame; on destruction it releases
// the sound and the timer. Every other message goes on to the close policy.
#include "animation/animation_window.h"

#include <cstdlib>
#include <ctime>

#include "animation/balls.h"
#include "animation/frame.h"
#include "host/close_policy.h"
#include "sound/wave_player.h"
#include "sound/wave_slots.h"

namespace {
LRESULT StartAnimation(HWND window) {
    animationState.timerId = SetTimer(window, ANIMATION_TIMER_ID, ANIMATION_TIMER_MS, nullptr);
    if (animationState.timerId == 0) {
        MessageBoxA(window, "No available timer!", "plivox", MB_OK);
        return -1;
    }
    animationState.soundSlot = LoadWaveResource("ballsound");
    if (animationState.soundSlot >= 0) animationState.soundMuted = 0;
    animationState.maskBitmap = LoadBitmapA(GetModuleHandleA(nullptr), "mask");
    srand((unsigned)time(nullptr));
    InitBalls();
    return 0;
}

void AnimateTick(HWND window) {
    CleanUpFinishedPlaybacks();
    HDC windowDC = GetDC(window);
    RECT client = {};
    GetClientRect(window, &client);
    MoveBalls(&client);
    DrawFrame(windowDC, &client);
    ReleaseDC(window, windowDC);
    if (++animationState.tickCount > TICK_COUNT_LIMIT) animationState.tickCount = 0;
}

void StopAnimation(HWND window) {
    if (animationState.soundSlot >= 0) ReleaseWaveSlot(animationState.soundSlot);
    KillTimer(window, animationState.timerId);
    PostQuitMessage(0);
}
}  // namespace

LRESULT AnimationWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return StartAnimation(window);
    case WM_TIMER:
        AnimateTick(window);
        return 0;
    case WM_DESTROY:
        StopAnimation(window);
        return 0;
    default:
        return SaverDefaultProc(window, message, wParam, lParam);
    }
}
