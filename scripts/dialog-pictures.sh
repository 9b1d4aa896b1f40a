#!/usr/bin/env bash
# Takes the README pictures of the three appearance dialogs on a virtual X server:
#   docs/font-dialog.png, docs/size-dialog.png, docs/palette-editor.png
# Needs xvfb and x11-utils, and a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
export DISPLAY=":${DISPLAY_NUM:-98}"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -noreset &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
cmake --build build --target plotwyn64-dialog-pictures
QT_QPA_PLATFORM=xcb ./build/plotwyn64-dialog-pictures docs
