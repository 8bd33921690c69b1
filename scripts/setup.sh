#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; does nothing when all are present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache mold
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n qt6-image-formats-plugins libqt6opengl6-dev libgl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavdevice-dev libavfilter-dev ffmpeg
  libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  pulseaudio pulseaudio-utils espeak-ng sox libsox-fmt-all python3-onnx
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing ${#missing[@]} Debian packages"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- MCP client for the bridge program's tests (tests/bridge, owned with the bridge) ---
# Installs the npm packages pinned in tests/bridge/package-lock.json when they are missing or older
# than the lock file; install scripts never run. Without node, CMake leaves that test out.
bridge_tests="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/bridge" && pwd)"
if command -v npm >/dev/null 2>&1 && [ -f "$bridge_tests/package-lock.json" ]; then
  if [ ! -f "$bridge_tests/node_modules/.package-lock.json" ] ||
     [ "$bridge_tests/package-lock.json" -nt "$bridge_tests/node_modules/.package-lock.json" ]; then
    echo "setup: installing the MCP client for the bridge tests"
    (cd "$bridge_tests" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  fi
fi

# --- whisper.cpp and ggml source for the speech library (ml/speech) ---
# The source tree comes with the npm package pinned in third_party/package-lock.json; it is built by
# CMake, never committed, and its install scripts never run.
third_party="$(cd "$(dirname "${BASH_SOURCE[0]}")/../third_party" && pwd)"
if ! command -v npm >/dev/null 2>&1; then
  echo "setup: npm (Node.js) is needed to install the whisper.cpp source" >&2
  exit 1
fi
if [ ! -f "$third_party/node_modules/.package-lock.json" ] ||
   [ "$third_party/package-lock.json" -nt "$third_party/node_modules/.package-lock.json" ]; then
  echo "setup: installing the whisper.cpp source"
  (cd "$third_party" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
