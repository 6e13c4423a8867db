// The Wayland backend's speed, each figure against a baseline of the same run, on a headless
// sway of the benchmark's own: presenting a whole 1920x1080 frame through wl_shm against a
// plain memcpy of the frame's bytes (target: at most 2); DrawFrame in the steady state into a
// full-screen window on a 1920x1080 and a 3840x2160 output against the fill and copy of that
// size (the frame benchmark's targets: at most 0.05 at 3840x2160, and the 3840x2160 frame at most
// twice the 1920x1080 one); and the processor share of a running full-screen saver and of the
// compositor over 10 s of wall time against one whole core, at both sizes.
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

#include "animation/balls.h"
#include "animation/frame.h"
#include "bench/process_cpu.h"
#include "bench/steady_frame.h"
#include "platform/backend/wayland/wayland_display.h"
#include "platform/backend/wayland/wayland_internal.h"
#include "platform/trace.h"
#include "testing/headless.h"
#include "tests/e2e/wayland_session.h"

namespace {
constexpr int FRAME_WIDTH = 1920;
constexpr int FRAME_HEIGHT = 1080;
constexpr int CPU_WALL_SECONDS = 10;
constexpr int FREE_BUFFER_TIMEOUT_MS = 1000;

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

void BM_WaylandPresentFrameAgainstMemcpy(benchmark::State& state) {
    SwaySession sway(FRAME_WIDTH, FRAME_HEIGHT);
    if (!sway.ok()) {
        state.SkipWithError("sway did not start");
        return;
    }
    // The benchmark runs as root, which may use nobody's socket.
    setenv("WAYLAND_DISPLAY", sway.SocketPath().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", sway.runtimeDir().c_str(), 1);
    const DisplayBackend& display = waylandDisplay;
    if (!display.open()) {
        state.SkipWithError("cannot connect to the compositor");
        return;
    }
    BackendWindowDesc desc = {"PlivoxBench", "Bench", BACKEND_ROLE_FULL_SCREEN, 0, 0, FRAME_WIDTH, FRAME_HEIGHT, 0, 0};
    uint32_t id = display.createWindow(&desc);
    BackendSurface surface;
    WaylandWindow* window = WaylandFindWindow(id);
    if (!id || !display.windowSurface(id, &surface) || !window || window->surfaces.size() != 1) {
        state.SkipWithError("no full-screen surface");
        display.close();
        return;
    }
    const WaylandSurface* shown = window->surfaces[0].get();
    size_t frameBytes = (size_t)surface.stride * surface.height * 4;
    std::vector<uint32_t> copy(frameBytes / 4);
    for (size_t i = 0; i < frameBytes / 4; i++) surface.pixels[i] = (uint32_t)(i * 2654435761u) & 0xFFFFFF;
    RECT whole = {0, 0, surface.width, surface.height};

    double presentSeconds = 0, memcpySeconds = 0;
    for (auto _ : state) {
        // The compositor paces its releases by its own refresh; waiting for one is not presenting.
        if (!WaylandDispatchUntil([&] { return WaylandFrameFree(window); }, FREE_BUFFER_TIMEOUT_MS)) {
            state.SkipWithError("the compositor released no buffer");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        memcpy(copy.data(), surface.pixels, frameBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        auto copied = std::chrono::steady_clock::now();
        // As a drawing call does: the frame to draw into (made up to date from the one before),
        // then the present of the whole of it.
        display.windowSurface(id, &surface);
        display.present(id, &whole, 1);
        // The compositor has taken the frame once it answers.
        WaylandRoundtrip();
        auto presented = std::chrono::steady_clock::now();
        if (shown->dirty) {
            state.SkipWithError("a present found no free buffer");
            break;
        }
        memcpySeconds += Seconds(copied - start);
        presentSeconds += Seconds(presented - copied);
    }
    double iterations = (double)state.iterations();
    state.counters["memcpy_ms"] = 1000 * memcpySeconds / iterations;
    state.counters["present_ms"] = 1000 * presentSeconds / iterations;
    state.counters["present_per_memcpy"] = presentSeconds / memcpySeconds;
    state.counters["target_at_most"] = 2;
    display.destroyWindow(id);
    display.close();
    unsetenv("WAYLAND_DISPLAY");
}
BENCHMARK(BM_WaylandPresentFrameAgainstMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// DrawFrame into a full-screen window on the compositor: the layer's copy into the window's
// pixels (which are the wl_shm buffers) included, once the window's frames have been made.
// Between frames the benchmark waits, outside the timing, until the compositor has released a
// buffer, as the saver's 70 ms between ticks lets it.
void BM_WaylandDrawFrame(benchmark::State& state) {
    const int width = (int)state.range(0), height = (int)state.range(1);
    SwaySession sway(width, height);
    if (!sway.ok()) {
        state.SkipWithError("sway did not start");
        return;
    }
    HeadlessReset();
    TraceEnable(false);
    setenv("WAYLAND_DISPLAY", sway.SocketPath().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", sway.runtimeDir().c_str(), 1);
    PlatformSelectDisplay("wayland");
    const DisplayBackend* display = ActiveDisplay();
    BackendWindowDesc desc = {"PlivoxBench", "Bench", BACKEND_ROLE_FULL_SCREEN, 0, 0, width, height, 0, 0};
    uint32_t id = display->open() ? display->createWindow(&desc) : 0;
    WaylandWindow* window = WaylandFindWindow(id);
    if (!window || window->surfaces.size() != 1) {
        state.SkipWithError("no full-screen surface");
    } else {
        const WaylandSurface* shown = window->surfaces[0].get();
        SetUpBalls(width, height);
        HWND handle = (HWND)(uintptr_t)id;
        HDC windowDC = GetDC(handle);
        RECT client = {0, 0, width, height};
        auto awaitBuffer = [&] {
            WaylandDispatchUntil([&] { return !shown->dirty && WaylandFrameFree(window); }, FREE_BUFFER_TIMEOUT_MS);
        };
        // Every buffer of the surface made and filled once: the steady state begins.
        for (int frame = 0; frame < 4; frame++) {
            MoveBalls(&client);
            DrawFrame(windowDC, &client);
            awaitBuffer();
        }
        MeasureAgainstBaseline(state, windowDC, client, width, height, awaitBuffer);
        ReleaseDC(handle, windowDC);
        TearDownBalls();
        display->destroyWindow(id);
    }
    display->close();
    unsetenv("WAYLAND_DISPLAY");
    HeadlessReset();
}
BENCHMARK(BM_WaylandDrawFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// Runs the saver for CPU_WALL_SECONDS after its first second; the shares of a core that it and
// the compositor used meanwhile, and the saver's resident memory at the end.
void MeasureSaverCpu(benchmark::State& state, int width, int height) {
    for (auto _ : state) {
        SwaySession sway(width, height);
        if (!sway.ok()) {
            state.SkipWithError("sway did not start");
            return;
        }
        double compositorIdle = ProcessCpuSeconds(sway.compositorPid());
        SessionProcess saver(sway, "plivox", {"/s"});
        sleep(1);  // start-up: loading resources, the first frames
        double saverStart = ProcessCpuSeconds(saver.pid()), compositorStart = ProcessCpuSeconds(sway.compositorPid());
        auto startWall = std::chrono::steady_clock::now();
        sleep(CPU_WALL_SECONDS);
        double saverCpu = ProcessCpuSeconds(saver.pid()) - saverStart;
        double compositorCpu = ProcessCpuSeconds(sway.compositorPid()) - compositorStart;
        double wall = Seconds(std::chrono::steady_clock::now() - startWall);
        if (!saver.Running() || saverStart < 0 || compositorIdle < 0) {
            state.SkipWithError("the saver did not keep running");
            return;
        }
        state.counters["saver_cpu_per_core"] = saverCpu / wall;
        state.counters["compositor_cpu_per_core"] = compositorCpu / wall;
        state.counters["saver_resident_mib"] = ProcessResidentMiB(saver.pid());
        saver.Signal(SIGTERM);
        saver.WaitExit(2000);
    }
}

void BM_WaylandSaverCpu1920x1080(benchmark::State& state) { MeasureSaverCpu(state, 1920, 1080); }
BENCHMARK(BM_WaylandSaverCpu1920x1080)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WaylandSaverCpu3840x2160(benchmark::State& state) { MeasureSaverCpu(state, 3840, 2160); }
BENCHMARK(BM_WaylandSaverCpu3840x2160)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}  // namespace
