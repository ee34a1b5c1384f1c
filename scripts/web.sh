#!/usr/bin/env bash
# Builds the web page (web/): the viewer stub with the machine's g++ (a build of the stub
# alone), then the page's module with emscripten, in build-web/. Its last line is the
# folder that holds the page.
#   scripts/web.sh                 installs what is missing, builds, prints the folder
#   scripts/web.sh --serve [PORT]  the same, then serves the folder on 127.0.0.1 (8080)
# JOBS=N sets the build's parallelism (default: the machine's cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs="${JOBS:-$(nproc)}"

serve=""
port=8080
if [ "${1:-}" = "--serve" ]; then
  serve=1
  port="${2:-8080}"
elif [ $# -gt 0 ]; then
  echo "usage: scripts/web.sh [--serve [PORT]]" >&2
  exit 2
fi

# Debian's emscripten; its ports download at build time and are not used. python3 serves
# the page.
packages=(cmake ninja-build g++ emscripten python3)
"$(dirname "$0")/install_packages.sh" "${packages[@]}"
# emscripten's tools find their JavaScript packages (acorn) through Node's module path.
export NODE_PATH=/usr/share/nodejs

cmake -S . -B build-web/stub -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTUB_ONLY=ON >&2
cmake --build build-web/stub -j"$jobs" --target viewer_stub >&2
emcmake cmake -S . -B build-web/module -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEB=ON \
  -DVIEWER_STUB_BIN="$root/build-web/stub/viewer/viewer.bin" >&2
cmake --build build-web/module -j"$jobs" >&2

page="$root/build-web/module/page"
if [ -n "$serve" ]; then
  echo "serving $page on http://127.0.0.1:$port/ (Ctrl-C ends)" >&2
  echo "$page"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$page"
fi
echo "$page"
