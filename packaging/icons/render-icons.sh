#!/usr/bin/env bash
# Renders the application icon, hicolor/scalable/apps/varnoke.svg, into the
# PNG sizes of the desktop's icon theme (hicolor/NxN/apps/varnoke.png). The PNGs are kept in
# the tree, so a build needs no renderer; run this after changing the SVG.
# Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  folder="$here/hicolor/${size}x${size}/apps"
  mkdir -p "$folder"
  rsvg-convert --width "$size" --height "$size" --output "$folder/varnoke.png" "$here/hicolor/scalable/apps/varnoke.svg"
done
