#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (as root, or through
# sudo when it is there). Packages already present are left alone.
set -euo pipefail

# libvips reads the images build takes (JPEG, PNG, GIF, WebP, TIFF, and BMP through its
# ImageMagick module, which libvips-dev brings) and resamples them.
# clang with libFuzzer (in libclang-rt-dev) and clang's OpenMP runtime for the fuzz
# build (scripts/fuzz.sh). The player's window tests: an X server without a screen
# (xvfb) and the X libraries they drive it with, keys through XTEST (libxtst-dev).
# shared-mime-info and gio (libglib2.0-bin): the thumbnailer test asks the desktop's MIME
# database what type an installed picture executable is. The web page: emscripten builds
# its module (scripts/web.sh), chromium runs its tests headless.
# clang-format and clang-tidy (with run-clang-tidy) for the test command's checks of the
# sources (scripts/check_style.sh, scripts/check_tidy.sh).
packages=(cmake ninja-build g++ pkg-config libgtest-dev libcli11-dev nlohmann-json3-dev shared-mime-info libglib2.0-bin libpng-dev libimagequant-dev libvips-dev libsdl2-dev dosbox groff-base
          clang libclang-rt-dev libomp-dev clang-format clang-tidy
          xvfb libx11-dev libxtst-dev
          emscripten chromium)
"$(dirname "$0")/install_packages.sh" "${packages[@]}"

# DOSBox-X for the tests: the npm package emulators under Node.js, installed from the
# lock file into tools/dosbox_x/node_modules.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  "$(dirname "$0")/install_packages.sh" nodejs npm
fi
npm ci --prefix "$(dirname "$0")/../tools/dosbox_x" --no-audit --no-fund --loglevel=error
# The web page's tests drive the system's chromium through puppeteer-core, which downloads
# no browser of its own.
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix "$(dirname "$0")/../tests/web" --no-audit --no-fund \
  --loglevel=error
