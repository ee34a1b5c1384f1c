#!/usr/bin/env bash
# Runs the fuzz targets (fuzz/) for a given time each: builds them with clang and
# libFuzzer in build-fuzz/ when needed, starts each from its seed corpus (made by the
# builder at build time) and from what earlier runs kept, and stops at the first
# finding, whose input is left in OUT/TARGET/ beside the target's corpus.
#
#   scripts/fuzz.sh [--time SECONDS] [--jobs N] [--out DIR] [TARGET...]
#
#   --time SECONDS  how long each target runs (default 60)
#   --jobs N        N processes per target (libFuzzer's fork mode; default 1)
#   --out DIR       corpora and findings (default build-fuzz/runs)
#   JOBS=N          (environment) parallelism of the build (default: the build tool's)
#   TARGET          file_report plane_decoder line_decoder command_tail image_reader
#                   viewer_run (default: all of them)
#
# Exit code 0 when no target found anything, 1 when one did, 2 for a usage error.
set -euo pipefail
cd "$(dirname "$0")/.."

time_each=60
jobs=1
build=build-fuzz
out=""
targets=()
while (($#)); do
  case "$1" in
    --time) time_each="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
all=(file_report plane_decoder line_decoder command_tail image_reader viewer_run)
((${#targets[@]})) || targets=("${all[@]}")
out="${out:-$build/runs}"

# The longest input each target makes: payloads of a few kilobytes keep the runs on the
# emulated PC fast and still reach every part of a picture.
max_len() {
  case "$1" in
    file_report|line_decoder) echo 8192 ;;
    plane_decoder|viewer_run) echo 4096 ;;
    *) echo 0 ;;
  esac
}

cmake -S . -B "$build" -G Ninja -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang > /dev/null
cmake --build "$build" ${JOBS:+-j"$JOBS"}

found=0
for t in "${targets[@]}"; do
  bin="$build/fuzz/fuzz_$t"
  seeds="$build/fuzz/seeds/$t"
  if [ ! -x "$bin" ]; then echo "fuzz.sh: no target $t" >&2; exit 2; fi
  mkdir -p "$out/$t/corpus"
  options=(-max_total_time="$time_each" -timeout=60 -print_final_stats=1
           -artifact_prefix="$out/$t/" -max_len="$(max_len "$t")")
  ((jobs > 1)) && options+=(-fork="$jobs")
  log="$out/$t/log.txt"
  echo "== $t: ${time_each} s, $jobs process(es), log $log"
  if "$bin" "${options[@]}" "$out/$t/corpus" "$seeds" > "$log" 2>&1; then
    grep -E "^stat::(number_of_executed_units|average_exec_per_sec)|^#[0-9]+: cov" "$log" |
      tail -n 2 || true
  else
    found=1
    echo "fuzz.sh: $t found a fault; the input is in $out/$t/:" >&2
    grep -E "fuzz finding|ERROR: |SUMMARY|Test unit written" "$log" >&2 || tail -n 20 "$log" >&2
  fi
done
exit "$found"
