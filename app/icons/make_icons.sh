#!/usr/bin/env bash
# Draws the application icon once at 1024 pixels and writes it in the nine installed sizes.
# Needs ImageMagick (scripts/setup.sh installs it). Run from anywhere; writes beside this script.
set -euo pipefail
cd "$(dirname "$0")"

master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

# A rounded tile, a camera lens in it, and an arrow that leads out of the lens into a picture.
convert -size 1024x1024 xc:none \
  -fill '#1f2f4a' -draw 'roundrectangle 48,48 976,976 180,180' \
  -fill '#2c4470' -draw 'roundrectangle 48,48 976,560 180,180' \
  -fill '#2c4470' -draw 'rectangle 48,400 976,560' \
  -fill '#c9d2de' -draw 'circle 430,470 430,130' \
  -fill '#3b4657' -draw 'circle 430,470 430,185' \
  -fill '#0d1420' -draw 'circle 430,470 430,250' \
  -fill '#1b4f8c' -draw 'circle 430,470 430,330' \
  -fill '#6fb7ff' -draw 'circle 370,405 370,370' \
  -fill '#ffffff' -draw 'roundrectangle 600,600 920,880 40,40' \
  -fill '#4a9a4a' -draw 'polygon 630,850 720,720 790,800 830,760 890,850' \
  -fill '#f4b93a' -draw 'circle 850,660 850,690' \
  -fill '#f28c28' -draw 'polygon 560,700 640,700 640,650 760,740 640,830 640,780 560,780' \
  "$master"

for size in 16 24 32 48 64 72 96 128 256; do
  convert "$master" -filter Lanczos -resize "${size}x${size}" -depth 8 -strip -define png:color-type=6 "quorvane-${size}.png"
done
