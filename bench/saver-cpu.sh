#!/usr/bin/env bash
# What the running saver costs a frame, in CPU milliseconds of the prismara
# process and of the display server, beside one memcpy of a frame buffer of the
# same size measured in the same run, and the saver's peak resident memory.
# The saver runs full screen (Weight 1, every other setting at its default, a
# store of its own) under a private Xvfb, under a private headless sway
# (pixman renderer, one output at each refresh rate asked for: one above the
# saver's own 100 steps a second, where every step is a frame, and a 60 Hz
# one, where the output sets the frames and the steps between them are left
# out), and under headless mutter and KWin (each at 60 Hz, on a session bus
# of its own) at each size; rounds interleave the sizes, the display servers
# and the programs, and the table shows medians, since this machine is shared
# and noisy, with frames and steps a second side by side. A second table
# gives, round by round, the saver's own CPU a frame under each Wayland
# compositor as a multiple of the X11 path's in the same round. Under sway a
# second run of each program hides the saver (another workspace on its
# output) for a while and shows it again: the saver's CPU a second while
# hidden against while drawing, and how long the frames took to come back (a
# run of its own, since the frame report's rate covers the run).
#
#   bench/saver-cpu.sh [options] [PRISMARA ...]
#     PRISMARA         saver programs to compare (default: build/bin/prismara)
#     --rounds N       rounds (default 5)
#     --seconds S      measured seconds a run, after a warm-up (default 4)
#     --warm-up S      seconds before measuring (default 1.5)
#     --sizes LIST     e.g. 1920x1080,3840x2160 (the default)
#     --platforms LIST x11,wayland,mutter,kwin (the default: those installed);
#                      wayland is sway; x11+1080p is X11 with a second monitor
#                      of 1920x1080 beside the first (xrandr monitors on one
#                      screen)
#     --refresh LIST   the sway output's refresh rates (default 200,60)
#     --no-hidden      leave out the hidden part of the sway runs
#     --memcpy PATH    the memcpy helper (default: build/bin/MemcpyFrame)
#
# CPU time comes from /proc/PID/task/*/schedstat over the measured interval
# (every thread's time on a processor, in nanoseconds); frames and steps from
# the saver's PRISMARA_FRAME_REPORT lines (a second over the run, times the
# interval); peak memory from VmHWM of /proc/PID/status; the time to come back
# from the report's longest pause between frames less the time the saver was
# hidden. sway refuses to run as root: as root the script runs it as the user
# prismara-test (which the Wayland tests make) or nobody. kwin_wayland carries
# a file capability that a container refuses: a copy of it runs instead.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case "${1:-}" in -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;; esac
exec python3 - "$ROOT" "$@" <<'PY'
import os, pwd, re, shutil, signal, statistics, subprocess, sys, tempfile, time

root = sys.argv[1]
args = sys.argv[2:]
rounds, seconds, warm_up, refreshes = 5, 4.0, 1.5, [200, 60]
sizes = [(1920, 1080), (3840, 2160)]
platforms = None
hidden = True
memcpy_tool = os.path.join(root, "build/bin/MemcpyFrame")
programs = []
i = 0
while i < len(args):
    a = args[i]
    if a == "--no-hidden":
        hidden = False
        i += 1
        continue
    if a in ("--rounds", "--seconds", "--warm-up", "--sizes", "--memcpy", "--platforms", "--refresh") and i + 1 < len(args):
        v = args[i + 1]
        i += 2
        if a == "--rounds": rounds = int(v)
        elif a == "--seconds": seconds = float(v)
        elif a == "--warm-up": warm_up = float(v)
        elif a == "--memcpy": memcpy_tool = v
        elif a == "--platforms": platforms = [p for p in v.split(",") if p]
        elif a == "--refresh": refreshes = [int(r) for r in v.split(",") if r]
        else: sizes = [tuple(int(n) for n in s.split("x")) for s in v.split(",")]
        continue
    programs.append(os.path.abspath(a))
    i += 1
if not programs:
    programs = [os.path.join(root, "build/bin/prismara")]
if platforms is None:
    platforms = (["x11"] + (["wayland"] if shutil.which("sway") and shutil.which("swaymsg") else []) +
                 (["mutter"] if shutil.which("mutter") else []) + (["kwin"] if shutil.which("kwin_wayland") else []))
for p in platforms:
    if p not in ("x11", "wayland", "x11+1080p", "mutter", "kwin"):
        sys.exit(f"unknown platform {p} (x11, wayland, x11+1080p, mutter, kwin)")
