#!/usr/bin/env bash
# Runs every test: installs what is missing, checks the sources' format
# (scripts/check_style.sh), builds with ASan and UBSan, runs CTest (unit tests on the
# emulated PC, the host tools, and the real stub under DOSBox and DOSBox-X), runs
# clang-tidy over the build's sources (scripts/check_tidy.sh), then runs every fuzz
# target for a short while (scripts/fuzz.sh, FUZZ_SECONDS each). JOBS=N sets the
# parallelism of the builds, of CTest and of clang-tidy (default: the machine's cores).
set -euo pipefail
cd "$(dirname "$0")/.."
export JOBS="${JOBS:-$(nproc)}"

scripts/setup.sh
scripts/check_style.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
cmake --build build-test -j"$JOBS"
ctest --test-dir build-test --output-on-failure -j"$JOBS"
scripts/check_tidy.sh build-test
scripts/fuzz.sh --time "${FUZZ_SECONDS:-15}" --out build-fuzz/smoke
