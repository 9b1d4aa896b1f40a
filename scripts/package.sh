#!/usr/bin/env bash
# Builds the Debian package from the build in build/ (scripts/test.sh makes it) and, with
# --check, installs it with dpkg, tries the installed programs and removes it again:
#   - every program answers --version and has its manual page;
#   - the installed replay tool gives the golden screen for a capture;
#   - the installed transfer tool saves the installed simulated board's program;
#   - the terminal starts (offscreen) and keeps running;
#   - desktop-file-validate and appstreamcli accept the menu entry and the metainfo.
# The check needs root (or sudo).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
dir=${PLOTWYN_BUILD_DIR:-build}

cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/plotwyn64_*.deb
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log"; exit 1; }
deb=$(ls "$dir"/plotwyn64_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends
[ "${1:-}" = --check ] || exit 0

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)
if dpkg-query -W -f='${Status}' plotwyn64 2>/dev/null | grep -q 'install ok installed'; then
    echo "plotwyn64 is installed already; not touching it" >&2
    exit 1
fi
work=$(mktemp -d)
app=""
board=""
cleanup() {
    for pid in $app $board; do kill "$pid" 2>/dev/null || true; done
    "${SUDO[@]}" dpkg -r plotwyn64 >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

"${SUDO[@]}" dpkg -i "$deb"
failed=0
check() {
    if "$@"; then echo "ok: $*"; else echo "FAILED: $*"; failed=1; fi
}
for tool in plotwyn64 plotwyn64-replay plotwyn64-fakeboard plotwyn64-xmodem; do
    check test -x "/usr/bin/$tool"
    check sh -c "/usr/bin/$tool --version | grep -qx '$tool [0-9.]*'"
    check test -f "/usr/share/man/man1/$tool.1.gz"
done
check test -f /usr/share/icons/hicolor/256x256/apps/plotwyn64.png
check test -f /usr/share/icons/hicolor/scalable/apps/plotwyn64.svg

QT_QPA_PLATFORM=offscreen /usr/bin/plotwyn64-replay tests/golden/basic_listing.bin \
    >"$work/replay.txt"
check cmp -s "$work/replay.txt" tests/golden/basic_listing.txt

# The installed transfer tool backs up the installed simulated board's program.
/usr/bin/plotwyn64-fakeboard --link "$work/tty" >"$work/board.log" 2>&1 &
board=$!
for _ in $(seq 50); do [ -e "$work/tty" ] && break; sleep 0.1; done
check timeout 30 /usr/bin/plotwyn64-xmodem receive "$work/tty" "$work/program.bas"
check grep -q '^10 REM BOUNCING DOT' "$work/program.bas"
kill "$board" 2>/dev/null || true
wait "$board" 2>/dev/null || true
board=""

check desktop-file-validate /usr/share/applications/org.plotwyn64.Plotwyn64.desktop
check appstreamcli validate --no-net /usr/share/metainfo/org.plotwyn64.Plotwyn64.metainfo.xml

# The terminal starts from the menu entry's command and stays up.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/org.plotwyn64.Plotwyn64.desktop)
mkdir -p "$work/config"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen $exec_line >"$work/app.log" 2>&1 &
app=$!
sleep 3
check kill -0 "$app"

if [ "$failed" -ne 0 ]; then
    echo "package check failed"
    exit 1
fi
echo "package check passed"
