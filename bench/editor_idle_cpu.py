#!/usr/bin/python3
"""editor_idle_cpu.py [--app PATH] [--seconds S] [--settle S] [--rounds N]

What the standalone app costs with its editor open and nobody touching it: starts the app from a
fresh home (so with no audio device it also shows its audio settings), waits until the editor's
page has drawn and a settling time has passed, then reads utime + stime of the app and every process
below it (the web view helper and WebKit's web and network processes) from /proc at the start and
the end of the window. Prints each process's share and the sum as percent of one core; the X
server's share is printed beside them, not counted. Runs itself under xvfb-run when DISPLAY is unset.
A measurement, not a test: on a shared machine repeat it (--rounds) and read the spread."""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "standalone"))
DEFAULT_APP = os.path.join(HERE, "..", "build", "orlune", "Orlune_artefacts", "Release", "Standalone", "Orlune")
TICKS_PER_S = os.sysconf("SC_CLK_TCK")


def stat_of(pid):
    """(command name, parent pid, utime + stime in clock ticks), or None when the process is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return name, int(fields[1]), int(fields[11]) + int(fields[12])


def tree(root):
    """{pid: (name, ticks)} for `root` and every process below it."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            s = stat_of(int(entry))
            if s is not None:
                stats[int(entry)] = s
    found, todo = {}, [root]
    while todo:
        pid = todo.pop()
        if pid in stats and pid not in found:
            found[pid] = (stats[pid][0], stats[pid][2])
            todo.extend(p for p, s in stats.items() if s[1] == pid)
    return found


def x_server():
    """The pid of the Xvfb serving DISPLAY, or None."""
    display = os.environ.get("DISPLAY", "")
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if argv and os.path.basename(argv[0]) == b"Xvfb" and display.encode() in argv:
            return int(entry)
    return None


def measure(app_path, seconds, settle):
    from xsession import colours_in, wait_for, window_box, windows_named

    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home)
        app = subprocess.Popen([app_path], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_for("the Orlune window", lambda: windows_named("^Orlune$"))[0]
            wait_for("the editor's page to draw", lambda: colours_in(window_box(window))[1] > 2000)
            time.sleep(settle)

            xvfb = x_server()
            x_start = stat_of(xvfb)[2] if xvfb else None
            start = tree(app.pid)
            began = time.monotonic()
            time.sleep(seconds)
            end = tree(app.pid)
            elapsed = time.monotonic() - began
            x_end = stat_of(xvfb)[2] if xvfb else None
        finally:
            app.send_signal(signal.SIGINT)
            try:
                app.wait(timeout=30)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()

    # A process that started inside the window counts from zero; one that ended is missed.
    rows = []
    for pid, (name, ticks) in sorted(end.items()):
        used = ticks - start.get(pid, (name, 0))[1]
        rows.append((name, pid, 100.0 * used / TICKS_PER_S / elapsed))
    x_share = 100.0 * (x_end - x_start) / TICKS_PER_S / elapsed if x_start is not None else None
    return rows, x_share, elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", default=DEFAULT_APP)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--rounds", type=int, default=1)
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1600x1200x24 -nolisten tcp",
                               sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    if not os.access(args.app, os.X_OK):
        sys.exit(f"editor_idle_cpu.py: no standalone app at {args.app}")

    totals = []
    for round_number in range(1, args.rounds + 1):
        rows, x_share, elapsed = measure(args.app, args.seconds, args.settle)
        total = sum(share for _, _, share in rows)
        totals.append(total)
        print(f"round {round_number}: {elapsed:.1f} s with the editor open and untouched")
        for name, pid, share in rows:
            print(f"  {name:<24} {pid:>8} {share:6.2f} %")
        print(f"  {'all processes':<33} {total:6.2f} % of one core")
        if x_share is not None:
            print(f"  {'(X server, not counted)':<33} {x_share:6.2f} %")
    if len(totals) > 1:
        print(f"all rounds: {' '.join(f'{t:.2f}' for t in totals)} % (median {sorted(totals)[len(totals) // 2]:.2f} %)")


if __name__ == "__main__":
    main()
