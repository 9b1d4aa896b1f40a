#!/usr/bin/env bash
# Takes the README pictures from the real window on a virtual X server, connected to the
# simulated board:
#   docs/screenshot.png  after LIST and COLOURS
#   docs/graphics.png    after DRAW: the board's picture over the text
#   docs/saved-picture.png  after Alt+S: the box naming the saved picture
#   docs/menu.png        the command menu, opened with the right mouse button while offline
#   docs/connect.png     the connect dialog, with "edit" ticked and a path typed
#   docs/port-doctor.png the error box for a port that is not there, with its advice
#   docs/transfer.png    F12 saving the board's program, the received bytes counting
# Needs xvfb, xdotool, x11-utils and imagemagick, and a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
display_num=${DISPLAY_NUM:-99}
export DISPLAY=":$display_num"

# shellcheck source=scripts/lib.sh
source scripts/lib.sh

start_bg Xvfb "$DISPLAY" -screen 0 1280x1024x24 -noreset
wait_for xdpyinfo

port="$work/ttyBOARD"
start_bg ./build/plotwyn64-fakeboard --link "$port" >"$work/board.log" 2>&1
wait_for test -e "$port"

# A long program on the board, so the transfer picture catches it under way.
for i in $(seq 10 10 3000); do
    printf '%d PRINT "LINE %d OF A LONG PROGRAM TO SHOW A TRANSFER UNDER WAY"\n' "$i" "$i"
done >"$work/long.bas"
./build/plotwyn64-xmodem send "$port" "$work/long.bas"

# A configuration with the board as the last port, so Ctrl+Space connects without the dialog
# (the other lines are the defaults).
mkdir -p "$work/config"
{
    printf '%s\n' v6A "$port" 115200 8-N-1 Monospace 12 -16 80 24 0 0 0 0 0 0 0 7 0 50
    printf '%s\n' 0x000000 0x000080 0x008000 0x008080 0x800000 0x800080 0x808000 0xC0C0C0
    printf '%s\n' 0x808080 0x0000FF 0x00FF00 0x00FFFF 0xFF0000 0xFF00FF 0xFFFF00 0xFFFFFF
} >"$work/config/Plotwyn64.cfg"

# Saved pictures go to this home's folder, not yours.
mkdir -p "$work/home/Pictures"
HOME="$work/home" XDG_CONFIG_HOME="$work/config" start_bg ./build/plotwyn64
app=$last_pid
wait_for xdotool search --onlyvisible --pid "$app" --name .
win=$(xdotool search --onlyvisible --pid "$app" --name . | head -n 1)
focus_window "$win"
sleep 1

ctrl_space
# The caption names the port once connected.
wait_for sh -c "xdotool getwindowname $win | grep -qF '$port'"

run() {
    xdotool type --delay 40 "$1"
    xdotool key Return
    sleep "${2:-1}"
}

shoot() {
    local geometry shot
    geometry=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
        /Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h "+" x "+" y}')
    shot="$work/root.png"
    import -window root "$shot"
    convert "$shot" -crop "$geometry" +repage "$1"
    echo "$1: $geometry"
}

run LIST
run COLOURS 1.5
shoot docs/screenshot.png

run CLS
run LIST
run DRAW 3
shoot docs/graphics.png

# F12: the board sends its program; the count of received bytes runs on the screen.
run CLS
run LIST 0.5
xdotool key F12
sleep 2
shoot docs/transfer.png
# The save dialog follows at the end: cancel it.
sleep 8
xdotool key Escape
sleep 1

# Alt+S keeps the picture; the box names the file for about 3 s.
xdotool keydown alt
xdotool key s
xdotool keyup alt
sleep 0.5
shoot docs/saved-picture.png
ls "$work/home/Pictures"

# A second start with no known port: Ctrl+Space opens the connect dialog.
kill "$app"
wait "$app" 2>/dev/null || true
mkdir -p "$work/fresh"
XDG_CONFIG_HOME="$work/fresh" start_bg ./build/plotwyn64
app=$last_pid
wait_for xdotool search --onlyvisible --pid "$app" --name Plotwyn64
win=$(xdotool search --onlyvisible --pid "$app" --name Plotwyn64 | head -n 1)
focus_window "$win"
sleep 1
# The command menu as it first appears: offline, right mouse button in the terminal.
xdotool mousemove --window "$win" 200 120 click 3
sleep 0.8
shoot docs/menu.png
xdotool key Escape
sleep 0.5
ctrl_space
wait_for xdotool search --onlyvisible --name "Connect . . ."
dialog=$(xdotool search --onlyvisible --name "Connect . . ." | head -n 1)
xdotool windowfocus "$dialog"
sleep 0.5
# Tick "edit": it sits right of the port box; the keyboard then goes to the port box.
read -r dw dh < <(xwininfo -id "$dialog" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')
xdotool mousemove --window "$dialog" $((dw - 40)) 22 click 1
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 30 /dev/ttyUSB9
sleep 0.5
win_saved=$win
win=$dialog
shoot docs/connect.png
xdotool key Return
wait_for xdotool search --onlyvisible --name "Plotwyn - Error"
win=$(xdotool search --onlyvisible --name "Plotwyn - Error" | head -n 1)
sleep 0.5
shoot docs/port-doctor.png
xdotool key Return
win=$win_saved

