#!/usr/bin/env bash
# Runs the suite of a configured build with ctest, <processors> tests that compute at once plus, beside
# them, the tests that mostly wait on real time (KD_WAITING_TESTS in cmake/KdBuild.cmake):
#   - ctest's resource file gives <processors> "processors" slots, one for each test that computes, and
#     half as many "realtime" slots (at least one), one for each waiting test;
#   - the computing tests run at a lower priority (KD_TEST_NICE), so a waiting test's recording or
#     playback still gets a processor when it needs one, and the rest of its time goes to them.
#
#   scripts/run_tests.sh <preset> <processors> [ctest arguments...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="$1"
processors="$2"
shift 2
realtime=$(( processors / 2 > 0 ? processors / 2 : 1 ))
resources="$root/build/$preset/ctest-resources.json"
mkdir -p "$(dirname "$resources")"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"processors": [{"id": "0", "slots": %d}], "realtime": [{"id": "0", "slots": %d}]}]}\n' \
  "$processors" "$realtime" >"$resources.tmp"
mv "$resources.tmp" "$resources"
cd "$root"
export KD_TEST_NICE=10
exec ctest --preset "$preset" -j "$(( processors + realtime ))" --resource-spec-file "$resources" "$@"
