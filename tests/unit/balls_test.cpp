// The ball set: starting state and the motion rules, over a table of start states and clients.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "animation/balls.h"
#include "platform/trace.h"
#include "sound/wave_slots.h"
#include "testing/headless.h"

namespace {
int PlaysRecorded(void) {
    int plays = 0;
    for (const std::string& call : TraceCalls())
        if (call.rfind("waveOutOpen", 0) == 0) plays++;
    return plays;
}

class BallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        animationState = AnimationState{0, nullptr, 0, 0, 1};
    }
    void TearDown() override {
        if (animationState.soundMuted == 0) ReleaseWaveSlot(animationState.soundSlot);
    }
    void SoundOn() {
        animationState.soundSlot = LoadWaveResource("ballsound");
        ASSERT_GE(animationState.soundSlot, 0);
        animationState.soundMuted = 0;
        TraceClear();
    }
};

TEST_F(BallsTest, InitBallsStartsEveryBallInTheCornerWithinItsSpeedBand) {
    for (unsigned seed : {1u, 2u, 3u, 1234u, 99999u}) {
        srand(seed);
        InitBalls();
        for (int i = 0; i < BALL_COUNT; i++) {
            const Ball& ball = balls[i];
            EXPECT_EQ(ball.x, 0);
            EXPECT_EQ(ball.y, 0);
            EXPECT_EQ(ball.width, 38);
            EXPECT_EQ(ball.height, 39);
            EXPECT_NE(ball.bitmap, nullptr);
            EXPECT_GE(ball.speed, 4 * i + 1);
            EXPECT_LE(ball.speed, 4 * i + 4);
            EXPECT_EQ(ball.dx, ball.speed);
            EXPECT_EQ(ball.dy, ball.speed);
        }
        EXPECT_NE(balls[0].bitmap, balls[1].bitmap);
    }
}

struct MotionCase {
    const char* what;
    int32_t tickCount;
    RECT client;
    Ball start;  // width, height, x, y, dx, dy, bitmap, speed
    Ball end;
    int bounces;  // per ball
};

void PrintTo(const MotionCase& c, std::ostream* out) { *out << c.what; }

constexpr RECT VGA = {0, 0, 640, 480};

const MotionCase motionCases[] = {
    {"the first tick steps the speed before the move", 0, VGA,
     {38, 39, 0, 0, 15, 15, nullptr, 15}, {38, 39, 15, 15, 15, 15, nullptr, 1}, 0},
    {"a speed of 16 wraps to 1 and the velocity keeps 16", 0, VGA,
     {38, 39, 0, 0, 16, 16, nullptr, 16}, {38, 39, 16, 16, 16, 16, nullptr, 1}, 0},
    {"no speed step off the cycle", 31, VGA,
     {38, 39, 100, 100, 3, -2, nullptr, 7}, {38, 39, 103, 98, 3, -2, nullptr, 7}, 0},
    {"right edge exactly on the client edge does not bounce", 1, VGA,
     {38, 39, 592, 100, 10, 1, nullptr, 10}, {38, 39, 602, 101, 10, 1, nullptr, 10}, 0},
    {"one pixel further bounces off the right edge", 1, VGA,
     {38, 39, 593, 100, 10, 1, nullptr, 6}, {38, 39, 602, 101, -6, 1, nullptr, 6}, 1},
    {"bottom edge exactly on the client edge does not bounce", 1, VGA,
     {38, 39, 100, 431, 1, 10, nullptr, 4}, {38, 39, 101, 441, 1, 10, nullptr, 4}, 0},
    {"one pixel past the bottom edge bounces", 1, VGA,
     {38, 39, 100, 432, 1, 10, nullptr, 4}, {38, 39, 101, 441, 1, -4, nullptr, 4}, 1},
    {"left edge", 1, VGA,
     {38, 39, 2, 200, -5, 3, nullptr, 9}, {38, 39, 0, 203, 9, 3, nullptr, 9}, 1},
    {"top edge", 1, VGA,
     {38, 39, 200, 1, 3, -5, nullptr, 9}, {38, 39, 203, 0, 3, 9, nullptr, 9}, 1},
    {"a corner bounces on both axes", 1, VGA,
     {38, 39, 600, 440, 5, 5, nullptr, 3}, {38, 39, 602, 441, -3, -3, nullptr, 3}, 2},
    {"a client narrower than the sprite puts it beyond the left edge", 1, {0, 0, 30, 480},
     {38, 39, 0, 100, 5, 1, nullptr, 5}, {38, 39, -8, 101, -5, 1, nullptr, 5}, 1},
    {"and the next tick back to 0", 2, {0, 0, 30, 480},
     {38, 39, -8, 101, -5, 1, nullptr, 5}, {38, 39, 0, 102, 5, 1, nullptr, 5}, 1},
    {"a client exactly as wide as the sprite bounces on every tick at 0", 2, {0, 0, 38, 480},
     {38, 39, 0, 100, 5, 1, nullptr, 5}, {38, 39, 0, 101, -5, 1, nullptr, 5}, 1},
    {"a client lower than the sprite", 1, {0, 0, 640, 20},
     {38, 39, 100, 0, 1, 4, nullptr, 4}, {38, 39, 101, -19, 1, -4, nullptr, 4}, 1},
    {"a shrunk client puts the ball back against the new edges", 1, {0, 0, 300, 200},
     {38, 39, 600, 400, 2, -2, nullptr, 8}, {38, 39, 262, 161, -8, -8, nullptr, 8}, 2},
    {"a free range smaller than the step bounces off alternate edges", 1, {0, 0, 40, 480},
     {38, 39, 2, 100, 7, 1, nullptr, 7}, {38, 39, 2, 101, -7, 1, nullptr, 7}, 1},
};

