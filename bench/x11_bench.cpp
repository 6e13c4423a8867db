// The desktop's speed targets, each reported as a ratio against a baseline of the same run:
// presenting a 1920x1080 frame through the x11 backend (MIT-SHM) against a plain memcpy of the
// frame's bytes (target: at most 2), and the processor share of a running saver under Xvfb over
// 20 s of wall time against one whole core (targets: under 0.05 full screen at 1920x1080, under
// 0.01 in a 320x200 preview).
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process_cpu.h"
#include "platform/backend/x11/x11_display.h"
#include "tests/e2e/x11_session.h"

namespace {
constexpr int FRAME_WIDTH = 1920;
constexpr int FRAME_HEIGHT = 1080;
constexpr int CPU_WALL_SECONDS = 20;

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

void BM_PresentFrameAgainstMemcpy(benchmark::State& state) {
    XvfbSession server(FRAME_WIDTH, FRAME_HEIGHT);
    if (!server.ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    setenv("DISPLAY", server.name().c_str(), 1);
    const DisplayBackend& display = x11Display;
    if (!display.open()) {
        state.SkipWithError("cannot open the display");
        return;
    }
    BackendWindowDesc desc = {"PlivoxBench", "Bench", BACKEND_ROLE_DIALOG, 0, 0, FRAME_WIDTH, FRAME_HEIGHT, 0, 0};
    uint32_t window = display.createWindow(&desc);
    BackendSurface surface;
    if (!window || !display.windowSurface(window, &surface)) {
        state.SkipWithError("no window surface");
        display.close();
        return;
    }
    size_t frameBytes = (size_t)surface.stride * surface.height * 4;
    std::vector<uint32_t> source(frameBytes / 4), copy(frameBytes / 4);
    for (size_t i = 0; i < source.size(); i++) source[i] = (uint32_t)(i * 2654435761u) & 0xFFFFFF;
    Display* observer = XOpenDisplay(server.name().c_str());
    RECT whole = {0, 0, surface.width, surface.height};

    double presentSeconds = 0, memcpySeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        memcpy(copy.data(), source.data(), frameBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        auto copied = std::chrono::steady_clock::now();
        display.present(window, &whole, 1);
        // A round trip of another client: the server has shown the frame once it answers.
        XSync(observer, False);
        display.wait(0);
        auto presented = std::chrono::steady_clock::now();
        memcpySeconds += Seconds(copied - start);
        presentSeconds += Seconds(presented - copied);
    }
    double iterations = (double)state.iterations();
    state.counters["memcpy_ms"] = 1000 * memcpySeconds / iterations;
    state.counters["present_ms"] = 1000 * presentSeconds / iterations;
    state.counters["present_per_memcpy"] = presentSeconds / memcpySeconds;
    state.counters["target_at_most"] = 2;
    XCloseDisplay(observer);
    display.destroyWindow(window);
    display.close();
}
BENCHMARK(BM_PresentFrameAgainstMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the saver for CPU_WALL_SECONDS after its first second and reports its share of a core and
// its resident memory at the end.
void MeasureSaverCpu(benchmark::State& state, int screenWidth, int screenHeight, bool preview, double target) {
    for (auto _ : state) {
        XvfbSession server(screenWidth, screenHeight);
        if (!server.ok()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        std::vector<std::string> arguments = {"/s"};
        Window parent = 0;
        if (preview) {
            parent = XCreateSimpleWindow(server.display(), server.root(), 0, 0, 320, 200, 0, 0, 0);
            XMapWindow(server.display(), parent);
            XSync(server.display(), False);
            arguments = {"/p", std::to_string(parent)};
        }
        PlivoxProcess saver(server.name(), arguments, {"PLIVOX_BACKEND=x11"});
        sleep(1);  // start-up: loading resources, the first frames
        double startCpu = ProcessCpuSeconds(saver.pid());
        auto startWall = std::chrono::steady_clock::now();
        sleep(CPU_WALL_SECONDS);
        double cpu = ProcessCpuSeconds(saver.pid()) - startCpu;
        double wall = Seconds(std::chrono::steady_clock::now() - startWall);
        if (!saver.Running() || startCpu < 0) {
            state.SkipWithError("the saver did not keep running");
            return;
        }
        state.counters["cpu_per_core"] = cpu / wall;
        state.counters["resident_mib"] = ProcessResidentMiB(saver.pid());
        state.counters["target_below"] = target;
        saver.Signal(SIGTERM);
        saver.WaitExit(2000);
    }
}

void BM_SaverCpuFullScreen1920x1080(benchmark::State& state) {
    MeasureSaverCpu(state, FRAME_WIDTH, FRAME_HEIGHT, false, 0.05);
}
BENCHMARK(BM_SaverCpuFullScreen1920x1080)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// At 3840x2160 the share has no target of its own; the resident memory is the X11 side of the
// Wayland backend's memory figure.
void BM_SaverCpuFullScreen3840x2160(benchmark::State& state) { MeasureSaverCpu(state, 3840, 2160, false, 0.05); }
BENCHMARK(BM_SaverCpuFullScreen3840x2160)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SaverCpuPreview320x200(benchmark::State& state) { MeasureSaverCpu(state, 640, 480, true, 0.01); }
BENCHMARK(BM_SaverCpuPreview320x200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}  // namespace
