#!/usr/bin/env bash
# Measures a cold and a warm build the same way every time and prints the figures. Nothing in CI
# depends on it.
#
#   scripts/build_times.sh [processors] [revision]      (default: 2 processors, HEAD)
#
# The revision is cloned into a temporary folder and built with the ci preset, with CCACHE_DIR pointed
# at an empty folder and the build pinned by taskset to the first <processors> processors (-j the same):
#   cold        configure and build of the fresh clone
#   tests       ctest of that build (only with KD_BUILD_TIMES_TESTS=1: the cold CI run is cold + tests)
#   widget      rebuild after an edit of one widget source (ui/kit/splash_screen.cpp)
#   project.h   rebuild after an edit of model/project.h
#   warm cache  a second fresh build folder in the same clone with the cache the cold build filled
#   other clone a fresh clone in another folder with that cache, as a CI run on a warm machine
# KD_BUILD_TIMES_CORES=<list> pins to those processors instead of the first ones (two measurements side
# by side, say 0-7 and 8-15); KD_BUILD_TIMES_COLD_ONLY=1 stops after the cold build and its tests.
# Each line gives the wall time and the processor time (user + system) of every process it ran. On a
# machine that others use at the same time, the wall times grow with their load; the processor times
# much less.
set -euo pipefail

processors="${1:-2}"
revision="${2:-HEAD}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/kd-build-times.XXXXXX")"
# KD_BUILD_TIMES_KEEP=1 keeps the clone and its build (the folder is printed) for a look afterwards.
if [ "${KD_BUILD_TIMES_KEEP:-0}" = "1" ]; then echo "clone kept in $work"; else trap 'rm -rf "$work"' EXIT; fi

cores="${KD_BUILD_TIMES_CORES:-0-$((processors - 1))}"
git clone --quiet --no-local --no-checkout "$root" "$work/src"
git -C "$work/src" checkout --quiet "$(git -C "$root" rev-parse "$revision")"

export CCACHE_DIR="$work/ccache"
export CCACHE_BASEDIR="$work/src"
export CCACHE_MAXSIZE=10G
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export QT_QPA_PLATFORM=offscreen
export CI=true
export QT_RCC_SOURCE_DATE_OVERRIDE=1704067200  # as scripts/env.sh sets it
# The machine's caches of set-up folders and of test media stay out: cold means cold, and the clones
# measured here share only this folder's.
export XDG_CACHE_HOME="$work/xdg-cache"
mkdir -p "$CCACHE_DIR"

# timed <label> <command...>: runs the command pinned, appends its output to the log, prints a line.
timed() {
  local label="$1"
  shift
  local status=0
  /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c "$cores" "$@" >>"$work/log" 2>&1 || status=$?
  local wall user system
  # time puts "Command exited with non-zero status" first when the command failed: the figures are last.
  read -r wall user system < <(tail -n 1 "$work/time")
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$system" -v st="$status" -v p="$processors" 'BEGIN {
    printf "%-11s wall %6.1f min   processor time %6.1f min (user %.1f, system %.1f)   %d processors%s\n",
           l, w / 60, (u + s) / 60, u / 60, s / 60, p, st == 0 ? "" : "   FAILED (exit " st ")" }'
}

cd "$work/src"
echo "revision $(git rev-parse --short HEAD), $processors processors (cores $cores); the output goes to build/build_times.log"
# The npm packages (whisper.cpp's source, the bridge tests' client) come first, untimed, as on CI.
bash scripts/setup.sh >>"$work/log" 2>&1
timed cold bash -c "cmake --preset ci >/dev/null && cmake --build --preset ci -j $processors -- -k 0"
ccache -s 2>/dev/null | grep -iE "hits|misses" | head -n 4 || true
if [ "${KD_BUILD_TIMES_TESTS:-0}" = "1" ]; then
  timed tests bash scripts/run_tests.sh ci "$processors"
fi
if [ "${KD_BUILD_TIMES_COLD_ONLY:-0}" = "1" ]; then
  cp "$work/log" "$root/build/build_times.log" 2>/dev/null || true
  exit 0
fi
# An edit, not a touch: the compiler cache would hand back the same objects for an unchanged text.
edit() { echo "static_assert(true, \"build_times $(date +%s%N)\");" >>"$1"; }
edit ui/kit/splash_screen.cpp
timed widget cmake --build --preset ci -j "$processors"
edit model/project.h
timed project.h cmake --build --preset ci -j "$processors"
git checkout --quiet -- ui/kit/splash_screen.cpp model/project.h
rm -rf build/ci
timed "warm cache" bash -c "cmake --preset ci >/dev/null && cmake --build --preset ci -j $processors -- -k 0"
git clone --quiet --no-local --no-checkout "$root" "$work/other"
git -C "$work/other" checkout --quiet "$(git -C "$root" rev-parse "$revision")"
cd "$work/other"
export CCACHE_BASEDIR="$work/other"
bash scripts/setup.sh >>"$work/log" 2>&1
ccache -z >/dev/null 2>&1 || true
timed "other clone" bash -c "cmake --preset ci >/dev/null && cmake --build --preset ci -j $processors -- -k 0"
ccache -s 2>/dev/null | grep -iE "hits|misses" | head -n 4 || true
cp "$work/log" "$root/build/build_times.log" 2>/dev/null || true