# The runs: sway once for each refresh rate.
runs_of = []
for p in platforms:
    runs_of += [f"sway@{r}" for r in refreshes] if p == "wayland" else [p]
for p in programs + [memcpy_tool]:
    if not os.access(p, os.X_OK):
        sys.exit(f"no program at {p} (build first: cmake --build build)")


def cpu_ms(pid):
    # The time on a processor of every thread in nanoseconds (schedstat's
    # first field): utime and stime come in clock ticks of 10 ms, a sixth of
    # what the X11 saver takes over a measured interval.
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total / 1e6

def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")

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
    return dict(proc=proc, pid=proc.pid, env={"DISPLAY": ":" + number.decode().strip(), "QT_QPA_PLATFORM": "xcb"})

def start_two_monitors(w, h):
    # One screen split into two monitors, the way xrandr splits a real
    # desktop; the server keeps them only while a client stays connected.
    server = start_xvfb(w + 1920, max(h, 1080))
    env = dict(os.environ, DISPLAY=server["env"]["DISPLAY"])
    def monitor(name, mw, mh, x, output):
        geometry = f"{mw}/{mw * 254 // 960}x{mh}/{mh * 254 // 960}+{x}+0"
        subprocess.run(["xrandr", "--setmonitor", name, geometry, output], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server["keeper"] = subprocess.Popen(["xev", "-root", "-event", "property"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    monitor("FIRST", w, h, 0, "screen")
    monitor("SECOND", 1920, 1080, w, "none")
    return server

def compositor_user():
    # sway will not run as root.
    if os.geteuid() != 0:
        return None
    for name in ("prismara-test", "nobody"):
        try:
            return pwd.getpwnam(name)
        except KeyError:
            pass
    sys.exit("sway will not run as root, and there is no user prismara-test or nobody to run it as")

def session_bus(runtime):
    # A bus of its own, starting no services on demand.
    config = os.path.join(runtime, "bus.conf")
    socket = os.path.join(runtime, "bus")
    with open(config, "w") as f:
        f.write(f"<busconfig><type>session</type><listen>unix:path={socket}</listen><auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
    proc = subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile", f"--config-file={config}"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not os.path.exists(socket):
        time.sleep(0.05)
    return proc, f"unix:path={socket}"

def start_desktop(kind, w, h):
    # Headless mutter or KWin at 60 Hz, on a session bus of its own.
    runtime = tempfile.mkdtemp(dir=work)
    os.chmod(runtime, 0o700)
    bus, address = session_bus(runtime)
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY")}
    env.update(XDG_RUNTIME_DIR=runtime, DBUS_SESSION_BUS_ADDRESS=address, GSETTINGS_BACKEND="memory",
               HOME=runtime, XDG_CONFIG_HOME=os.path.join(runtime, "config"))
    name = "prismara-bench"
    if kind == "mutter":
        argv = ["mutter", "--headless", "--wayland", "--no-x11", "--wayland-display", name,
                "--virtual-monitor", f"{w}x{h}"]
    else:
        # A copy has no file capability; the platform plug-in answers only to
        # a program of that name.
        os.makedirs(os.path.join(runtime, "bin"))
        copy = os.path.join(runtime, "bin", "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), copy)
        argv = [copy, "--virtual", "--width", str(w), "--height", str(h), "--socket", name]
        env["QT_QPA_PLATFORM"] = "offscreen"
        # KWin locks the screen after five idle minutes, and a locked
        # screen shows no saver: the rounds outlast that.
        os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(env["XDG_CONFIG_HOME"], "kscreenlockerrc"), "w") as f:
            f.write("[Daemon]\nAutolock=false\nLockOnResume=false\n")
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket = os.path.join(runtime, name)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not os.path.exists(socket) and proc.poll() is None:
        time.sleep(0.05)
    if not os.path.exists(socket):
        proc.kill()
        bus.kill()
        sys.exit(f"{kind} did not start")
    time.sleep(1.0)
    return dict(proc=proc, pid=proc.pid, keeper=bus,
                env={"WAYLAND_DISPLAY": socket, "QT_QPA_PLATFORM": "wayland", "DBUS_SESSION_BUS_ADDRESS": address})

def start_sway(w, h, refresh):
    runtime = tempfile.mkdtemp(dir=work)
    user = compositor_user()
    with open(os.path.join(runtime, "config"), "w") as f:
        f.write(f"xwayland disable\noutput HEADLESS-1 resolution {w}x{h}@{refresh}Hz position 0 0\n")
    os.chmod(os.path.join(runtime, "config"), 0o644)
    argv = ["sway", "-c", os.path.join(runtime, "config")]
    if user:
        os.chown(runtime, user.pw_uid, user.pw_gid)
        argv = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups"] + argv
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK")}
    env.update(XDG_RUNTIME_DIR=runtime, WLR_BACKENDS="headless", WLR_HEADLESS_OUTPUTS="1",
               WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket = ipc = None
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not (socket and ipc):
        for name in os.listdir(runtime):
            if name.startswith("wayland-") and "." not in name:
                socket = os.path.join(runtime, name)
            if name.startswith("sway-ipc."):
                ipc = os.path.join(runtime, name)
        time.sleep(0.05)
    if not (socket and ipc):
        proc.kill()
        sys.exit("sway did not start")
    time.sleep(0.3)
    return dict(proc=proc, pid=proc.pid, ipc=ipc, env={"WAYLAND_DISPLAY": socket, "QT_QPA_PLATFORM": "wayland"})

def swaymsg(server, *words):
    subprocess.run(["swaymsg", "-s", server["ipc"]] + list(words), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)

work = tempfile.mkdtemp(prefix="prismara-bench-")
os.chmod(work, 0o755)
servers = {}
try:
    for w, h in sizes:
        for platform in runs_of:
            if platform == "x11":
                servers[(platform, (w, h))] = start_xvfb(w, h)
            elif platform.startswith("sway@"):
                servers[(platform, (w, h))] = start_sway(w, h, int(platform[5:]))
            elif platform in ("mutter", "kwin"):
                servers[(platform, (w, h))] = start_desktop(platform, w, h)
            else:
                servers[(platform, (w, h))] = start_two_monitors(w, h)

    def run_saver(program, platform, size, hide=False):
        server = servers[(platform, size)]
        config = tempfile.mkdtemp(dir=work)
        os.makedirs(os.path.join(config, "Orb"))
        with open(os.path.join(config, "Orb", "Tessellar.conf"), "w") as f:
            f.write("[Settings]\nWeight=1\n")
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY")}
        env.update(server["env"], XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=config, PRISMARA_FRAME_REPORT="1")
        saver = subprocess.Popen([program, "/s"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True)
        time.sleep(warm_up)
        s0, x0, t0 = cpu_ms(saver.pid), cpu_ms(server["pid"]), time.monotonic()
        time.sleep(seconds)
        s1, x1, t1 = cpu_ms(saver.pid), cpu_ms(server["pid"]), time.monotonic()
        result = {}
        if hide:
            # Another workspace on the saver's output: its surface is not shown.
            swaymsg(server, "workspace", "2")
            h_start = time.monotonic()
            time.sleep(0.5)
            h0, hx0, ht0 = cpu_ms(saver.pid), cpu_ms(server["pid"]), time.monotonic()
            time.sleep(seconds)
            h1, hx1, ht1 = cpu_ms(saver.pid), cpu_ms(server["pid"]), time.monotonic()
            swaymsg(server, "workspace", "1")
            h_end = time.monotonic()
            time.sleep(1.0)
            result.update(drawing_per_s=(s1 - s0) / (t1 - t0), hidden_per_s=(h1 - h0) / (ht1 - ht0),
                          hidden_interval=(h_end - h_start) * 1000.0)
        rss = peak_rss_mb(saver.pid)
        saver.send_signal(signal.SIGTERM)
        _, err = saver.communicate(timeout=30)
        m = re.search(r"([\d.]+) frames per second", err)
        if not m:
            sys.exit(f"{program} gave no frame report:\n{err}")
        steps = re.search(r"([\d.]+) steps per second", err)
        path = re.search(r"path: (.+)", err)
        pause = re.search(r"longest pause between frames: ([\d.]+) ms", err)
        # The report's rate is over the whole run, so a run that also hides
        # the saver measures only the hidden part (its own run below).
        frames = float(m.group(1)) * (t1 - t0)
        if frames <= 0:
            # A saver that showed no frames over the run: said, and left out
            # of the medians rather than divided by.
            print(f"{program} under {platform} at {size[0]}x{size[1]} showed no frames:\n{err}", file=sys.stderr)
            frames = float("nan")
        if "hidden_interval" in result and pause:
            result["resume_ms"] = max(0.0, float(pause.group(1)) - result["hidden_interval"])
        result.update(fps=float(m.group(1)), sps=float(steps.group(1)) if steps else float("nan"),
                      saver=(s1 - s0) / frames, server=(x1 - x0) / frames, rss=rss,
                      path=path.group(1).strip() if path else "-")
        return result

    results = {}
    hidden_runs = {}
    first_sway = next((p for p in runs_of if p.startswith("sway@")), None)
    memcpy = {}
    for rnd in range(rounds):
        for size in sizes:
            out = subprocess.run([memcpy_tool, str(size[0]), str(size[1])], capture_output=True, text=True,
                                 check=True).stdout
            memcpy.setdefault(size, []).append(float(out))
            for platform in runs_of:
                for program in programs:
                    results.setdefault((size, platform, program), []).append(run_saver(program, platform, size))
                    if platform == first_sway and hidden:
                        hidden_runs.setdefault((size, program), []).append(
                            run_saver(program, platform, size, hide=True))
        print(f"round {rnd + 1} of {rounds} done", file=sys.stderr)

    def med(values):
        values = [v for v in values if v == v]  # without the runs that showed nothing
        return statistics.median(values) if values else float("nan")
    print(f"{rounds} rounds of {seconds:g} s, medians; CPU milliseconds a frame of the saver and of the display "
          f"server (Xvfb; sway with pixman at the rate named; mutter and KWin at 60 Hz), and as a multiple of one "
          f"memcpy of the frame; frames and motion steps a second; peak resident memory of the saver")
    print(f"{'size':>10} {'memcpy ms':>9} {'':>9} {'fps':>6} {'steps/s':>7} {'saver ms':>9} {'x memcpy':>8} "
          f"{'server ms':>9} {'x memcpy':>8} {'peak MB':>7}  {'path':<14} program")
    for size in sizes:
        mc = med(memcpy[size])
        for platform in runs_of:
            for program in programs:
                runs = results[(size, platform, program)]
                s = med(r["saver"] for r in runs)
                x = med(r["server"] for r in runs)
                paths = sorted(set(r["path"] for r in runs))
                print(f"{size[0]:>5}x{size[1]:<4} {mc:9.3f} {platform:>9} {med(r['fps'] for r in runs):6.1f} "
                      f"{med(r['sps'] for r in runs):7.1f} {s:9.3f} {s / mc:8.2f} {x:9.3f} {x / mc:8.2f} "
                      f"{med(r['rss'] for r in runs):7.1f}  {','.join(paths):<14} {program}")
    wayland_runs = [p for p in runs_of if p.startswith("sway@") or p in ("mutter", "kwin")]
    if "x11" in runs_of and wayland_runs:
        print("the saver's own CPU a frame under each Wayland compositor as a multiple of the X11 path's, "
              "round by round (the same round's X11 run)")
        print(f"{'size':>10} {'':>9}  " + " ".join(f"{'round ' + str(r + 1):>8}" for r in range(rounds)) +
              f" {'largest':>8}  program")
        for size in sizes:
            for platform in wayland_runs:
                for program in programs:
                    ratios = [w["saver"] / x["saver"] for w, x in zip(results[(size, platform, program)],
                                                                      results[(size, "x11", program)])]
                    print(f"{size[0]:>5}x{size[1]:<4} {platform:>9}  " + " ".join(f"{r:8.2f}" for r in ratios) +
                          f" {max((r for r in ratios if r == r), default=float('nan')):8.2f}  {program}")
    if first_sway and hidden:
        print(f"hidden (another workspace on {first_sway}'s output): the saver's CPU milliseconds a second, "
              "drawing and hidden, and the time frames took to come back once shown")
        print(f"{'size':>10} {'drawing':>8} {'hidden':>8} {'share':>6} {'resume ms':>9}  program")
        for size in sizes:
            for program in programs:
                runs = hidden_runs[(size, program)]
                d = med(r["drawing_per_s"] for r in runs)
                hd = med(r["hidden_per_s"] for r in runs)
                resume = [r["resume_ms"] for r in runs if "resume_ms" in r]
                rs = f"{med(resume):9.0f}" if resume else f"{'-':>9}"
                print(f"{size[0]:>5}x{size[1]:<4} {d:8.1f} {hd:8.1f} {hd / d if d else 0:6.3f} {rs}  {program}")
finally:
    for server in servers.values():
        if "keeper" in server:
            server["keeper"].kill()
        server["proc"].terminate()
        try:
            server["proc"].wait(timeout=5)
        except subprocess.TimeoutExpired:
            server["proc"].kill()
    subprocess.run(["rm", "-rf", work])
PY
