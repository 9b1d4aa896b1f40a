#!/usr/bin/env python3
"""What the terminal costs while nothing happens: CPU seconds per second of its process plus the
X server, offline and connected to a pseudo-terminal that sends nothing, and each thread's
wake-ups and CPU. Run times come from the scheduler (/proc/*/schedstat, in nanoseconds), not
from the 10 ms ticks of /proc/*/stat, so a few seconds give a figure to the fourth decimal.
With --floor it measures bench/idle_floor the same way: a bare Qt window that repaints two
small labels ten times a second and one label twice a second, which is what the status row's
age labels and the cursor blink ask for.
Needs Xvfb and xdotool.   usage: scripts/idle-cpu.py [BUILD_DIR] [SECONDS] [--floor]"""
import os, subprocess, sys, tempfile, time, tty

args = [a for a in sys.argv[1:] if not a.startswith("--")]
build = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build")
secs = float(args[1]) if len(args) > 1 else 10
disp = ":%d" % (110 + os.getpid() % 40)
xvfb = subprocess.Popen(["Xvfb", disp, "-noreset", "-screen", "0", "1920x1200x24"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1)
env = dict(os.environ, DISPLAY=disp)


def tasks(pid):
    """{tid: (name, context switches, run ns)} of a process."""
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            name = open(base + "comm").read().strip()
            status = dict(l.split(":", 1) for l in open(base + "status") if ":" in l)
            switches = int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"])
            out[tid] = (name, switches, int(open(base + "schedstat").read().split()[0]))
        except (OSError, KeyError, ValueError):
            pass
    return out


def measure(pid, label):
    p0, x0, t0 = tasks(pid), tasks(xvfb.pid), time.monotonic()
    time.sleep(secs)
    p1, x1, dt = tasks(pid), tasks(xvfb.pid), time.monotonic() - t0
    run = lambda a, b: sum(b[t][2] - a[t][2] for t in b if t in a) / 1e9 / dt
    cpu, xcpu = run(p0, p1), run(x0, x1)
    threads = ["%s%s %.0f/s %.2f ms/s" % (p1[t][0], "(main)" if t == str(pid) else "",
                                         (p1[t][1] - p0[t][1]) / dt, (p1[t][2] - p0[t][2]) / dt / 1e6)
               for t in sorted(p1, key=int) if t in p0 and p1[t][1] > p0[t][1]]
    print("  %-22s %.4f + X %.4f = %.4f CPU s/s   %s" % (label, cpu, xcpu, cpu + xcpu, ", ".join(threads)))


def xdo(*a):
    return subprocess.run(["xdotool", *a], env=env, capture_output=True, text=True).stdout


try:
    if "--floor" in sys.argv:
        floor = os.path.join(build, "bench", "idle_floor")
        for label, extra in [("floor: timer only", {"NOPAINT": "1"}),
                             ("floor: 2 labels, 10/s", {}),
                             ("floor: 1 label, 2/s", {"PERIOD": "500", "ONE": "1"})]:
            app = subprocess.Popen([floor], env=dict(env, **extra), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            time.sleep(2)
            measure(app.pid, label)
            app.kill(); app.wait()
        sys.exit(0)
    master, slave = os.openpty(); tty.setraw(slave); port = os.ttyname(slave)
    cfg = tempfile.mkdtemp()
    palette = [0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
               0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF]
    lines = ["v6A", port, "4000000", "8-N-1", "DejaVu Sans Mono", "12", "16", "80", "24",
             "0", "0", "0", "0", "0", "0", "0", "7", "0", "0"] + ["0x%06X" % c for c in palette]
    open(os.path.join(cfg, "Plotwyn64.cfg"), "w").write("\n".join(lines) + "\n")
    app = subprocess.Popen([os.path.join(build, "plotwyn64")], env=dict(env, XDG_CONFIG_HOME=cfg),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2)
    win = xdo("search", "--onlyvisible", "--classname", "plotwyn64").split()[-1]
    for _ in range(20):  # without a window manager the timers start once the window has the focus
        xdo("windowfocus", "--sync", win); time.sleep(0.25)
        if "Graphical" in xdo("getwindowname", win): break
    time.sleep(1)
    measure(app.pid, "offline")
    xdo("keydown", "ctrl"); time.sleep(0.1); xdo("key", "space"); time.sleep(0.1); xdo("keyup", "ctrl")
    time.sleep(1)
    if port not in xdo("getwindowname", win):
        sys.exit("idle-cpu: the terminal did not connect to " + port)
    measure(app.pid, "connected, nothing sent")
    app.kill(); app.wait()
finally:
    xvfb.kill()
