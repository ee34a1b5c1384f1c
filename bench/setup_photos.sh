#!/usr/bin/env bash
# Installs what the picture quality benchmark compares with and the photos it uses
# (Debian packages), then prints the photos as NAME=PATH, one a line:
#   bench/setup_photos.sh | xargs build/bench/picture_quality
set -euo pipefail
packages=(imagemagick pngquant plasma-workspace-wallpapers)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi
# Five photographs among the wallpapers: water and a jetty, cups, leaves, a forest,
# boats at dusk; each in its largest size.
for name in BytheWater ColorfulCups FallenLeaf Path EveningGlow; do
  echo "$name=/usr/share/wallpapers/$name/contents/images/2560x1600.jpg"
done