class MotionTest : public BallsTest, public ::testing::WithParamInterface<MotionCase> {};

void ExpectBall(const Ball& actual, const Ball& expected, const char* what) {
    EXPECT_EQ(actual.x, expected.x) << what;
    EXPECT_EQ(actual.y, expected.y) << what;
    EXPECT_EQ(actual.dx, expected.dx) << what;
    EXPECT_EQ(actual.dy, expected.dy) << what;
    EXPECT_EQ(actual.speed, expected.speed) << what;
}

TEST_P(MotionTest, OneStepWithSound) {
    const MotionCase& c = GetParam();
    SoundOn();
    for (Ball& ball : balls) ball = c.start;
    animationState.tickCount = c.tickCount;
    MoveBalls(&c.client);
    for (const Ball& ball : balls) ExpectBall(ball, c.end, c.what);
    EXPECT_EQ(PlaysRecorded(), c.bounces * BALL_COUNT) << c.what;
}

TEST_P(MotionTest, OneStepMutedMovesTheSameWithoutSound) {
    const MotionCase& c = GetParam();
    for (Ball& ball : balls) ball = c.start;
    animationState.tickCount = c.tickCount;
    TraceClear();
    MoveBalls(&c.client);
    for (const Ball& ball : balls) ExpectBall(ball, c.end, c.what);
    EXPECT_EQ(PlaysRecorded(), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, MotionTest, ::testing::ValuesIn(motionCases));

TEST_F(BallsTest, SpeedsStepOnlyOnMultiplesOfTheCycleAndAcrossTheCounterWrap) {
    struct {
        int32_t tickCount;
        bool steps;
    } const ticks[] = {{0, true}, {1, false}, {29, false}, {30, true}, {3999990, true},
                       {3999991, false}, {4000000, false}};
    for (const auto& tick : ticks) {
        for (Ball& ball : balls) ball = Ball{38, 39, 100, 100, 1, 1, nullptr, 5};
        animationState.tickCount = tick.tickCount;
        MoveBalls(&VGA);
        EXPECT_EQ(balls[0].speed, tick.steps ? 6 : 5) << tick.tickCount;
    }
}

TEST_F(BallsTest, SpeedsRunThroughACycleOf15StepsIn450Ticks) {
    for (Ball& ball : balls) ball = Ball{38, 39, 100, 100, 1, 1, nullptr, 3};
    RECT huge = {0, 0, 100000, 100000};
    int seen[16] = {};
    for (int32_t tick = 0; tick < 450; tick++) {
        animationState.tickCount = tick;
        MoveBalls(&huge);
        if (tick % 30 == 0) seen[balls[0].speed]++;
    }
    for (int speed = 1; speed <= 15; speed++) EXPECT_EQ(seen[speed], 1) << speed;
    EXPECT_EQ(balls[0].speed, 3);
}
}  // namespace
