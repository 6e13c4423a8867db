// The real plivox's bounce sound on a real X server (an Xvfb of each test's own), with ALSA's
// "default" PCM set by an ALSA configuration of the test's own. The saver starts with its
// calendar time fixed by a preloaded library, so the test knows the balls' starting speeds and
// predicts every bounce by running the same motion itself; the sound written to a raw file must
// hold one burst for each tick with a bounce, spaced as those ticks are. A device that goes away
// while the saver runs leaves it animating, silent, and so does one that hangs.
// GoogleTest before Xlib, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/keysym.h>
// clang-format on

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "animation/balls.h"
#include "testing/headless.h"
#include "tests/e2e/x11_session.h"

namespace {
const char SAVER_CLASS[] = "WindowsScreenSaverClass";
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int START_MS = 5000;
constexpr int CLOSE_MS = 2000;
constexpr double TICK_MS = 70;
// The stream: 48000 frames per second, 16-bit stereo.
constexpr double FRAMES_PER_MS = 48.0;
// A burst begins where a sample exceeds this level after at least QUIET_MS below it. The bounce
// sound rises to about 12000 some 20 ms after its start and falls below this level within
// about 240 ms.
constexpr int BURST_LEVEL = 2000;
constexpr double QUIET_MS = 60;
// How long a whole bounce burst stays above that level.
constexpr double MIN_BURST_MS = 150;
constexpr double MAX_BURST_MS = 320;
// Bursts that the test tells apart: ticks with a bounce at least this many ticks apart, so that
// one burst has ended before the next begins, and at most this many, so that the stream is
// never idle long enough to close.
constexpr int MIN_GAP_TICKS = 5;
constexpr int MAX_GAP_TICKS = 35;
// The bounces that the sound test waits for, and how many more may follow before its key ends
// the saver.
constexpr size_t HEARD_BOUNCES = 6;
constexpr size_t LATE_BOUNCES = 2;
constexpr int PREDICTED_TICKS = 600;

// The ticks, counted from the first, at which at least one ball bounces in a run seeded with
// `startTime` on a full-screen client: the system's own motion, muted. A bounce turns a velocity
// component around (the free range of the client is far wider than any speed).
std::vector<int> BounceTicks(unsigned startTime) {
    HeadlessReset();
    animationState = AnimationState{0, nullptr, 0, 0, 1};
    srand(startTime);
    InitBalls();
    RECT client = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    std::vector<int> ticks;
    for (int tick = 0; tick < PREDICTED_TICKS; tick++) {
        Ball before[BALL_COUNT];
        memcpy(before, balls, sizeof before);
        MoveBalls(&client);
        bool bounced = false;
        for (int i = 0; i < BALL_COUNT; i++) {
            bounced = bounced || (before[i].dx > 0) != (balls[i].dx > 0) || (before[i].dy > 0) != (balls[i].dy > 0);
        }
        if (bounced) ticks.push_back(tick);
        animationState.tickCount++;
    }
    return ticks;
}

struct Prediction {
    unsigned startTime;
    std::vector<int> bounceTicks;  // the first HEARD_BOUNCES + LATE_BOUNCES ticks with a bounce
};

// The first calendar time from a fixed start whose run begins with bounces that the sound tells
// apart.
Prediction ChooseSeed(void) {
    for (unsigned startTime = 1700000000; startTime < 1700000000 + 4096; startTime++) {
        std::vector<int> ticks = BounceTicks(startTime);
        if (ticks.size() < HEARD_BOUNCES + LATE_BOUNCES) continue;
        ticks.resize(HEARD_BOUNCES + LATE_BOUNCES);
        bool separable = true;
        for (size_t i = 1; i < ticks.size(); i++) {
            int gap = ticks[i] - ticks[i - 1];
            separable = separable && gap >= MIN_GAP_TICKS && gap <= MAX_GAP_TICKS;
        }
        if (separable) return {startTime, ticks};
    }
    return {0, {}};
}

// The bursts of a raw stream of 48 kHz 16-bit stereo: where each begins, how long its samples
// stay above BURST_LEVEL, and its loudest sample.
struct Burst {
    double onsetMs;
    double lengthMs;
    int peak;
};

struct Stream {
    double lengthMs;
    std::vector<Burst> bursts;
    // True when the stream holds that many bursts and has gone on past the end of the last.
    bool HoldsWholeBursts(size_t count) const {
        return bursts.size() >= count && lengthMs > bursts[count - 1].onsetMs + MAX_BURST_MS;
    }
};

Stream ReadStream(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(raw.size() / 4 * 2);
    if (!samples.empty()) memcpy(samples.data(), raw.data(), samples.size() * 2);
    Stream stream = {samples.size() / 2 / FRAMES_PER_MS, {}};
    std::vector<Burst>& bursts = stream.bursts;
    long lastLoud = -1;
    for (size_t frame = 0; frame < samples.size() / 2; frame++) {
        int level = std::max(std::abs((int)samples[frame * 2]), std::abs((int)samples[frame * 2 + 1]));
        if (level <= BURST_LEVEL) continue;
        if (lastLoud < 0 || (double)((long)frame - lastLoud) >= QUIET_MS * FRAMES_PER_MS) {
            bursts.push_back({frame / FRAMES_PER_MS, 0, 0});
        }
        bursts.back().lengthMs = frame / FRAMES_PER_MS - bursts.back().onsetMs;
        bursts.back().peak = std::max(bursts.back().peak, level);
        lastLoud = (long)frame;
    }
    return stream;
}

// True while a thread of the process waits in its open of a pipe for a reader to come.
bool WaitsForPipeReader(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = opendir(tasks.c_str());
    if (directory == nullptr) return false;
    bool waits = false;
    while (dirent* entry = readdir(directory)) {
        std::ifstream wchan(tasks + "/" + entry->d_name + "/wchan");
        std::string where;
        waits = waits || (std::getline(wchan, where) && where == "wait_for_partner");
    }
    closedir(directory);
    return waits;
}

// An Xvfb of the screen's size, a scratch directory whose ALSA configuration the saver reads,
// and the saver started full screen with the chosen calendar time.
class SoundOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        char pattern[] = "/tmp/plivox-e2e-sound-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        prediction = ChooseSeed();
        ASSERT_EQ(prediction.bounceTicks.size(), HEARD_BOUNCES + LATE_BOUNCES) << "no run with separable bounces";
        // A preloaded library that is not the sanitizer runtime comes first in a sanitized saver.
        std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        if (asan.find("verify_asan_link_order") == std::string::npos) {
            setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
        }
    }
    void TearDown() override {
        for (const char* name : {"/asound.conf", "/out.raw", "/stream"}) std::remove((directory + name).c_str());
        rmdir(directory.c_str());
    }
    // ALSA's "default" becomes a raw file (or pipe) at the path; nothing else is defined.
    void RouteDefaultTo(const std::string& path) {
        std::string config = directory + "/asound.conf";
        std::ofstream(config) << "pcm.null { type null }\n"
                              << "pcm.!default { type file slave.pcm \"null\" file \"" << path
                              << "\" format \"raw\" }\n";
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    }
    PlivoxProcess StartSaver() {
        return PlivoxProcess(server.name(), {"/s"},
                             {std::string("LD_PRELOAD=") + PLIVOX_FIXED_TIME_LIBRARY,
                              "PLIVOX_FIXED_TIME=" + std::to_string(prediction.startTime)});
    }
    bool WaitForWindow() {
        return WaitUntil([&] { return !FindWindows(server.display(), SAVER_CLASS, "Screen Saver").empty(); },
                         START_MS);
    }
    // Generous bound for the saver to reach the given tick, on a loaded machine too.
    int MsUntilTick(int tick) const { return (int)((tick + 1) * TICK_MS * 2) + 10000; }

    XvfbSession server{SCREEN_WIDTH, SCREEN_HEIGHT};
    std::string directory;
    Prediction prediction;
};

