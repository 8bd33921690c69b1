#!/usr/bin/env bash
# Sets up this machine, builds everything and runs every test headless.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$root/scripts/setup.sh"
cd "$root"
preset=dev
[ "${CI:-}" = "true" ] && preset=ci
export QT_QPA_PLATFORM=offscreen
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
