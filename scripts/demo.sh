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
# A mode 12h payload: picture header (36 bytes), then four plane streams of one run item
# each (flag byte 01h, count 16, value 00h) that decode to 16 bytes per plane.
{
  printf '\x12\x10\x00'                                    # mode 12h, 16 bytes per plane
  printf '\x00\x01\x02\x03\x04\x05\x06\x07\x38\x39\x3a\x3b\x3c\x3d\x3e\x3f'  # attributes
  printf '\x00'                                            # overscan
  printf '\x03\x00\x03\x00\x03\x00\x03\x00'                # stream sizes
  printf '\x01\x7f\x02\xdf\x01\x04\x50\x00'                # setup, max_x, max_y, planes, bytes/line
  for plane in 0 1 2 3; do printf '\x01\x10\x00'; done
} >"$out/sample.bin"
build/tools/picexe/picexe wrap "$out/sample.bin" -o "$out/SAMPLE.EXE"
build/tools/picexe/picexe info "$out/SAMPLE.EXE"
build/tests/dosbox/dosbox_run vgaonly "$out/SAMPLE.EXE"
