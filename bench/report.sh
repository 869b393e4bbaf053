#!/usr/bin/env bash
# Runs the frame benchmarks and prints every NextFrame as a multiple of one
# memcpy of a frame buffer of the same size (the Memcpy benchmark of the same
# run), with what the brightness pass adds, and the brightness pass alone.
#
#   bench/report.sh [path/to/FrameBench] [benchmark options...]
#   bench/report.sh build/bin/FrameBench --benchmark_filter='1920x1080|Memcpy|Brightness'
#   bench/report.sh build/bin/FrameBench --benchmark_repetitions=5   # medians, steadier on a busy machine
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BIN=${1:-$ROOT/build/bin/FrameBench}
[ $# -gt 0 ] && shift
if [ ! -x "$BIN" ]; then
  echo "no benchmark program at $BIN (build first: cmake --build build)" >&2
  exit 1
fi
JSON=$(mktemp)
trap 'rm -f "$JSON"' EXIT
"$BIN" --benchmark_format=json "$@" >"$JSON"
python3 - "$JSON" <<'PY'
import json, re, sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
# With --benchmark_repetitions the medians stand for each benchmark.
if any(b["name"].endswith("_median") for b in runs):
    runs = [dict(b, name=b["name"][: -len("_median")]) for b in runs if b["name"].endswith("_median")]
us = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
def micros(b):
    return b["real_time"] * us[b["time_unit"]]

memcpy = {b["name"].split("/")[1]: micros(b) for b in runs if b["name"].startswith("Memcpy/")}
memset = {b["name"].split("/")[1]: micros(b) for b in runs if b["name"].startswith("Memset/")}
frames = {}
for b in runs:
    m = re.match(r"NextFrame/(\d+x\d+)/type:(\d+)/unit:(\d+)/brightness:(on|off)$", b["name"])
    if m:
        frames[(m[1], int(m[2]), int(m[3]), m[4])] = micros(b)

for size in memcpy:
    print(f"{size}: memcpy {memcpy[size]:.0f} us, memset {memset.get(size, float('nan')):.0f} us")
    print(f"  {'type':>4} {'unit':>4} {'off us':>8} {'x memcpy':>8} {'on us':>8} {'x memcpy':>8} {'+bright':>8}")
    worst = 0.0
    for (s, t, u, _) in sorted(k for k in frames if k[0] == size and k[3] == "off"):
        off = frames[(s, t, u, "off")]
        on = frames.get((s, t, u, "on"), float("nan"))
        worst = max(worst, off / memcpy[size])
        print(f"  {t:>4} {u:>4} {off:8.0f} {off / memcpy[size]:8.2f} {on:8.0f} {on / memcpy[size]:8.2f} "
              f"{on - off:8.0f}")
    print(f"  largest ratio without brightness: {worst:.2f}")
for b in runs:
    if b["name"].startswith("ChangeBrightness/"):
        print(f"{b['name']}: {micros(b):.0f} us")
PY
