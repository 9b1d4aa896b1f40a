#!/bin/sh
# The terminal refuses a bad speed or line setting with one line and status 2, before Qt
# starts: DISPLAY is empty and the platform is xcb, so a window would end it otherwise.
program=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
failed=0
for args in "--baud 49" "--line 9-N-1" "/dev/ttyS0 --baud 72OO" "--line 8-X-1 /dev/ttyS0" \
    "--speed 9600" "--baud 16000001"; do
    # shellcheck disable=SC2086
    DISPLAY= QT_QPA_PLATFORM=xcb "$program" $args >/dev/null 2>"$err"
    status=$?
    lines=$(wc -l <"$err")
    if [ "$status" -ne 2 ] || [ "$lines" -ne 1 ]; then
        echo "plotwyn64 $args: status $status, $lines lines:"
        cat "$err"
        failed=1
    fi
done
# Good arguments with --help are answered without a display too.
DISPLAY= QT_QPA_PLATFORM=xcb "$program" /dev/ttyS0 --baud 250000 --line 7E1 --help \
    | grep -q -- '--reconnect' || { echo "no help"; failed=1; }
exit $failed
