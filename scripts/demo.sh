#!/usr/bin/env bash
# The main job: build, make a sample picture executable, inspect it and run the real
# stub under DOSBox (headless, with a time limit).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

out=build/demo
mkdir -p "$out"
# A photo-like image, made into a mode 12h picture executable, inspected, turned back
# into a PNG as the adapter shows it, and run on the real stub: five seconds on the
# screen ("/T5"), then the operator's screen comes back.
build/tools/sample_image/sample_image "$out/sample.png"
build/tools/picexe/picexe build "$out/sample.png" -o "$out/SAMPLE.EXE" --mode 12h --dither
build/tools/picexe/picexe info "$out/SAMPLE.EXE"
build/tools/picexe/picexe extract "$out/SAMPLE.EXE" -o "$out/shown.png"
build/tests/dosbox/dosbox_run vgaonly "$out/SAMPLE.EXE" /T5
echo "picture executable: $out/SAMPLE.EXE; as shown: $out/shown.png"
