#!/usr/bin/env bash
# Checks that every include arrow of the viewer core and its two targets runs down the
# layer order of README.md, lowest first:
#   "Layer order, lowest first: `base/` < `platform/` < ... < `viewer/`, `viewer_host/`."
# Folders joined by a comma share a rank and include nothing of each other. A file may
# include from its own folder and from the folders ranked below it. Beyond the order:
# - a side of the seam (a subfolder of `platform/`, e.g. platform/dos/) is included
#   only from itself and from the top rank (the targets);
# - folders outside the order (the emulated PC, the builder, the tools) are included
#   only from the top rank and from the sides of the seam.
# Prints each arrow that breaks a rule as FILE:LINE: the arrow and why, and fails when
# there is one. Usage: scripts/check_layers.sh [ROOT] (default: the repository).
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

seam=platform

if [[ ! -f README.md ]]; then
  echo "check_layers: no README.md in $root" >&2
  exit 2
fi
order=$(tr '\n' ' ' < README.md | grep -o 'Layer order, lowest first:[^.;]*' | head -1 || true)
if [[ -z "$order" ]]; then
  echo "check_layers: README.md gives no \"Layer order, lowest first:\" line" >&2
  exit 2
fi

# rank[folder] from the order; top is the highest rank (the targets).
declare -A rank=()
r=0
IFS='<' read -ra groups <<< "${order#*:}"
for group in "${groups[@]}"; do
  for folder in $(grep -o '`[A-Za-z0-9_]*/`' <<< "$group" | tr -d '`/'); do
    rank[$folder]=$r
  done
  r=$((r + 1))
done
top=$((r - 1))
if ((${#rank[@]} < 2)); then
  echo "check_layers: the layer order in README.md names fewer than two folders" >&2
  exit 2
fi

violations=0
report() {
  echo "$1: $2" >&2
  violations=$((violations + 1))
}

for folder in "${!rank[@]}"; do
  [[ -d "$folder" ]] || { report "$folder/" "named in the layer order but not in the tree"; continue; }
  from=${rank[$folder]}
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<< "${rest#*:}")
    [[ "$target" == */* ]] || continue  # a file beside the includer
    to_folder=${target%%/*}
    # The side of the seam a file lies in, or includes: platform/dos/x.h -> platform/dos.
    file_side=""
    [[ "$file" == "$seam"/*/* ]] && file_side=$(cut -d/ -f1-2 <<< "$file")
    target_side=""
    [[ "$target" == "$seam"/*/* ]] && target_side=$(cut -d/ -f1-2 <<< "$target")
    arrow="$folder/ -> $target"
    if [[ -z "${rank[$to_folder]+set}" ]]; then
      if ((from != top)) && [[ -z "$file_side" ]]; then
        report "$file:$line" "$arrow: $to_folder/ is outside the viewer core"
      fi
    elif ((rank[$to_folder] > from)); then
      report "$file:$line" "$arrow runs up ($to_folder/ lies above $folder/)"
    elif ((rank[$to_folder] == from)) && [[ "$to_folder" != "$folder" ]]; then
      report "$file:$line" "$arrow runs across ($to_folder/ and $folder/ share a rank)"
    elif [[ -n "$target_side" && "$target_side" != "$file_side" ]] && ((from != top)); then
      report "$file:$line" "$arrow: $target_side/ is a target's side of the seam"
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder" || true)
done

if ((violations > 0)); then
  echo "check_layers: $violations include arrow(s) against the layer order of README.md" >&2
  exit 1
fi
echo "check_layers: every include arrow runs down ($(tr -s " " <<< "${order#*: }"))"
