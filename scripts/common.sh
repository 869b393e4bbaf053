# Shared by scripts/run and scripts/test: the packages the project needs on a
# Debian or Ubuntu machine, installed only when missing.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libjpeg-dev libpng-dev zlib1g-dev libseccomp-dev
  libwebp-dev libheif-dev libtiff-dev libgif-dev
  qt6-base-dev qt6-multimedia-dev qt6-translations-l10n qt6-l10n-tools qt6-wayland
  libx11-dev libxcb1-dev libxcb-shm0-dev libxcb-dpms0-dev qt6-base-private-dev
  libxss-dev libxext-dev libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils fonts-ipafont-gothic
  dpkg-dev file
)
# Beside the tests themselves: what scripts/check-package judges the Debian
# package with.
TEST_PACKAGES=(clang libclang-rt-dev ffmpeg xdotool x11-xserver-utils sway grim wtype
  openbox xfwm4 metacity xscreensaver mate-screensaver mutter dbus-daemon dbus-x11 systemd
  gnome-shell kwin-wayland python3-dbusmock pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools
  lintian appstream desktop-file-utils libxml2-utils man-db)
# Only for the comparison benchmarks in bench/, which install them themselves.
BENCH_PACKAGES=(gstreamer1.0-tools gstreamer1.0-plugins-bad gstreamer1.0-plugins-good python3 ffmpeg)

# Whether this user may run commands as root through sudo: at once, or after
# giving a password (sudo -v asks, and refuses a user without sudo rights).
can_sudo() {
  command -v sudo >/dev/null || return 1
  sudo -n true 2>/dev/null && return 0
  sudo -v
}

install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    # Installing needs root. Without sudo (a Debian installed without it, or a
    # user who may not use it) say what to install and how, and stop.
    if ! can_sudo; then
      {
        echo "$(basename "$0"): these packages are missing, and installing them needs root:"
        echo "  ${missing[*]}"
        echo "Install them as root, then run scripts/$(basename "$0") again, e.g.:"
        echo "  su -c 'apt-get update && apt-get install ${missing[*]}'"
        command -v sudo >/dev/null || echo "(there is no sudo here; su asks for root's password)"
      } >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  # Another install (a second build, the desktop's updater) may hold dpkg's
  # lock for a while: wait for it rather than fail.
  local lock=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# Starts a private X server when there is no display, for the tests and for a
# run on a machine without a desktop. The server picks a free display number
# itself (-displayfd), so that builds side by side never take each other's.
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local number
  number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
  XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    if [ -s "$number" ] && xdpyinfo -display ":$(head -n 1 "$number")" >/dev/null 2>&1; then
      DISPLAY=":$(head -n 1 "$number")"
      export DISPLAY
      rm -f "$number"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number"
  kill "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
  echo "could not start Xvfb" >&2
  return 1
}
