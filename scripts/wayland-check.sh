#!/usr/bin/env bash
# Runs the terminal on a headless Wayland compositor (weston's headless backend), both
# natively (Qt's wayland platform, from qt6-wayland) and through XWayland (Qt's xcb platform,
# which is what Debian's Wayland session gives while qt6-wayland is not installed). For each,
# the window must come up and stay up; through XWayland, Ctrl+Space must open the connect
# dialog.
# Needs weston, xwayland, qt6-wayland, xdotool and x11-utils, and a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
chmod 700 "$work"
export XDG_RUNTIME_DIR="$work"
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
socket=plotwyn-wayland
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # A terminal saves its settings into $work as it closes: let every program end first.
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
    for _ in $(seq 200); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    echo "timed out waiting for: $*" >&2
    return 1
}

weston --backend=headless-backend.so --socket="$socket" --xwayland --idle-time=0 \
    --width=1280 --height=1024 >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for test -S "$work/$socket"
failed=0

echo "--- native Wayland (QT_QPA_PLATFORM=wayland)"
WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland ./build/plotwyn64 >"$work/native.log" 2>&1 &
native=$!
pids+=($native)
sleep 4
if kill -0 "$native" 2>/dev/null; then
    echo "ok: the terminal runs natively"
else
    echo "FAILED: the terminal ended on native Wayland"; failed=1
fi
grep -v '^$' "$work/native.log" | sed 's/^/    native: /' | head -n 20 || true
kill "$native" 2>/dev/null || true
wait "$native" 2>/dev/null || true

echo "--- XWayland (QT_QPA_PLATFORM=xcb)"
# weston starts XWayland on the first free display and says which.
wait_for grep -q 'xserver listening on display' "$work/weston.log" || true
display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -n 1)
if [ -z "$display" ]; then
    echo "FAILED: weston started no XWayland"; failed=1
else
    export DISPLAY=$display
    QT_QPA_PLATFORM=xcb ./build/plotwyn64 >"$work/xwayland.log" 2>&1 &
    app=$!
    pids+=($app)
    if wait_for xdotool search --onlyvisible --pid "$app" --name Plotwyn64; then
        win=$(xdotool search --onlyvisible --pid "$app" --name Plotwyn64 | head -n 1)
        xdotool windowactivate "$win" 2>/dev/null || xdotool windowfocus "$win"
        sleep 1
        xwininfo -id "$win" | grep -E 'Width|Height|Map State' | sed 's/^ */    /'
        xdotool keydown ctrl
        xdotool key space
        xdotool keyup ctrl
        if wait_for xdotool search --onlyvisible --name "Connect . . ."; then
            echo "ok: through XWayland the window shows and Ctrl+Space opens the connect dialog"
            xdotool key Escape
        else
            echo "FAILED: no connect dialog through XWayland"; failed=1
        fi
    else
        echo "FAILED: no window through XWayland"; failed=1
    fi
    grep -v '^$' "$work/xwayland.log" | sed 's/^/    xwayland: /' | head -n 20 || true
fi
exit "$failed"
