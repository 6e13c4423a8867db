// plivox-capture: runs the saver (the same WinMain as plivox) full screen on the headless
// backend for a given screen size, number of ticks and start time, and writes what a person would see
// and hear: PNG pictures of chosen frames as presented, and a WAVE file of the sound as played.
//
// The animation seeds its random speeds from the calendar time when its window is created. To
// make a run repeatable the tool re-seeds at virtual time 1, after the creation and before the
// first tick: it calls srand(startTime) and InitBalls() again, exactly what the creation did with
// time(), so the run is the one the saver makes when started at calendar time `startTime`. The ball
// bitmaps of the first InitBalls are deleted first.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "animation/balls.h"
#include "platform/trace.h"
#include "testing/headless.h"
#include "testing/headless_sound.h"
#include "tools/capture/png_file.h"
#include "tools/capture/sound_mix.h"

namespace {
const char USAGE[] =
    "Usage: plivox-capture [options]\n"
    "Runs Plivox full screen on a virtual screen and clock and writes what it shows and plays.\n"
    "\n"
    "  --size WxH        screen size in pixels, each side 1 to 4096 (default 640x480)\n"
    "  --ticks N         number of 70 ms animation ticks to run (default 100); a key then ends it\n"
    "  --seed S          the ball speeds as the saver draws them when started at calendar time S\n"
    "                    (default: the current time, as the saver does)\n"
    "  --frames LIST     comma-separated ticks whose frames are written (default: the last)\n"
    "  --png PATTERN     picture file; a %d in it becomes the tick number (default frame-%d.png)\n"
    "  --wav FILE        also write the sound of the whole run, 16-bit mono, 8000 Hz\n"
    "  --help            show this help and exit\n"
    "\n"
    "Exit code 0 on success, 1 on a write failure, 2 on a bad command line.\n";

constexpr int TICK_MS = 70;
constexpr uint32_t WAV_RATE = 8000;
constexpr int MAX_SIDE = 4096;
constexpr long MAX_TICKS = 10000000;

struct Options {
    int width = 640, height = 480;
    long ticks = 100;
    bool seeded = false;
    unsigned startTime = 0;
    std::vector<long> frames;
    std::string pngPattern = "frame-%d.png";
    std::string wavPath;
};

bool ParseLong(const char* text, long low, long high, long* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long parsed = strtol(text, &end, 10);
    if (errno || *end || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

bool ParseSize(const char* text, int* width, int* height) {
    if (!text) return false;
    const char* cross = strchr(text, 'x');
    if (!cross) return false;
    std::string first(text, cross);
    long w = 0, h = 0;
    if (!ParseLong(first.c_str(), 1, MAX_SIDE, &w) || !ParseLong(cross + 1, 1, MAX_SIDE, &h)) return false;
    *width = (int)w;
    *height = (int)h;
    return true;
}

bool ParseFrames(const char* text, long ticks, std::vector<long>* frames) {
    if (!text) return false;
    std::string list = text;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long tick = 0;
        if (!ParseLong(item.c_str(), 1, ticks, &tick)) return false;
        frames->push_back(tick);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// A %d in the pattern, at most one, and no other conversion.
bool ValidPattern(const std::string& pattern) {
    size_t percent = pattern.find('%');
    if (percent == std::string::npos) return true;
    return pattern.compare(percent, 2, "%d") == 0 && pattern.find('%', percent + 1) == std::string::npos;
}

std::string FramePath(const std::string& pattern, long tick) {
    size_t at = pattern.find("%d");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + std::to_string(tick) + pattern.substr(at + 2);
}

// 0: run; 1: --help shown; 2: bad command line (message printed).
int ParseOptions(int argc, char** argv, Options* options) {
    const char* framesText = nullptr;
    // Every option but --help takes the argument after it as its value.
    for (int i = 1; i < argc; i += 2) {
        std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (option == "--help") {
            fputs(USAGE, stdout);
            return 1;
        } else if (option == "--size") {
            ok = ParseSize(value, &options->width, &options->height);
        } else if (option == "--ticks") {
            ok = ParseLong(value, 1, MAX_TICKS, &options->ticks);
        } else if (option == "--seed") {
            long startTime = 0;
            ok = ParseLong(value, 0, 0xFFFFFFFFL, &startTime);
            options->startTime = (unsigned)startTime;
            options->seeded = true;
        } else if (option == "--frames") {
            ok = value != nullptr;
            framesText = value;
        } else if (option == "--png") {
            ok = value && *value && ValidPattern(value);
            if (ok) options->pngPattern = value;
        } else if (option == "--wav") {
            ok = value && *value;
            if (ok) options->wavPath = value;
        } else {
            fprintf(stderr, "plivox-capture: unknown option %s\n%s", option.c_str(), USAGE);
            return 2;
        }
        if (!ok) {
            fprintf(stderr, "plivox-capture: bad or missing value for %s\n", option.c_str());
            return 2;
        }
    }
    if (framesText && !ParseFrames(framesText, options->ticks, &options->frames)) {
        fprintf(stderr, "plivox-capture: --frames needs ticks from 1 to %ld\n", options->ticks);
        return 2;
    }
    if (options->frames.empty()) options->frames.push_back(options->ticks);
    if (options->frames.size() > 1 && options->pngPattern.find("%d") == std::string::npos) {
        fprintf(stderr, "plivox-capture: several frames need a %%d in the --png pattern\n");
        return 2;
    }
    return 0;
}

struct Capture {
    long tick;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};
}  // namespace

int main(int argc, char** argv) {
    Options options;
    int parsed = ParseOptions(argc, argv, &options);
    if (parsed != 0) return parsed == 1 ? 0 : 2;

    HeadlessReset();
    HeadlessSoundReset();
    TraceEnable(false);
    HeadlessSetScreenSize(options.width, options.height);
    HeadlessSetCursorPos(options.width / 2, options.height / 2);
    HeadlessSetCommandLine("plivox.scr /s");

    unsigned startTime = options.seeded ? options.startTime : (unsigned)time(nullptr);
    HeadlessScheduleCall(1, [startTime] {
        for (Ball& ball : balls) DeleteObject(ball.bitmap);
        srand(startTime);
        InitBalls();
    });
    std::vector<Capture> captures;
    for (long tick : options.frames) {
        HeadlessScheduleCall(HeadlessTickTime((int)tick, TICK_MS) + 1, [tick, &captures] {
            std::vector<HWND> windows = HeadlessCreatedWindows();
            Capture capture{tick, {}, 0, 0};
            if (!windows.empty()) HeadlessShownPixels(windows.front(), &capture.pixels, &capture.width, &capture.height);
            captures.push_back(std::move(capture));
        });
    }
    const uint64_t endKeyMs = HeadlessTickTime((int)options.ticks, TICK_MS) + 5;
    HeadlessScheduleKey(endKeyMs, 'Q', true);
    HeadlessRunWinMain(endKeyMs + 10 * TICK_MS);
    const uint64_t endMs = HeadlessNowMs();

    int status = 0;
    std::string error;
    for (const Capture& capture : captures) {
        std::string path = FramePath(options.pngPattern, capture.tick);
        if (!WritePng(path, capture.pixels, capture.width, capture.height, &error)) {
            fprintf(stderr, "plivox-capture: frame %ld: %s\n", capture.tick, error.c_str());
            status = 1;
        }
    }
    std::vector<HeadlessSoundWrite> plays = HeadlessSoundWrites();
    if (!options.wavPath.empty() && !WriteWav(options.wavPath, MixPlays(plays, endMs, WAV_RATE), WAV_RATE, &error)) {
        fprintf(stderr, "plivox-capture: %s\n", error.c_str());
        status = 1;
    }
    printf("start time %u, %ld ticks at %dx%d, %zu frames, %zu bounce sounds, %.2f s\n", startTime, options.ticks, options.width,
           options.height, captures.size(), plays.size(), (double)endMs / 1000.0);
    return status;
}
