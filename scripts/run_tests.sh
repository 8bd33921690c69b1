#!/usr/bin/env bash
# Writes ctest's resource file for a run of <jobs> tests at once: half as many "realtime" slots, at
# least one, for the tests that mostly wait on real time (KD_WAITING_TESTS in cmake/KdBuild.cmake).
#
#   scripts/ctest_resources.sh <jobs> <file>
set -euo pipefail
jobs="$1"
slots=$(( jobs / 2 > 0 ? jobs / 2 : 1 ))
mkdir -p "$(dirname "$2")"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"realtime": [{"id": "0", "slots": %d}]}]}\n' \
  "$slots" >"$2.tmp"
mv "$2.tmp" "$2"
