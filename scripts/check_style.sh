#!/usr/bin/env bash
# Checks that every tracked C and C++ source is formatted as .clang-format says. Lists
# the files that differ and exits 1 when there is one; `scripts/check_style.sh --fix`
# formats them in place instead.
#
# The tree is formatted with clang-format 14 (Debian's): other versions break some lines
# differently, so the check refuses another one. CLANG_FORMAT=PATH picks the program.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "check_style.sh: unknown argument $1 (only --fix)" >&2; exit 2 ;;
esac

if [ -z "${CLANG_FORMAT:-}" ]; then
  CLANG_FORMAT=clang-format-14
  command -v "$CLANG_FORMAT" >/dev/null || CLANG_FORMAT=clang-format
fi
command -v "$CLANG_FORMAT" >/dev/null || { echo "check_style.sh: $CLANG_FORMAT not found" >&2; exit 2; }
version=$("$CLANG_FORMAT" --version)
if [[ ! "$version" =~ version\ 14\. ]]; then
  echo "check_style.sh: the tree is formatted with clang-format 14, found: $version" >&2
  exit 2
fi

# The sources git tracks (the assembly .S and .inc files are not C), those present in
# the working tree: a file deleted but not yet committed has nothing to check.
mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
present=()
for f in "${files[@]}"; do [ -f "$f" ] && present+=("$f"); done
if ((${#present[@]} == 0)); then
  echo "check_style.sh: no tracked C or C++ sources" >&2
  exit 2
fi

if ((fix)); then
  printf '%s\0' "${present[@]}" | xargs -0 -n 50 -P "$(nproc)" "$CLANG_FORMAT" -i
  exit 0
fi

# clang-format names each line that differs as FILE:LINE:COLUMN: error: ...; the files
# are gathered from those lines. Any other complaint (a broken .clang-format, a file it
# cannot read) is shown as it comes and fails the check too.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${present[@]}" |
  xargs -0 -n 40 -P "$(nproc)" "$CLANG_FORMAT" --dry-run -Werror 2>"$log" || status=$?
differ=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$log" |
  sort -u)
if [ -n "$differ" ]; then
  echo "check_style.sh: these files differ from .clang-format (scripts/check_style.sh --fix):" >&2
  echo "$differ" >&2
  exit 1
fi
if ((status)); then
  cat "$log" >&2
  echo "check_style.sh: clang-format failed" >&2
  exit 1
fi
echo "check_style.sh: ${#present[@]} files formatted"
