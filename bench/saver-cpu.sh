#!/usr/bin/env bash
# What the running saver costs a frame, in CPU milliseconds of the prismara
# process and of the X server, beside one memcpy of a frame buffer of the same
# size measured in the same run. The saver runs full screen (Weight 1, every
# other setting at its default, a store of its own) under a private Xvfb at
# each size; rounds interleave the sizes and the programs, and the table shows
# medians, since this machine is shared and noisy.
#
#   bench/saver-cpu.sh [options] [PRISMARA ...]
#     PRISMARA         saver programs to compare (default: build/bin/prismara)
#     --rounds N       rounds (default 5)
#     --seconds S      measured seconds a run, after a warm-up (default 4)
#     --warm-up S      seconds before measuring (default 1.5)
#     --sizes LIST     e.g. 1920x1080,3840x2160 (the default)
#     --memcpy PATH    the memcpy helper (default: build/bin/MemcpyFrame)
#
# CPU time comes from utime + stime of /proc/PID/stat over the measured
# interval (all threads); frames from the saver's PRISMARA_FRAME_REPORT line
# (frames a second over the run, times the interval).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case "${1:-}" in -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;; esac
exec python3 - "$ROOT" "$@" <<'PY'
import os, re, signal, statistics, subprocess, sys, tempfile, time

root = sys.argv[1]
args = sys.argv[2:]
rounds, seconds, warm_up = 5, 4.0, 1.5
sizes = [(1920, 1080), (3840, 2160)]
memcpy_tool = os.path.join(root, "build/bin/MemcpyFrame")
programs = []
i = 0
while i < len(args):
    a = args[i]
    if a in ("--rounds", "--seconds", "--warm-up", "--sizes", "--memcpy") and i + 1 < len(args):
        v = args[i + 1]
        i += 2
        if a == "--rounds": rounds = int(v)
        elif a == "--seconds": seconds = float(v)
        elif a == "--warm-up": warm_up = float(v)
        elif a == "--memcpy": memcpy_tool = v
        else: sizes = [tuple(int(n) for n in s.split("x")) for s in v.split(",")]
        continue
    programs.append(os.path.abspath(a))
    i += 1
if not programs:
    programs = [os.path.join(root, "build/bin/prismara")]
for p in programs + [memcpy_tool]:
    if not os.access(p, os.X_OK):
        sys.exit(f"no program at {p} (build first: cmake --build build)")

tick = os.sysconf("SC_CLK_TCK")

def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15, the 12th and 13th after the name.
    return (int(fields[11]) + int(fields[12])) * 1000.0 / tick

def start_xvfb(w, h):
    r, wfd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", f"{w}x{h}x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(wfd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(wfd)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(r, 1)
        if not c:
            break
        number += c
    os.close(r)
    if not number.strip():
        proc.kill()
        sys.exit("Xvfb did not start")
    return proc, ":" + number.decode().strip()

work = tempfile.mkdtemp(prefix="prismara-bench-")
servers = {}
try:
    for w, h in sizes:
        servers[(w, h)] = start_xvfb(w, h)

    def run_saver(program, size):
        server, display = servers[size]
        config = tempfile.mkdtemp(dir=work)
        os.makedirs(os.path.join(config, "Orb"))
        with open(os.path.join(config, "Orb", "Tessellar.conf"), "w") as f:
            f.write("[Settings]\nWeight=1\n")
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=config,
                   PRISMARA_FRAME_REPORT="1", QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        saver = subprocess.Popen([program, "/s"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True)
        time.sleep(warm_up)
        s0, x0, t0 = cpu_ms(saver.pid), cpu_ms(server.pid), time.monotonic()
        time.sleep(seconds)
        s1, x1, t1 = cpu_ms(saver.pid), cpu_ms(server.pid), time.monotonic()
        saver.send_signal(signal.SIGTERM)
        _, err = saver.communicate(timeout=30)
        m = re.search(r"([\d.]+) frames per second", err)
        if not m:
            sys.exit(f"{program} gave no frame report:\n{err}")
        path = re.search(r"path: (.+)", err)
        frames = float(m.group(1)) * (t1 - t0)
        return dict(fps=float(m.group(1)), saver=(s1 - s0) / frames, server=(x1 - x0) / frames,
                    path=path.group(1).strip() if path else "-")

    results = {}
    memcpy = {}
    for rnd in range(rounds):
        for size in sizes:
            out = subprocess.run([memcpy_tool, str(size[0]), str(size[1])], capture_output=True, text=True,
                                 check=True).stdout
            memcpy.setdefault(size, []).append(float(out))
            for program in programs:
                results.setdefault((size, program), []).append(run_saver(program, size))
        print(f"round {rnd + 1} of {rounds} done", file=sys.stderr)

    med = statistics.median
    print(f"{rounds} rounds of {seconds:g} s, medians; CPU milliseconds a frame, and as a multiple of "
          f"one memcpy of the frame")
    print(f"{'size':>10} {'memcpy ms':>9} {'fps':>6} {'saver ms':>9} {'x memcpy':>8} {'X ms':>7} "
          f"{'x memcpy':>8}  {'path':<14} program")
    for size in sizes:
        mc = med(memcpy[size])
        for program in programs:
            runs = results[(size, program)]
            s = med(r["saver"] for r in runs)
            x = med(r["server"] for r in runs)
            paths = sorted(set(r["path"] for r in runs))
            print(f"{size[0]:>5}x{size[1]:<4} {mc:9.3f} {med(r['fps'] for r in runs):6.1f} {s:9.3f} "
                  f"{s / mc:8.2f} {x:7.3f} {x / mc:8.2f}  {','.join(paths):<14} {program}")
finally:
    for server, _ in servers.values():
        server.terminate()
        try:
            server.wait(timeout=5)
        except subprocess.TimeoutExpired:
            server.kill()
    subprocess.run(["rm", "-rf", work])
PY
