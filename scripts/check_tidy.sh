#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the tracked C++ sources of a host
# build and fails on any finding. The build's compile_commands.json says how each file
# is compiled; only the entries of sources git tracks are taken (no generated file, no
# build folder), and headers are checked where the tracked folders hold them.
#
#   scripts/check_tidy.sh [BUILD_DIR]   (default build-test, configured by CMake)
#   JOBS=N                              clang-tidy processes at once (default: the cores)
#
# Exit code 0 when clean, 1 on a finding, 2 when the build or the tools are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${1:-build-test}"
jobs="${JOBS:-$(nproc)}"

for tool in clang-tidy run-clang-tidy python3; do
  command -v "$tool" >/dev/null || { echo "check_tidy.sh: $tool not found" >&2; exit 2; }
done
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check_tidy.sh: no $build/compile_commands.json (configure the build first)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The database of the tracked C++ sources; the assembly sources the host build also
# compiles are not C++.
git ls-files -z -- '*.cc' '*.cpp' '*.cxx' >"$work/tracked"
count=$(python3 - "$root" "$build/compile_commands.json" "$work/tracked" \
                  "$work/compile_commands.json" <<'EOF'
import json, os, sys
root, database, tracked, out = sys.argv[1:]
wanted = {os.path.join(root, f) for f in open(tracked, "rb").read().decode().split("\0") if f}
entries = []
for e in json.load(open(database)):
    path = os.path.normpath(os.path.join(e["directory"], e["file"]))
    if path in wanted:
        entries.append(e)
json.dump(entries, open(out, "w"), indent=1)
print(len(entries))
EOF
)
if [ "$count" -eq 0 ]; then
  echo "check_tidy.sh: $build compiles none of the tracked sources" >&2
  exit 2
fi

# Headers: those under the tracked top folders (never the build folders).
folders=$(git ls-files | sed -n 's|^\([^/]*\)/.*|\1|p' | sort -u | grep -v '^\.' | paste -sd'|')
start=$(date +%s)
status=0
run-clang-tidy -quiet -j "$jobs" -p "$work" -header-filter "^$root/($folders)/" \
  >"$work/log" 2>&1 || status=$?
took=$(($(date +%s) - start))

# A header included by many sources is reported by each: every finding is listed once.
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$work/log" | grep -E '^/.*:[0-9]+:[0-9]+: (warning|error): ' |
  sed -e "s|^$root/||" -e "s/,-warnings-as-errors\]$/]/" | sort -u || true)
if [ -n "$findings" ] || ((status)); then
  if [ -n "$findings" ]; then
    echo "$findings" >&2
    echo "check_tidy.sh: $(echo "$findings" | wc -l) findings in $count sources ($took s)" >&2
  else
    sed 's/\x1b\[[0-9;]*m//g' "$work/log" >&2
    echo "check_tidy.sh: clang-tidy failed ($took s)" >&2
  fi
  exit 1
fi
echo "check_tidy.sh: $count sources clean ($took s at -j $jobs)"
