#!/usr/bin/env bash
# Measures the figures of Plivox and writes them as one Markdown table into the README, between
# its figures markers:
# the benchmarks (each target as a ratio against a baseline of the same run); plivox /s, plivox
# --no-sound /s and XScreenSaver's deco -root run at once, each on an Xvfb of its own, in three
# rounds at 1920x1080 and at 3840x2160: the share of one core of each program and of its X server,
# its wake-ups a second (voluntary context switches of all its threads) and its resident memory,
# and plivox's total (program and server) against deco's; the peak resident memory of the
# headless soak run, the processor share and resident memory of the saver on a headless sway, and
# the totals of recorded fuzzing runs.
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
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

deco=/usr/libexec/xscreensaver/deco
if [ ! -x "$deco" ]; then
  echo "bench/measure.sh needs XScreenSaver's deco (Debian's xscreensaver-data)" >&2
  exit 1
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target plivox plivox_bench soak_test >/dev/null

echo "benchmarks..." >&2
"$build/plivox_bench" --benchmark_format=json --benchmark_out="$work/bench.json" \
  --benchmark_out_format=json >/dev/null

# Starts an Xvfb of the given size on a free display and then the program on it; sets server_pid
# and program_pid.
start_on_xvfb() {
  local size=$1
  shift
  local display_number=$((90 + RANDOM % 400))
  while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
    display_number=$((display_number + 1))
  done
  Xvfb ":$display_number" -screen 0 "$size"x24 -nolisten tcp >/dev/null 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.05; done
  DISPLAY=":$display_number" PLIVOX_BACKEND=x11 "$@" >/dev/null 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
}

# Nanoseconds that every thread of the process has run, from the scheduler's statistics.
run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {print ns + 0}'; }
# Voluntary context switches of every thread of the process: how often it went to sleep.
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches:/ {n += $2} END {print n + 0}'; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

# Three rounds at each size. In a round plivox /s, plivox --no-sound /s and deco -root run at
# once, each on an Xvfb of its own, for ten seconds after the first two. One line per program:
# "size round name program-ns server-ns wall-ns wakeups rss-kb".
programs=(plivox plivox-no-sound deco)
runs=""
for size in 1920x1080 3840x2160; do
  for round in 1 2 3; do
    echo "plivox and deco at $size under Xvfb, round $round..." >&2
    declare -A program server
    start_on_xvfb "$size" "$build/plivox" /s
    program[plivox]=$program_pid server[plivox]=$server_pid
    start_on_xvfb "$size" "$build/plivox" --no-sound /s
    program[plivox-no-sound]=$program_pid server[plivox-no-sound]=$server_pid
    start_on_xvfb "$size" "$deco" -root
    program[deco]=$program_pid server[deco]=$server_pid
    sleep 2
    declare -A program_start server_start wakeups_start
    for name in "${programs[@]}"; do
      program_start[$name]=$(run_ns "${program[$name]}")
      server_start[$name]=$(run_ns "${server[$name]}")
      wakeups_start[$name]=$(wakeups "${program[$name]}")
    done
    wall_start=$(date +%s%N)
    sleep 10
    wall_end=$(date +%s%N)
    for name in "${programs[@]}"; do
      pid=${program[$name]}
      if kill -0 "$pid" 2>/dev/null; then
        runs+="$size $round $name $(( $(run_ns "$pid") - program_start[$name] ))"
        runs+=" $(( $(run_ns "${server[$name]}") - server_start[$name] )) $(( wall_end - wall_start ))"
        runs+=" $(( $(wakeups "$pid") - wakeups_start[$name] )) $(rss_kb "$pid")"$'\n'
      fi
    done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
  done
done

