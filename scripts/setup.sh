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

# A fresh clone on a machine that has set up before copies its npm folders from this machine's cache
# (keyed by the lock file) instead of unpacking them again: a third of a warm CI run otherwise.
setup_cache="${XDG_CACHE_HOME:-$HOME/.cache}/kadrelino/setup"

# keep_in_setup_cache <folder> <name>: a copy of the folder as <name> in that cache. Best effort and
# renamed into place, so a set-up killed half way leaves no half copy and a cache that cannot be
# written changes nothing.
keep_in_setup_cache() {
  local partial
  mkdir -p "$setup_cache" 2>/dev/null && partial="$(mktemp -d "$setup_cache/partial.XXXXXX" 2>/dev/null)" || return 0
  if cp -a "$1" "$partial/copy" 2>/dev/null; then
    mkdir -p "$(dirname "$setup_cache/$2")" && mv -T "$partial/copy" "$setup_cache/$2" 2>/dev/null || true
  fi
  rm -rf "$partial"
}

# npm_install <folder>: node_modules as the folder's package-lock.json pins them.
npm_install() {
  local folder="$1" name
  name="npm-$(sha256sum "$folder/package-lock.json" | cut -c1-16)/node_modules"
  rm -rf "$folder/node_modules"
  if [ -f "$setup_cache/$name/.package-lock.json" ] && cp -a "$setup_cache/$name" "$folder/node_modules" 2>/dev/null; then
    touch "$folder/node_modules/.package-lock.json"
    return
  fi
  rm -rf "$folder/node_modules"
  (cd "$folder" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  keep_in_setup_cache "$folder/node_modules" "$name"
}

# --- MCP client for the bridge program's tests (tests/bridge, owned with the bridge) ---
# Installs the npm packages pinned in tests/bridge/package-lock.json when they are missing or older
# than the lock file; install scripts never run. Without node, CMake leaves that test out.
bridge_tests="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/bridge" && pwd)"
if command -v npm >/dev/null 2>&1 && [ -f "$bridge_tests/package-lock.json" ]; then
  if [ ! -f "$bridge_tests/node_modules/.package-lock.json" ] ||
     [ "$bridge_tests/package-lock.json" -nt "$bridge_tests/node_modules/.package-lock.json" ]; then
    echo "setup: installing the MCP client for the bridge tests"
    npm_install "$bridge_tests"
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
  npm_install "$third_party"
fi

# --- ONNX Runtime for the model features (ml/) ---
# The CPU library comes with the npm package onnxruntime-node pinned in third_party/package-lock.json
# (installed above, install scripts off: its own fetches GPU files). Debian 12 has no headers for it:
# they come from Debian 13's libonnxruntime-dev, only downloaded and unpacked into a git-ignored folder
# with an apt state of its own, so the system's package lists stay as they are and no trixie package is
# ever installed.
ort_headers="$third_party/onnxruntime/include"
ort_cached="$setup_cache/onnxruntime-include"
if [ ! -f "$ort_headers/onnxruntime_cxx_api.h" ] && [ -f "$ort_cached/onnxruntime_cxx_api.h" ]; then
  mkdir -p "$ort_headers"
  cp "$ort_cached/"*.h "$ort_headers/" 2>/dev/null || rm -rf "$ort_headers"
fi
if [ ! -f "$ort_headers/onnxruntime_cxx_api.h" ]; then
  echo "setup: fetching the ONNX Runtime headers"
  ort_state="$third_party/onnxruntime/apt"
  rm -rf "$ort_state" "$third_party/onnxruntime/unpacked"
  mkdir -p "$ort_state/lists/partial" "$ort_state/cache/archives/partial" "$ort_state/deb"
  ort_uri="$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $ort_uri trixie main" \
    >"$ort_state/sources.list"
  ort_apt=(-o Dir::Etc::SourceList="$ort_state/sources.list" -o Dir::Etc::SourceParts=/dev/null
           -o Dir::State::Lists="$ort_state/lists" -o Dir::Cache="$ort_state/cache"
           -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=1)
  apt-get "${ort_apt[@]}" -qq update
  (cd "$ort_state/deb" && apt-get "${ort_apt[@]}" -qq download libonnxruntime-dev)
  dpkg-deb -x "$ort_state"/deb/libonnxruntime-dev_*.deb "$third_party/onnxruntime/unpacked"
  mkdir -p "$ort_headers"
  cp "$third_party/onnxruntime/unpacked/usr/include/onnxruntime/"*.h "$ort_headers/"
  rm -rf "$ort_state" "$third_party/onnxruntime/unpacked"
  keep_in_setup_cache "$ort_headers" onnxruntime-include
fi
