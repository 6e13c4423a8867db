#!/usr/bin/env bash
# Measures the figures of Plivox and writes them as one Markdown table into the README, between
# its figures markers:
# the benchmarks (each target as a ratio against a baseline of the same run), the processor
# share of the running saver under Xvfb (the benchmark's, and plivox /s with the X server beside
# it at 1920x1080 and 3840x2160 over ten seconds), the resident memory of plivox /s at 1920x1080
# under Xvfb and the peak of the headless soak run, the processor share of the saver and of sway
# on a headless sway, and the totals of recorded fuzzing runs.
#
# Usage: bench/measure.sh [--fuzz-logs DIR]
#   DIR holds one folder per fuzz target with the libFuzzer log of a long run in DIR/<target>/log
#   (run with -print_final_stats=1); without it the README's fuzzing rows stay as they are.
# BUILD (default build-measure) is the build directory; it is configured as RelWithDebInfo.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_logs=""
if [ "${1:-}" = "--fuzz-logs" ] && [ -n "${2:-}" ]; then
  fuzz_logs=$2
elif [ $# -gt 0 ]; then
  echo "usage: bench/measure.sh [--fuzz-logs DIR]" >&2
  exit 2
fi
build=${BUILD:-build-measure}
work=$(mktemp -d)
xvfb_pid=""
saver_pid=""
cleanup() {
  [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target plivox plivox_bench soak_test >/dev/null

echo "benchmarks..." >&2
"$build/plivox_bench" --benchmark_format=json --benchmark_out="$work/bench.json" \
  --benchmark_out_format=json >/dev/null

# Starts Xvfb of the given size on a free display and plivox /s on it; sets xvfb_pid, saver_pid.
start_saver() {
  display_number=$((90 + RANDOM % 400))
  while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
    display_number=$((display_number + 1))
  done
  Xvfb ":$display_number" -screen 0 "$1"x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.05; done
  DISPLAY=":$display_number" PLIVOX_BACKEND=x11 "$build/plivox" /s >/dev/null 2>&1 &
  saver_pid=$!
}

stop_saver() {
  kill "$saver_pid" 2>/dev/null || true
  wait "$saver_pid" 2>/dev/null || true
  saver_pid=""
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

# Nanoseconds that every thread of the process has run, from the scheduler's statistics.
run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {print ns + 0}'; }

echo "resident memory of plivox /s at 1920x1080 under Xvfb..." >&2
start_saver 1920x1080
sleep 5
saver_rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$saver_pid/status" 2>/dev/null || echo "")
stop_saver

# "WxH saver-share server-share" a line, each share of one core over ten seconds after the first two.
cpu_shares=""
for size in 1920x1080 3840x2160; do
  echo "processor share of plivox /s and the X server at $size under Xvfb..." >&2
  start_saver "$size"
  sleep 2
  saver_start=$(run_ns "$saver_pid"); server_start=$(run_ns "$xvfb_pid"); wall_start=$(date +%s%N)
  sleep 10
  saver_end=$(run_ns "$saver_pid"); server_end=$(run_ns "$xvfb_pid"); wall_end=$(date +%s%N)
  if kill -0 "$saver_pid" 2>/dev/null; then
    cpu_shares+="$size $(( saver_end - saver_start )) $(( server_end - server_start )) $(( wall_end - wall_start ))"$'\n'
  fi
  stop_saver
done

echo "peak resident memory of the headless soak run..." >&2
soak_peak_kb=$(python3 -c '
import resource, subprocess, sys
run = subprocess.run([sys.argv[1]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss if run.returncode == 0 else "")
' "$build/soak_test")

python3 - "$work/bench.json" "$saver_rss_kb" "$soak_peak_kb" "$fuzz_logs" "$cpu_shares" README.md >"$work/figures.md" <<'PY'
import json, os, re, sys

bench_path, saver_rss, soak_peak, fuzz_logs, cpu_shares, readme = sys.argv[1:7]
runs = {b["name"]: b for b in json.load(open(bench_path))["benchmarks"] if b.get("run_type") != "aggregate"}
context = json.load(open(bench_path))["context"]
rows = []

def row(figure, value, target, source):
    rows.append(f"| {figure} | {value} | {target} | {source} |")

def bench(name, key):
    # A name as registered; Google Benchmark appends options such as /real_time to it.
    run = runs.get(name) or next((r for n, r in runs.items() if n.startswith(name + "/")), None)
    if run is None or run.get("error_occurred"):
        return None
    return run.get(key)

frames = (("BM_DrawFrame", "into a window"), ("BM_DrawFrameFloor", "calls alone (1 pixel wide)"),
          ("BM_DrawFrameOffScreen", "off screen"))
for width, height in ((640, 480), (1920, 1080), (3840, 2160)):
    for name, what in frames:
        full = f"{name}/{width}/{height}"
        ratio, frame = bench(full, "vs_baseline"), bench(full, "frame_ms")
        if ratio is None and name == "BM_DrawFrameFloor":
            continue
        value = f"{ratio:.3f}x ({frame:.3f} ms a frame)" if ratio is not None else "not measured"
        target = "at most 0.05x" if name == "BM_DrawFrame" and width == 3840 else "-"
        row(f"DrawFrame steady state {what}, {width}x{height}, against fill + copy of {width}x{height}", value,
            target, "bench/frame_bench.cpp")
hd, uhd = bench("BM_DrawFrame/1920/1080", "frame_ms"), bench("BM_DrawFrame/3840/2160", "frame_ms")
row("DrawFrame into a window, 3840x2160 against 1920x1080", f"{uhd / hd:.2f}x" if hd and uhd else "not measured",
    "at most 2x", "bench/frame_bench.cpp")
play, ratio = bench("BM_PlayWaveSlot", "play_median_us"), bench("BM_PlayWaveSlot", "vs_baseline")
row("PlayWaveSlot median (against a malloc/free pair)",
    f"{play:.1f} us ({ratio:.0f}x)" if play is not None else "not measured", "under 50 us", "bench/sound_bench.cpp")
ratio = bench("BM_PresentFrameAgainstMemcpy", "present_per_memcpy")
row("MIT-SHM present of 1920x1080 against memcpy", f"{ratio:.2f}x" if ratio is not None else "not measured",
    "at most 2x", "bench/x11_bench.cpp")
for name, what, target in (("BM_SaverCpuFullScreen1920x1080", "full screen 1920x1080", "under 0.05"),
                           ("BM_SaverCpuPreview320x200", "preview 320x200", "under 0.01")):
    share = bench(name, "cpu_per_core")
    row(f"Processor share of one core, {what}, Xvfb", f"{share:.4f}" if share is not None else "not measured",
        target, "bench/x11_bench.cpp")
for line in cpu_shares.splitlines():
    size, saver_ns, server_ns, wall_ns = line.split()
    target = "under 0.005" if size == "3840x2160" else "-"
    row(f"Processor share of one core, plivox /s at {size} on Xvfb, 10 s",
        f"{int(saver_ns) / int(wall_ns):.4f}", target, "bench/measure.sh")
    row(f"Processor share of one core, the X server (Xvfb) under plivox /s at {size}, 10 s",
        f"{int(server_ns) / int(wall_ns):.4f}", target, "bench/measure.sh")
ratio = bench("BM_WaylandPresentFrameAgainstMemcpy", "present_per_memcpy")
row("wl_shm present of 1920x1080 to a headless sway against memcpy",
    f"{ratio:.2f}x" if ratio is not None else "not measured", "at most 2x", "bench/wayland_bench.cpp")
for width, height in ((1920, 1080), (3840, 2160)):
    full = f"BM_WaylandDrawFrame/{width}/{height}"
    ratio, frame = bench(full, "vs_baseline"), bench(full, "frame_ms")
    row(f"DrawFrame steady state into a full-screen window on a headless sway, {width}x{height}, against fill + "
        f"copy of {width}x{height}", f"{ratio:.3f}x ({frame:.3f} ms a frame)" if ratio is not None else "not measured",
        "at most 0.05x" if width == 3840 else "-", "bench/wayland_bench.cpp")
hd, uhd = bench("BM_WaylandDrawFrame/1920/1080", "frame_ms"), bench("BM_WaylandDrawFrame/3840/2160", "frame_ms")
row("DrawFrame into a full-screen window on a headless sway, 3840x2160 against 1920x1080",
    f"{uhd / hd:.2f}x" if hd and uhd else "not measured", "at most 2x", "bench/wayland_bench.cpp")
for size in ("1920x1080", "3840x2160"):
    saver = bench(f"BM_WaylandSaverCpu{size}", "saver_cpu_per_core")
    compositor = bench(f"BM_WaylandSaverCpu{size}", "compositor_cpu_per_core")
    row(f"Processor share of one core, full screen {size}, headless sway: plivox, sway",
        f"{saver:.4f}, {compositor:.4f}" if saver is not None else "not measured", "-", "bench/wayland_bench.cpp")
row("Resident memory, plivox /s at 1920x1080 on Xvfb, after 5 s",
    f"{int(saver_rss) / 1024:.1f} MiB" if saver_rss else "not measured", "-", "bench/measure.sh")
row("Peak resident memory, headless soak (100,000 ticks at 320x240, every sound recorded)",
    f"{int(soak_peak) / 1024:.1f} MiB" if soak_peak else "not measured", "-", "tests/unit/soak_test.cpp")

if fuzz_logs and os.path.isdir(fuzz_logs):
    for target in sorted(os.listdir(fuzz_logs)):
        log_path = os.path.join(fuzz_logs, target, "log")
        if not os.path.isfile(log_path):
            continue
        text = open(log_path, errors="replace").read()
        runs_done = re.search(r"stat::number_of_executed_units:\s*(\d+)", text)
        seconds = re.search(r"Done \d+ runs in (\d+) second", text)
        findings = len(re.findall(r"^==\d+==ERROR|^SUMMARY: |deadly signal|ERROR: libFuzzer", text, re.M))
        artifacts = os.path.join(fuzz_logs, target, "artifacts")
        findings += len(os.listdir(artifacts)) if os.path.isdir(artifacts) else 0
        if runs_done and seconds:
            row(f"Fuzzing {target}_fuzz (libFuzzer, ASan + UBSan)",
                f"{int(runs_done.group(1)):,} inputs in {seconds.group(1)} s, {findings} findings", "no findings",
                "fuzz/")
else:
    # No new logs: the fuzzing rows that the README holds stay.
    kept = [line for line in open(readme).read().splitlines() if line.startswith("| Fuzzing")]
    if kept:
        rows.extend(kept)
    else:
        row("Fuzzing", "no long run recorded", "no findings", "fuzz/")

print(f"Measured by bench/measure.sh on {context.get('host_name', 'this machine')} "
      f"({context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz), "
      f"{context.get('date', '')}. Ratios are against a baseline measured in the same run.\n")
print("| Figure | Value | Target | Source |")
print("|---|---|---|---|")
print("\n".join(rows))
PY
# The table replaces what stands between the README's markers.
python3 - README.md "$work/figures.md" <<'PY'
import re, sys
readme, table = sys.argv[1], open(sys.argv[2]).read()
text = open(readme).read()
begin, end = "<!-- figures: written by bench/measure.sh -->", "<!-- end of figures -->"
if begin not in text or end not in text:
    sys.exit("README.md has no figures markers")
head, rest = text.split(begin, 1)
tail = rest.split(end, 1)[1]
open(readme, "w").write(head + begin + "\n" + table + end + tail)
PY
echo "wrote the figures into README.md" >&2
