#!/usr/bin/env bash
# Takes docs/screenshot.png: the real window on a virtual X server, after its first activation.
# Needs xvfb, xdotool, x11-utils and imagemagick, and a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
display_num=${DISPLAY_NUM:-99}
export DISPLAY=":$display_num"

app=""
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -noreset &
xvfb=$!
trap 'if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi; kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1

./build/plotwyn64 &
app=$!
sleep 1.5
win=$(xdotool search --sync --onlyvisible --name Plotwyn64 | head -n 1)
# Without a window manager "windowactivate" is refused; focusing the window activates it too.
xdotool windowactivate "$win" 2>/dev/null || xdotool windowfocus "$win"
sleep 1.5

geometry=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h "+" x "+" y}')
shot=$(mktemp --suffix=.png)
import -window root "$shot"
convert "$shot" -crop "$geometry" +repage docs/screenshot.png
rm -f "$shot"
echo "docs/screenshot.png: $geometry"
