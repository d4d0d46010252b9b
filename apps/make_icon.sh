#!/usr/bin/env bash
# Remakes qbxplay.ico, the programs' "MAINICON": a white square outline on a blue
# tile at 32 x 32 and 16 x 16, stored as 32-bit bitmaps (the window icon
# reader skips PNG-compressed images). Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 32 16; do
  s=$((size - 1)); q=$((size / 4)); h=$((size * 3 / 4))
  convert -size ${size}x${size} xc:none \
    -fill '#3a6ea5' -draw "roundrectangle 0,0 $s,$s $q,$q" \
    -fill none -stroke white -strokewidth $((size / 16 + 1)) \
    -draw "rectangle $q,$q $h,$h" \
    PNG32:"$tmp/$size.png"
done
convert "$tmp/32.png" "$tmp/16.png" -compress none qbxplay.ico
