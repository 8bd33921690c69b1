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
# The media the tests make are kept for every build on this machine (tests/CMakeLists.txt); what no run
# has used for two weeks goes.
media_cache="$(sed -n 's/^KD_TEST_MEDIA_CACHE:PATH=//p' "build/$preset/CMakeCache.txt" 2>/dev/null || true)"
if [ -d "$media_cache" ]; then find "$media_cache" -type f -mtime +14 -delete 2>/dev/null || true; fi
bash "$root/scripts/run_tests.sh" "$preset" "$jobs"
