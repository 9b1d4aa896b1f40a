# Shared set-up of the scripts that drive the real window (sourced, not run): a temporary
# folder and the background processes, both cleaned up at exit, waiting for a condition, and
# the key and focus steps a person would take.

# A fresh temporary folder, removed at exit.
work=$(mktemp -d)
chmod 700 "$work"
# Processes started with start_bg, ended at exit.
bg_pids=()
lib_cleanup() {
    local pid
    for pid in "${bg_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # A terminal saves its settings into $work as it closes: let every program end first.
    for pid in "${bg_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap lib_cleanup EXIT

# Runs a command in the background until the script ends; its process id is left in last_pid.
start_bg() {
    "$@" &
    last_pid=$!
    bg_pids+=("$last_pid")
}

# Polls a command until it succeeds; gives up after about 20 s.
wait_for() {
    for _ in $(seq 200); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    echo "timed out waiting for: $*" >&2
    return 1
}

# Gives a window the keyboard. Without a window manager "windowactivate" is refused;
# focusing the window activates it too.
focus_window() {
    xdotool windowactivate "$1" 2>/dev/null || xdotool windowfocus "$1"
}

# Ctrl+Space, held as a person holds it: Ctrl goes up after Space.
ctrl_space() {
    xdotool keydown ctrl
    xdotool key space
    xdotool keyup ctrl
}
