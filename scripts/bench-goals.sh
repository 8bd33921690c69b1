#!/usr/bin/env bash
# Runs every goal benchmark under the two conditions and writes the one table of goals to
# artefacts/bench-goals.txt (or the file given as the first argument). Nothing in CI depends on it.
#
#   scripts/bench-goals.sh [output file]
#
#   A: two processors (taskset -c "$KD_BENCH_A_CORES", default 0,1; the program also pins itself to two
#      of those it may use before any pool exists), preview quality: quality 0 at 960x540.
#   B: every processor this script may use, full quality: quality 1 at 1920x1080.
#
# Each row is "row <name> | <A|B> | <figure> | peer or limit with its figure | ratio | goal | verdict",
# the peer run in the same run right after the figure. Every program prints the load average first:
# on a machine others use at the same time the figures grow with their load.
#
# Environment: KD_BENCH_BUILD (the build folder, default build/ci: its libraries are optimised, only
# the benchmarks' own glue is not), KD_BENCH_A_CORES (default 0,1), KD_BENCH_CONDITIONS (default "A B"),
# KD_BENCH_B_CORES (default: every processor the script may use), KD_BENCH_PARALLEL=1 (A and B at the
# same time), KD_BENCH_QUICK=1 (the programs' quick mode, to try the script), KD_BENCH_PROGRAMS (a space-separated subset), KD_BENCH_EXPORT_SECONDS (default 60).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KD_BENCH_BUILD:-$root/build/ci}"
output="${1:-$root/artefacts/bench-goals.txt}"
a_cores="${KD_BENCH_A_CORES:-0,1}"
b_cores="${KD_BENCH_B_CORES:-}"
conditions="${KD_BENCH_CONDITIONS:-A B}"
export_seconds="${KD_BENCH_EXPORT_SECONDS:-60}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

programs=(bench_effect_core bench_effect_families bench_effect_packs bench_transitions bench_titles bench_elements
  bench_caption_draw bench_captions bench_ui_editors bench_ui bench_ui_kit bench_ui_library bench_media_caches
  bench_media bench_export_run bench_export_smart bench_export_gif bench_audio)
if [ -n "${KD_BENCH_PROGRAMS:-}" ]; then read -r -a programs <<<"$KD_BENCH_PROGRAMS"; fi

arguments_of() {
  case "$1" in
    bench_export_run | bench_export_smart) echo "$export_seconds" ;;
    *) echo "" ;;
  esac
}

mkdir -p "$(dirname "$output")"
partial="$output.partial"
{
  echo "# Kadrelino goals, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "# build $build; machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "# A: taskset -c $a_cores, quality 0 at 960x540; B: ${b_cores:+taskset -c $b_cores, }all its processors, quality 1 at 1920x1080; budget 33.3 ms"
  if [ "${KD_BENCH_PARALLEL:-0}" = "1" ]; then echo "# A and B ran at the same time on their own processors"; fi
} >"$partial"

# One condition's programs into "$partial.$condition".
run_condition() {
  local condition="$1" out="$partial.$1" binary program
  : >"$out"
  for program in "${programs[@]}"; do
    binary="$(find "$build/bench" -type f -name "$program" -perm -u+x | head -n 1)"
    echo "" >>"$out"
    echo "## $program, condition $condition" >>"$out"
    if [ -z "$binary" ]; then
      echo "# $program is not built in $build" >>"$out"
      continue
    fi
    read -r -a extra <<<"$(arguments_of "$program")"
    if [ "${KD_BENCH_QUICK:-0}" = "1" ]; then extra=(--quick); fi
    if [ "$condition" = "A" ]; then
      taskset -c "$a_cores" "$binary" --condition A "${extra[@]}" >>"$out" 2>"$out.err" ||
        echo "# $program stopped with status $?: $(tail -n 3 "$out.err" | tr '\n' ' ')" >>"$out"
    elif [ -n "$b_cores" ]; then
      taskset -c "$b_cores" "$binary" --condition B "${extra[@]}" >>"$out" 2>"$out.err" ||
        echo "# $program stopped with status $?: $(tail -n 3 "$out.err" | tr '\n' ' ')" >>"$out"
    else
      "$binary" --condition B "${extra[@]}" >>"$out" 2>"$out.err" ||
        echo "# $program stopped with status $?: $(tail -n 3 "$out.err" | tr '\n' ' ')" >>"$out"
    fi
    rm -f "$out.err"
    echo "$program $condition done" >&2
  done
}

if [ "${KD_BENCH_PARALLEL:-0}" = "1" ]; then
  # Both conditions at once on separate processors (a machine shared with others, short of time): B
  # then has only the processors A leaves it, which the table's header says, and A shares the caches
  # and the memory with B (some of its rows took three times as long so).
  for condition in $conditions; do run_condition "$condition" & done
  wait
else
  for condition in $conditions; do run_condition "$condition"; done
fi
for condition in $conditions; do
  cat "$partial.$condition" >>"$partial"
  rm -f "$partial.$condition"
done

{
  echo ""
  echo "## Summary"
  for condition in $conditions; do
    met=$(grep -cE "^row [^|]* \| $condition \| .* \| met( \||\$)" "$partial")
    missed=$(grep -cE "^row [^|]* \| $condition \| .* \| missed: " "$partial")
    nogoal=$(grep -cE "^row [^|]* \| $condition \| .* \| no goal: " "$partial")
    echo "# condition $condition: $met met, $missed missed, $nogoal without a goal"
  done
} >>"$partial"
mv "$partial" "$output"
echo "wrote $output" >&2
