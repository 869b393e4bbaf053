#!/usr/bin/env bash
# The peak resident memory of the saver showing a folder of one picture at the
# size limit (8192 x 8192) that it loads again at every interval, beside the
# peak of `prismara-render tile` cutting one tile from the same file: what one
# decoded copy of the picture costs. The saver runs full screen under a
# private Xvfb with a store of its own (the folder, 画像変更間隔 1 second) until
# it has opened the picture the given number of times after its first load,
# so every one of those loads replaced a picture it was showing. Each program
# is measured by the kernel (ru_maxrss of wait4); the table gives the
# medians of the rounds, and the saver's peak as a multiple of the tool's.
#
#   bench/picture-memory.sh [BINDIR ...]     # default: build/bin
#     BINDIR       folders holding prismara and prismara-render, to compare builds
#     --rounds N   rounds (default 3)
#     --side N     the pictures' side in pixels (default 8192)
#     --reloads N  loads after the first one before the saver ends (default 2)
#     --formats L  png,jpeg (the default), bmp too
#
# The pictures come from ffmpeg's test source (PNG of 8-bit RGB, baseline
# JPEG, 24-bit bitmap). Needs ffmpeg, Xvfb and python3: BENCH_PACKAGES in scripts/common.sh,
# installed when missing.
set -euo pipefail
case "${1:-}" in -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;; esac
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
install_packages "${BENCH_PACKAGES[@]}"
exec python3 - "$ROOT" "$@" <<'PY'
import ctypes, os, select, signal, statistics, struct, subprocess, sys, tempfile, time

root = sys.argv[1]
args = sys.argv[2:]
rounds, side, reloads, formats = 3, 8192, 2, ["png", "jpeg"]
bindirs = []
i = 0
while i < len(args):
    a = args[i]
    if a in ("--rounds", "--side", "--reloads", "--formats") and i + 1 < len(args):
        v = args[i + 1]
        i += 2
        if a == "--rounds": rounds = int(v)
        elif a == "--side": side = int(v)
        elif a == "--reloads": reloads = int(v)
        else: formats = v.split(",")
        continue
    bindirs.append(a)
    i += 1
if not bindirs:
    bindirs = [os.path.join(root, "build/bin")]
for d in bindirs:
    for program in ("prismara", "prismara-render"):
        if not os.access(os.path.join(d, program), os.X_OK):
            sys.exit(f"no {program} in {d} (build first: cmake --build build)")

libc = ctypes.CDLL(None, use_errno=True)
IN_OPEN = 0x20

def run_peak(argv, env):
    """Runs to the end; the peak resident memory in MiB."""
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    if status != 0:
        sys.exit(f"{' '.join(argv)} failed ({status}):\n{err.decode(errors='replace')}")
    return usage.ru_maxrss / 1024.0

def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(r)
    return proc, ":" + number.decode().strip()

def saver_peak(bindir, folder, display, work):
    config = tempfile.mkdtemp(dir=work)
    os.makedirs(os.path.join(config, "Orb"))
    with open(os.path.join(config, "Orb", "Tessellar.conf"), "w") as f:
        f.write(f"[Settings]\nFileType=3\nImageFolderName={folder}\nImageChangeTime=1\n")
    os.chmod(config, 0o700)
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY")}
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=config)
    watch = libc.inotify_init1(os.O_CLOEXEC)
    if watch < 0 or libc.inotify_add_watch(watch, folder.encode(), IN_OPEN) < 0:
        sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
    errors = open(os.path.join(config, "stderr"), "w+")
    proc = subprocess.Popen([os.path.join(bindir, "prismara"), "/s"], env=env, stdout=subprocess.DEVNULL,
                            stderr=errors)
    opens = 0
    deadline = time.monotonic() + 60 + 30 * reloads
    # The folder itself is opened to list it; only the picture's opens count.
    while opens < reloads + 2 and time.monotonic() < deadline and proc.poll() is None:
        ready, _, _ = select.select([watch], [], [], 0.5)
        if not ready:
            continue
        data = os.read(watch, 65536)
        at = 0
        while at < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].rstrip(b"\0")
            at += 16 + length
            if mask & IN_OPEN and name:
                opens += 1
    os.close(watch)
    if proc.poll() is not None:
        errors.seek(0)
        sys.exit(f"the saver ended early ({proc.returncode}):\n{errors.read()}")
    if opens < reloads + 2:
        proc.kill()
        sys.exit("the saver did not load the picture again in time")
    # The last open starts a load beyond the ones counted: it is waited for by
    # the kernel's peak, which only grows.
    proc.send_signal(signal.SIGTERM)
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    return usage.ru_maxrss / 1024.0

work = tempfile.mkdtemp(prefix="prismara-memory-")
os.chmod(work, 0o755)
xvfb = None
try:
    folders, files = {}, {}
    for fmt in formats:
        folder = os.path.join(work, fmt)
        os.makedirs(folder)
        name = os.path.join(folder, "picture." + {"png": "png", "jpeg": "jpg", "bmp": "bmp"}[fmt])
        extra = {"png": ["-pix_fmt", "rgb24"], "jpeg": ["-pix_fmt", "yuvj420p", "-q:v", "3"],
                 "bmp": ["-pix_fmt", "bgr24"]}[fmt]
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={side}x{side}:rate=1",
                        "-frames:v", "1", *extra, name], check=True)
        folders[fmt], files[fmt] = folder, name
    xvfb, display = start_xvfb()
    results = {}
    for rnd in range(rounds):
        for fmt in formats:
            for d in bindirs:
                env = dict(os.environ, XDG_CONFIG_HOME=work)
                tool = run_peak([os.path.join(d, "prismara-render"), "tile", "--no-settings", "--source", files[fmt],
                                 "--at", "0,0", "--out", os.path.join(work, "tile.png")], env)
                saver = saver_peak(d, folders[fmt], display, work)
                results.setdefault((fmt, d), []).append((tool, saver))
    print(f"peak resident memory, MiB (median of {rounds}; {side} x {side}, {reloads} loads after the first)")
    print(f"{'picture':8} {'file':>9} {'render tile':>12} {'saver':>8} {'saver/tool':>11}  build")
    for fmt in formats:
        size = os.path.getsize(files[fmt]) / 1024.0
        for d in bindirs:
            rows = results[(fmt, d)]
            tool = statistics.median(r[0] for r in rows)
            saver = statistics.median(r[1] for r in rows)
            print(f"{fmt:8} {size:8.0f}K {tool:12.1f} {saver:8.1f} {saver / tool:11.2f}  {d}")
finally:
    if xvfb:
        xvfb.terminate()
        xvfb.wait()
    subprocess.run(["rm", "-rf", work])
PY
