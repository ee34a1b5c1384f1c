#!/usr/bin/env bash
# The main job: build, make a sample picture executable and show it in the player (a
# window when a display is there, else headless; a snapshot of the screen either way), then
# say how to run the same file in DOSBox. Builds only the programs it runs; JOBS=N sets
# the build's parallelism (default: the machine's cores).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs" --target picexe sample_image dosbox_run

out=build/demo
picexe=build/tools/picexe/picexe
mkdir -p "$out"
# A photo-like image, made into a mode 12h picture executable and inspected.
build/tools/sample_image/sample_image "$out/sample.png"
"$picexe" build "$out/sample.png" -o "$out/SAMPLE.EXE" --mode 12h --dither best
"$picexe" info "$out/SAMPLE.EXE"

# The picture executable on the emulated PC: five seconds on the screen ("/T5"; Esc
# ends early), then the operator's screen comes back.
status=0
# The snapshot is written either way: a DISPLAY that names no server makes play say so
# and go on headless.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "playing $out/SAMPLE.EXE /T5 in a window"
  headless=()
else
  echo "no display: playing $out/SAMPLE.EXE /T5 headless"
  headless=(--headless)
fi
"$picexe" play "${headless[@]}" "$out/SAMPLE.EXE" --snapshot "$out/played.png" -- /T5 || status=$?
echo "the screen as the player showed it: $out/played.png"
echo "exit code: $status"
echo
echo "The same file in DOSBox:"
echo "  dosbox $out/SAMPLE.EXE                                  (in its window, with a key to end)"
echo "  build/tools/dosbox_run/dosbox_run vgaonly $out/SAMPLE.EXE /T5   (headless, five seconds)"
echo "  build/tools/dosbox_run/dosbox_run vgaonly $out/SAMPLE.EXE --screenshot $out/dosbox.png"
echo "                                   (headless, Esc once the picture is complete, its screen)"
echo
echo "The same file in a web browser: scripts/web.sh --serve builds the page and serves it on"
echo "  http://127.0.0.1:8080/ ; open $out/SAMPLE.EXE there or drop it on the page"
