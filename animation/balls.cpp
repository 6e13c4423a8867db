// The ball set and its motion: each ball starts in the top-left corner at a random speed of its
// own band, moves one step per tick, bounces off the client edges with a sound, and all speeds
// step together every SPEED_CYCLE_TICKS ticks.
#include "animation/balls.h"

#include <cstdlib>

#include "sound/wave_player.h"

Ball balls[BALL_COUNT];
AnimationState animationState = {0, nullptr, 0, 0, 1};

namespace {
const char* const ballPictures[BALL_COUNT] = {"ballblu", "ballgrn", "ballmag", "ballora"};

void Bounce(void) {
    if (animationState.soundMuted == 0) PlayWaveSlot(animationState.soundSlot);
}
}  // namespace

void InitBalls(void) {
    for (int i = 0; i < BALL_COUNT; i++) {
        Ball& ball = balls[i];
        ball = Ball{};
        ball.bitmap = LoadBitmapA(GetModuleHandleA(nullptr), ballPictures[i]);
        BITMAP description = {};
        GetObjectA(ball.bitmap, sizeof description, &description);
        ball.width = description.bmWidth;
        ball.height = description.bmHeight;
        ball.speed = rand() % 4 + 4 * i + 1;
        ball.dx = ball.speed;
        ball.dy = ball.speed;
    }
}

void MoveBalls(const RECT* client) {
    for (Ball& ball : balls) {
        if (animationState.tickCount % SPEED_CYCLE_TICKS == 0 && ++ball.speed > SPEED_MAX) ball.speed = 1;

        ball.x += ball.dx;
        ball.y += ball.dy;

        if (ball.x < 0) {
            ball.x = 0;
            ball.dx = ball.speed;
            Bounce();
        } else if (ball.x + ball.width > client->right) {
            ball.x = client->right - ball.width;
            ball.dx = -ball.speed;
            Bounce();
        }

        if (ball.y < 0) {
            ball.y = 0;
            ball.dy = ball.speed;
            Bounce();
        } else if (ball.y + ball.height > client->bottom) {
            ball.y = client->bottom - ball.height;
            ball.dy = -ball.speed;
            Bounce();
        }
    }
}