TEST_F(SoundOnXvfb, EveryTickWithABounceLeavesOneBurstSpacedAsTheTicks) {
    std::string output = directory + "/out.raw";
    RouteDefaultTo(output);
    PlivoxProcess saver = StartSaver();
    ASSERT_TRUE(WaitForWindow()) << saver.Stderr();
    const std::vector<int>& ticks = prediction.bounceTicks;
    ASSERT_TRUE(WaitUntil([&] { return ReadStream(output).HoldsWholeBursts(HEARD_BOUNCES); },
                          MsUntilTick(ticks[HEARD_BOUNCES - 1])))
        << ReadStream(output).bursts.size() << " bursts in the stream";
    PressKey(server.display(), XK_space);
    ASSERT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();

    // The later bounces may or may not have sounded, in part or whole, before the key ended the
    // saver; only the whole ones are judged by their shape.
    std::vector<Burst> bursts = ReadStream(output).bursts;
    ASSERT_GE(bursts.size(), HEARD_BOUNCES);
    for (size_t i = 0; i < HEARD_BOUNCES; i++) {
        SCOPED_TRACE("burst " + std::to_string(i) + " at " + std::to_string(bursts[i].onsetMs) + " ms");
        EXPECT_GT(bursts[i].peak, 8000);
        EXPECT_GT(bursts[i].lengthMs, MIN_BURST_MS);
        EXPECT_LT(bursts[i].lengthMs, MAX_BURST_MS);
    }
    size_t checked = std::min(bursts.size(), ticks.size());
    // The timer ticks at 70 ms or later on a busy machine, and the stream's time may slip a little
    // against the clock: the pace of the ticks in the stream, from the first burst to the last,
    // then every burst within two ticks of its own.
    double msPerTick = (bursts[checked - 1].onsetMs - bursts[0].onsetMs) / (ticks[checked - 1] - ticks[0]);
    EXPECT_GE(msPerTick, TICK_MS * 0.9);
    EXPECT_LE(msPerTick, TICK_MS * 2);
    for (size_t i = 1; i + 1 < checked; i++) {
        double expected = (ticks[i] - ticks[0]) * msPerTick;
        EXPECT_NEAR(bursts[i].onsetMs - bursts[0].onsetMs, expected, 2 * msPerTick)
            << "burst " << i << " of the bounce at tick " << ticks[i];
    }
    std::printf("%zu bursts for as many ticks with a bounce, at %.1f ms per tick\n", checked, msPerTick);
}

