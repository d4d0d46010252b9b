#!/usr/bin/env bash
# Remakes gui/BuiltInFontImage.cpp (and, given a path, the BMP itself) from
# DejaVu Sans. Needs FreeType and fonts-dejavu-core (scripts/setup); the
# build does not.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra "$here/make_builtin_font.cpp" -o "$work/make_builtin_font" \
  $(pkg-config --cflags --libs freetype2)
"$work/make_builtin_font" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
  "$root/gui/BuiltInFontImage.cpp" ${1:+"$1"}
