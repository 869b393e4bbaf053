#!/usr/bin/env bash
# CPU milliseconds a frame of `prismara-render frames` against GStreamer's
# kaleidoscope element, both making a YUV4MPEG2 4:4:4 stream of the same
# picture at the same size and the same number of frames. Each run's CPU time
# (user + system, all threads) is taken from the kernel; one run of a single
# frame is subtracted from one of N frames, so start-up, loading and scaling
# the picture do not count. The programs take turns within each round, and the
# medians of the rounds are printed, with GStreamer's cost as a multiple of
# ours. The tool's PNG output (--out) is measured beside it.
#
#   bench/render-vs-gstreamer.sh [TOOL ...]        # default: build/bin/prismara-render
#   FRAMES=100 ROUNDS=7 SIZES=1920x1080 bench/render-vs-gstreamer.sh
#   bench/render-vs-gstreamer.sh old/prismara-render build/bin/prismara-render   # before and after
#
# Needs gst-launch-1.0 with the kaleidoscope (gstreamer1.0-plugins-bad),
# imagefreeze and pngdec/pngenc (gstreamer1.0-plugins-good) elements, and
# python3: BENCH_PACKAGES in scripts/common.sh, installed when missing.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
install_packages "${BENCH_PACKAGES[@]}"
TOOLS=("$@")
[ ${#TOOLS[@]} -eq 0 ] && TOOLS=("$ROOT/build/bin/prismara-render")
for tool in "${TOOLS[@]}"; do
  if [ ! -x "$tool" ]; then
    echo "no prismara-render at $tool (build first: cmake --build build)" >&2
    exit 1
  fi
done
for element in kaleidoscope imagefreeze pngdec pngenc y4menc; do
  if ! gst-inspect-1.0 "$element" >/dev/null 2>&1; then
    echo "GStreamer has no $element element (gstreamer1.0-plugins-bad and -good)" >&2
    exit 1
  fi
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# One source picture for both, made by GStreamer itself: its colour bars with
# a moving ball, big enough for the tool's default cut-out.
gst-launch-1.0 -q videotestsrc pattern=smpte num-buffers=1 ! video/x-raw,width=640,height=480 ! pngenc ! \
  filesink location="$WORK/source.png"

export XDG_CONFIG_HOME="$WORK/config"
python3 - "$WORK" "${FRAMES:-60}" "${ROUNDS:-5}" "${SIZES:-1920x1080,3840x2160}" "${TOOLS[@]}" <<'PY'
import os, shutil, statistics, subprocess, sys

work, frames, rounds, sizes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4].split(",")
tools = sys.argv[5:]
source = os.path.join(work, "source.png")

def cpu_ms(argv, output=None):
    """CPU time of one run and all its threads, in milliseconds."""
    with open(os.devnull, "wb") as sink:
        process = subprocess.Popen(argv, stdout=sink, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(process.pid, 0)
        err = process.stderr.read().decode(errors="replace")
        process.stderr.close()
        process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"failed ({process.returncode}): {' '.join(argv)}\n{err}")
    if output:
        shutil.rmtree(output, ignore_errors=True)
    return (usage.ru_utime + usage.ru_stime) * 1000.0

def tool_run(tool, w, h, n, png):
    argv = [tool, "frames", "--no-settings", "--source", source, "--type", "1", "--seed", "1",
            "--width", str(w), "--height", str(h), "--frames", str(n)]
    if png:
        out = os.path.join(work, "png")
        return cpu_ms(argv + ["--out", out], out)
    return cpu_ms(argv + ["--y4m", "-"])

def gst_run(w, h, n):
    pipeline = (f"filesrc location={source} ! pngdec ! videoconvert ! videoscale ! "
                f"video/x-raw,format=BGRx,width={w},height={h} ! imagefreeze num-buffers={n} ! "
                f"kaleidoscope ! videoconvert ! video/x-raw,format=Y444 ! y4menc ! fdsink fd=1")
    return cpu_ms(["gst-launch-1.0", "-q"] + pipeline.split())

# GStreamer builds its plug-in registry on its first run.
gst_run(64, 48, 1)

for size in sizes:
    w, h = (int(v) for v in size.split("x"))
    names = [f"y4m {t}" for t in tools] + [f"png {t}" for t in tools] + ["gstreamer"]
    runs = {name: (lambda n, t=t: tool_run(t, w, h, n, False)) for name, t in zip(names, tools)}
    runs.update({f"png {t}": (lambda n, t=t: tool_run(t, w, h, n, True)) for t in tools})
    runs["gstreamer"] = lambda n: gst_run(w, h, n)
    per_frame = {name: [] for name in names}
    for r in range(rounds):
        # Each round starts with another program, so none always runs first.
        order = names[r % len(names):] + names[: r % len(names)]
        for name in order:
            one = runs[name](1)
            many = runs[name](frames)
            per_frame[name].append((many - one) / (frames - 1))
    print(f"{size}, {frames} frames, medians of {rounds} rounds (CPU ms a frame, start-up subtracted):", flush=True)
    width = max(len(name) for name in names) + 2
    gst = statistics.median(per_frame["gstreamer"])
    for name in names:
        mine = statistics.median(per_frame[name])
        low, high = min(per_frame[name]), max(per_frame[name])
        label = "gstreamer (kaleidoscope, Y444, y4menc)" if name == "gstreamer" else name
        ratio = "" if name == "gstreamer" else f"  GStreamer / this = {gst / mine:5.1f}"
        print(f"  {label:<{width + 14}} {mine:8.2f} ms  ({low:.2f}..{high:.2f}){ratio}", flush=True)
PY