// The sound goes to a pipe that the test reads; once the first bounce is heard the test closes
// its end, as when the device is unplugged. The saver goes on animating through the following
// bounces, without sound, and still ends on a key.
TEST_F(SoundOnXvfb, ADeviceThatGoesAwayLeavesTheSaverAnimatingSilently) {
    std::string pipePath = directory + "/stream";
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    int reader = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    RouteDefaultTo(pipePath);
    PlivoxProcess saver = StartSaver();
    ASSERT_TRUE(WaitForWindow()) << saver.Stderr();
    const std::vector<int>& ticks = prediction.bounceTicks;
    bool heard = WaitUntil(
        [&] {
            int16_t samples[4096];
            ssize_t got;
            bool loud = false;
            while ((got = read(reader, samples, sizeof samples)) > 0) {
                for (ssize_t i = 0; i < got / 2; i++) loud = loud || std::abs(samples[i]) > 8000;
            }
            return loud;
        },
        MsUntilTick(ticks[0]));
    close(reader);
    ASSERT_TRUE(heard) << "no bounce reached the pipe";

    // Past the later bounces the saver still runs and its picture still changes.
    Picture before = ReadWindow(server.display(), server.root());
    usleep((useconds_t)((ticks[HEARD_BOUNCES - 1] - ticks[0]) * TICK_MS * 1000));
    EXPECT_TRUE(saver.Running()) << saver.Stderr();
    Picture after = ReadWindow(server.display(), server.root());
    EXPECT_EQ(after.width, SCREEN_WIDTH);
    EXPECT_NE(before.pixels, after.pixels) << "the picture stands still";
    PressKey(server.display(), XK_space);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}
// The sound goes to a pipe that nobody opens for reading, so from the first bounce on the device's
// configuration blocks for good, as with a stuck sound server. The saver goes on animating, silent,
// while the device hangs and after it counts as lost; a key closes it, and SIGTERM ends it within
// a second while the device still hangs.
TEST_F(SoundOnXvfb, ADeviceThatHangsNeverFreezesTheSaver) {
    std::string pipePath = directory + "/stream";
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    RouteDefaultTo(pipePath);
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "closed by a key" : "ended by SIGTERM");
        PlivoxProcess saver = StartSaver();
        ASSERT_TRUE(WaitForWindow()) << saver.Stderr();
        // The first bounce opens the device; where /proc shows no wait channels, the bound passes.
        if (!WaitUntil([&] { return WaitsForPipeReader(saver.pid()); }, MsUntilTick(prediction.bounceTicks[0]))) {
            std::printf("no thread was seen waiting in the open of the pipe\n");
        }
        Picture before = ReadWindow(server.display(), server.root());
        usleep(500 * 1000);
        Picture hanging = ReadWindow(server.display(), server.root());
        EXPECT_TRUE(before.pixels != hanging.pixels) << "the picture stands still while the device hangs";
        if (byKey) {
            usleep(2500 * 1000);  // the device counts as lost 2 s after the first bounce
            Picture lost = ReadWindow(server.display(), server.root());
            EXPECT_TRUE(hanging.pixels != lost.pixels) << "the picture stands still after the device was lost";
            PressKey(server.display(), XK_space);
            EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
        } else {
            auto sent = std::chrono::steady_clock::now();
            saver.Signal(SIGTERM);
            ASSERT_EQ(saver.WaitExit(1000), 0) << saver.Stderr();
            std::printf("SIGTERM ended the saver in %.0f ms\n",
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
        }
    }
}
}  // namespace
