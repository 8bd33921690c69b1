# Sourced by the build scripts: compiler-cache settings shared by every checkout on this machine.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
jobs="$(nproc)"
# rcc writes each file's modification time into the resources it compiles. A fresh clone gives every
# file a new one, and the sounds and translations are made anew in every build, so without a fixed
# time no compiled resource of a fresh clone would be found in the compiler cache.
export QT_RCC_SOURCE_DATE_OVERRIDE="${QT_RCC_SOURCE_DATE_OVERRIDE:-1704067200}"
