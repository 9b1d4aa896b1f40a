#!/usr/bin/env bash
# Installs the Debian 12 packages Plotwyn64 needs, by job:
#   scripts/deps.sh build   building and running (scripts/run.sh)
#   scripts/deps.sh test    that, plus the test, benchmark and packaging tools (scripts/test.sh)
#   scripts/deps.sh fuzz    that, plus clang and its fuzzing runtime (.ci/run)
#   scripts/deps.sh format  only the one clang-format the formatting check uses (.ci/run)
# Quick when everything is already there; safe to run any number of times.
set -euo pipefail
job=${1:-test}

# Needed for the job; a missing one stops the script. Optional ones are skipped with a note
# when the archive lacks them.
required=(cmake ninja-build g++ qt6-base-dev libasound2-dev libx11-dev fonts-dejavu-core)
optional=(ccache)
case "$job" in
    build) ;;
    # Versions format differently; the check runs this one, by this name (clang-format-14,
    # Debian 12's), so a newer default clang-format elsewhere changes nothing.
    format) required=(clang-format-14) optional=() ;;
    test | fuzz)
        # The font tests compare DejaVu and Noto fonts, fixed-pitch and proportional; lrzsz is
        # the independent XMODEM peer of the transfer tests.
        required+=(libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev file desktop-file-utils
                   appstream fonts-noto-mono lrzsz)
        # Screenshots, driving a real window, the icons, and the Wayland check.
        optional+=(xvfb xauth xdotool x11-utils imagemagick librsvg2-bin
                   weston xwayland qt6-wayland)
        if [ "$job" = fuzz ]; then required+=(clang libclang-rt-dev); fi
        ;;
    *)
        echo "usage: scripts/deps.sh [build|test|fuzz|format]" >&2
        exit 2
        ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'; }

missing=()
for p in "${required[@]}" "${optional[@]}"; do
    installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "deps: all packages present"
    exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "deps: need root or sudo to install: ${missing[*]}" >&2
        exit 1
    fi
    SUDO=(sudo)
fi
apt=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600)

echo "deps: installing ${missing[*]}"
"${apt[@]}" update

# Only ask for names the archive actually offers.
wanted=()
for p in "${missing[@]}"; do
    candidate=$(apt-cache policy "$p" 2>/dev/null | awk '/Candidate:/ {print $2}')
    if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
        if printf '%s\n' "${required[@]}" | grep -qx "$p"; then
            echo "deps: package $p is not available from the configured archives" >&2
            exit 1
        fi
        echo "deps: optional package $p is not available; skipping"
        continue
    fi
    wanted+=("$p")
done
if [ ${#wanted[@]} -gt 0 ]; then
    "${apt[@]}" install "${wanted[@]}" </dev/null
fi
echo "deps: done"
