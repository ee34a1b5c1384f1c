#!/usr/bin/env bash
# The layer check (scripts/check_layers.sh) on small trees: each case writes a README
# with a layer order and a few files, runs the check, and compares its exit code and
# the line it must print. Usage: tests/scripts_check_layers_test.sh CHECK_SCRIPT
set -uo pipefail
check="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

order='Layer order, lowest first: `base/` < `platform/` < `payload/` <
`driver/` < `viewer/`, `viewer_host/`. More text.'

# name | expected exit code | expected text (a fixed string) | files as PATH=INCLUDE,...
cases=(
  "clean tree|0|every include arrow runs down|base/a.h=base/b.h platform/p.h=base/a.h platform/dos/d.cpp=platform/dos/o.h driver/x.cpp=payload/y.h viewer/s.cpp=platform/dos/o.h viewer_host/h.cpp=emupc/m.h platform/host/h.cpp=emupc/m.h"
  "up from base into the seam|1|base/a.h:1: base/ -> platform/regs.h runs up (platform/ lies above base/)|base/a.h=platform/regs.h platform/regs.h=base/b.h"
  "the seam into the driver|1|platform/host/h.cpp:1: platform/ -> driver/wait.h runs up|platform/host/h.cpp=driver/wait.h driver/wait.h=base/a.h"
  "one target into the other|1|viewer_host/r.cpp:1: viewer_host/ -> viewer/s.h runs across|viewer_host/r.cpp=viewer/s.h viewer/s.h=base/a.h"
  "a side of the seam from the core|1|payload/l.cpp:1: payload/ -> platform/host/b.h: platform/host/ is a target's side of the seam|payload/l.cpp=platform/host/b.h"
  "one side of the seam into the other|1|platform/dos/p.cpp:1: platform/ -> platform/host/b.h: platform/host/ is a target's side|platform/dos/p.cpp=platform/host/b.h"
  "the emulated PC from the core|1|driver/d.cpp:1: driver/ -> emupc/machine.h: emupc/ is outside the viewer core|driver/d.cpp=emupc/machine.h"
  "a folder of the order missing|1|viewer_host/: named in the layer order but not in the tree|base/a.h=base/b.h"
  "no order in the README|2|gives no \"Layer order, lowest first:\" line|NO_ORDER base/a.h=base/b.h"
)

failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r name want_rc want_text files <<< "$c"
  tree="$work/tree"
  rm -rf "$tree" && mkdir -p "$tree"
  if [[ "$files" == NO_ORDER* ]]; then
    echo "A README without the line." > "$tree/README.md"
    files=${files#NO_ORDER }
  else
    echo "$order" > "$tree/README.md"
  fi
  # Every folder of the order exists unless the case is about a missing one.
  for f in base platform payload driver viewer viewer_host; do mkdir -p "$tree/$f"; done
  [[ "$name" == "a folder of the order missing" ]] && rmdir "$tree/viewer_host"
  for entry in $files; do
    path=${entry%%=*}
    mkdir -p "$tree/$(dirname "$path")"
    printf '#include "%s"\n#include <stdint.h>\n' "${entry#*=}" > "$tree/$path"
  done
  out=$("$check" "$tree" 2>&1)
  rc=$?
  if [[ "$rc" != "$want_rc" ]] || ! grep -qF -- "$want_text" <<< "$out"; then
    echo "FAIL $name: exit $rc (want $want_rc), output:" >&2
    echo "$out" | sed 's/^/  /' >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done
((failures == 0))
