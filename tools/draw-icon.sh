#!/bin/sh
# Draws the window icon: the standby symbol (a broken ring and a bar) over a small power curve
# that levels out, on a rounded dark-blue tile. Drawn at 8 times the size and scaled down, so the
# edges are smooth. Needs ImageMagick 6.
#   tools/draw-icon.sh [output file, default dist/icons/didarad32.png]
set -eu
out=${1:-dist/icons/didarad32.png}
mkdir -p "$(dirname "$out")"
convert -size 256x256 xc:none \
    -fill '#163e57' -draw 'roundrectangle 8,8 247,247 44,44' \
    -fill none -stroke '#3f6f8c' -strokewidth 6 -draw 'roundrectangle 14,14 241,241 38,38' \
    -stroke '#f2963e' -strokewidth 12 -draw "fill none path 'M 30,214 L 60,176 L 86,204 L 226,204'" \
    -stroke '#9df2ff' -strokewidth 18 -draw 'ellipse 128,100 58,58 -50,230' \
    -draw 'line 128,26 128,96' \
    -resize 32x32 -depth 8 -define png:color-type=6 "$out"
