#!/usr/bin/env bash
# Sets up this machine, builds the editor and starts it; an optional argument names a project to open.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$root/scripts/setup.sh"
cd "$root"
cmake --preset dev >/dev/null
cmake --build --preset dev --target kadrelino -j "$jobs"
exec "$root/build/dev/kadrelino" "$@"
