// The ball set, the animation's process-wide state, and the motion of the balls.
#pragma once

#include "platform/win32.h"

constexpr int BALL_COUNT = 4;
constexpr int32_t SPEED_CYCLE_TICKS = 30;
constexpr int32_t SPEED_MAX = 15;

struct Ball {
    int32_t width;
    int32_t height;
    int32_t x;
    int32_t y;
    int32_t dx;
    int32_t dy;
    HBITMAP bitmap;
    int32_t speed;
};

struct AnimationState {
    UINT_PTR timerId;
    HBITMAP maskBitmap;
    int32_t tickCount;
    int32_t soundSlot;
    int32_t soundMuted;
};

extern Ball balls[BALL_COUNT];
extern AnimationState animationState;

void InitBalls(void);
void MoveBalls(const RECT* client);
