#!/usr/bin/env bash
# Redraws the icons of resources/icons/ from scripts/draw-icons.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -fPIC -O1 scripts/draw-icons.cpp -o "$tmp/draw-icons" $(pkg-config --cflags --libs Qt5Gui)
"$tmp/draw-icons" resources/icons
