#!/usr/bin/env bash
# Installs what the picture quality benchmark compares with and the photos it uses
# (Debian packages), then prints the photos as NAME=PATH, one a line:
#   bench/setup_photos.sh | xargs build/bench/picture_quality
set -euo pipefail
packages=(imagemagick pngquant plasma-workspace-wallpapers)
"$(dirname "$0")/../scripts/install_packages.sh" "${packages[@]}"
# Five photographs among the wallpapers: water and a jetty, cups, leaves, a forest,
# boats at dusk; each in its largest size.
for name in BytheWater ColorfulCups FallenLeaf Path EveningGlow; do
  echo "$name=/usr/share/wallpapers/$name/contents/images/2560x1600.jpg"
done
