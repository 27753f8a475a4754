#!/bin/sh
# Draws the instrument pictures of the device list and the connection label: one analyzer front
# per model with its name, "-4.png" switched on and "-4off.png" greyed. Needs ImageMagick 6 and
# the DejaVu fonts.
#   tools/draw-instrument-pictures.sh [output folder, default dist/images]
set -eu
out=${1:-dist/images}
mkdir -p "$out"
mvg=$(mktemp)
trap 'rm -f "$mvg" "$mvg.png"' EXIT

# draw <model> <display width> <reading> <terminal pairs> <display colour> <on|off>
draw() {
    name=$1 display=$2 reading=$3 pairs=$4 screen=$5 state=$6
    base="$out/$(echo "$name" | tr 'A-Z' 'a-z')-4"
    led=#3fd13f
    if [ "$state" = off ]; then
        screen=#2b2f33 led=#5a5f63
    fi
    right=$((5 + display))
    {
        # Laid out on 96 x 54 and drawn smaller, so that the label's text fits beside it.
        echo "scale 0.8333,0.8333"
        echo "fill '#3c434b' roundrectangle 0,0 95,53 6,6"
        echo "fill '#dfe3e8' roundrectangle 2,2 93,51 5,5"
        echo "fill '#c4cad1' rectangle 3,47 92,50"
        echo "fill '#1f252b' font 'DejaVu-Sans-Bold' font-size 9 text 6,12 '$name'"
        echo "fill '#1a1d21' roundrectangle 5,15 $right,38 2,2"
        echo "fill '$screen' rectangle 7,17 $((right - 2)),36"
        if [ "$state" = on ]; then
            echo "fill '#9df2ff' font 'DejaVu-Sans-Mono' font-size 10 text 10,30 '$reading'"
            echo "fill '#9df2ff' font 'DejaVu-Sans' font-size 6 text $((right - 10)),35 'W'"
        fi
        echo "fill '#8b939c'"
        for y in 17 25 33; do
            echo "roundrectangle $((right + 4)),$y $((right + 10)),$((y + 4)) 1,1"
        done
        echo "fill '#50575f' roundrectangle 6,40 16,45 1,1"
        echo "fill '$led' circle 21,42.5 23,42.5"
        x=$((91 - 10 * pairs))
        i=0
        while [ "$i" -lt "$pairs" ]; do
            echo "stroke '#5b1513' fill '#c8322f' circle $((x + 5)),23 $((x + 8)),23"
            echo "stroke '#000000' fill '#23272b' circle $((x + 5)),35 $((x + 8)),35"
            i=$((i + 1))
            x=$((x + 10))
        done
    } > "$mvg"
    convert -size 80x45 xc:none -draw "$(cat "$mvg")" "$mvg.png"
    if [ "$state" = on ]; then
        convert "$mvg.png" -depth 8 -define png:color-type=6 "$base.png"
    else
        # Grey and faded, like a unit that is switched off.
        convert "$mvg.png" -colorspace Gray -colorspace sRGB -channel RGB -fx '0.5 + 0.45 * u' +channel \
            -depth 8 -define png:color-type=6 "${base}off.png"
    fi
}

for state in on off; do
    draw TarvoS1x 36 '0.51' 1 '#1e4d66' "$state"
    draw TarvoS1 40 '0.512' 1 '#1e4d66' "$state"
    draw TarvoM4 34 '4.07' 4 '#22506a' "$state"
    draw TarvoP7 52 '0.5123' 1 '#163e57' "$state"
    draw TarvoP9 52 '0.5123' 2 '#23385e' "$state"
done