echo "peak resident memory of the headless soak run..." >&2
soak_peak_kb=$(python3 -c '
import resource, subprocess, sys
run = subprocess.run([sys.argv[1]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss if run.returncode == 0 else "")
' "$build/soak_test")

python3 - "$work/bench.json" "$soak_peak_kb" "$fuzz_logs" "$runs" README.md >"$work/figures.md" <<'PY'
import json, os, re, statistics, sys

bench_path, soak_peak, fuzz_logs, xvfb_runs, readme = sys.argv[1:6]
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
        targets = {"BM_DrawFrame": "at most 0.02x", "BM_DrawFrameFloor": "at most 0.012x"}
        target = targets.get(name, "-") if width == 3840 else "-"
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
# Each program's figures per size and round; shares are of one core.
measured = {}
for line in xvfb_runs.splitlines():
    size, round_number, name, program_ns, server_ns, wall_ns, wakeups, rss = line.split()
    wall = int(wall_ns)
    measured.setdefault((size, name), {})[round_number] = {
        "program": int(program_ns) / wall, "server": int(server_ns) / wall,
        "wakeups": int(wakeups) / (wall / 1e9), "rss": int(rss) / 1024}

def spread(values, unit="", digits=2):
    values = sorted(values)
    return "/".join(f"{v:.{digits}f}" for v in (values[0], statistics.median(values), values[-1])) + unit

names = {"plivox": "plivox /s", "plivox-no-sound": "plivox --no-sound /s", "deco": "deco -root"}
for size in ("1920x1080", "3840x2160"):
    for name in ("plivox", "plivox-no-sound", "deco"):
        rounds = measured.get((size, name), {}).values()
        if not rounds:
            row(f"{names[name]} at {size} on Xvfb", "not measured", "-", "bench/measure.sh")
            continue
        program = [100 * r["program"] for r in rounds]
        server = [100 * r["server"] for r in rounds]
        total = [100 * (r["program"] + r["server"]) for r in rounds]
        row(f"{names[name]} at {size} on Xvfb, 10 s, min/median/max of {len(program)} rounds: % of one core, "
            "program + X server = total",
            f"{spread(program)} + {spread(server)} = {spread(total)}", "-", "bench/measure.sh")
        row(f"{names[name]} at {size} on Xvfb: wake-ups a second (all threads), resident memory",
            f"{statistics.median(r['wakeups'] for r in rounds):.1f}, "
            f"{statistics.median(r['rss'] for r in rounds):.1f} MiB",
            "at most 15 wake-ups" if name == "plivox-no-sound" else "-", "bench/measure.sh")
    # The rounds in which both ran at once, paired.
    plivox, deco = measured.get((size, "plivox"), {}), measured.get((size, "deco"), {})
    ratios = [(plivox[r]["program"] + plivox[r]["server"]) / (deco[r]["program"] + deco[r]["server"])
              for r in plivox if r in deco and deco[r]["program"] + deco[r]["server"] > 0]
    row(f"plivox /s against deco -root at {size} on Xvfb, total share (program + X server), median of the rounds "
        "run at once", f"{statistics.median(ratios):.2f}x" if ratios else "not measured", "under 1x",
        "bench/measure.sh")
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
x11_rss = bench("BM_SaverCpuFullScreen3840x2160", "resident_mib")
wayland_rss = bench("BM_WaylandSaverCpu3840x2160", "saver_resident_mib")
screen_mib = 3840 * 2160 * 4 / 2**20
row("Resident memory of plivox /s at 3840x2160: headless sway, Xvfb",
    f"{wayland_rss:.1f} MiB, {x11_rss:.1f} MiB" if wayland_rss is not None and x11_rss is not None else "not measured",
    f"sway at most Xvfb + one screen ({screen_mib:.1f} MiB)", "bench/wayland_bench.cpp, bench/x11_bench.cpp")
for size in ("1920x1080", "3840x2160"):
    saver = bench(f"BM_WaylandSaverCpu{size}", "saver_cpu_per_core")
    compositor = bench(f"BM_WaylandSaverCpu{size}", "compositor_cpu_per_core")
    row(f"Processor share of one core, full screen {size}, headless sway: plivox, sway",
        f"{saver:.4f}, {compositor:.4f}" if saver is not None else "not measured", "-", "bench/wayland_bench.cpp")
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
