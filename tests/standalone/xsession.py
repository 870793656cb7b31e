"""Helpers for the tests that run our windows under Xvfb: waiting on conditions, finding windows
and child processes, screenshots, and a private JACK server on the dummy driver."""

import contextlib
import os
import subprocess
import time

from PIL import ImageGrab

START_TIMEOUT_S = 90


def wait_for(what, probe, timeout=START_TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what}")


def windows_named(pattern):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                           capture_output=True, text=True)
    return [w for w in found.stdout.split()]


def window_box(window):
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                              capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in geometry.split())
    x, y, w, h = (int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return (x, y, x + w, y + h)


def children_named(pid, name):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)
            comm = fields[0].split("(", 1)[1]
            ppid = int(fields[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if ppid == pid and comm == name:
            found.append(int(entry))
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def colours_in(box):
    image = ImageGrab.grab(bbox=box, xdisplay=os.environ["DISPLAY"]).convert("RGB")
    return image, len(image.getcolors(maxcolors=1 << 20) or [])


class JackServer(str):
    """A server name that also carries the server's process id."""
    pid = 0


@contextlib.contextmanager
def jack_server():
    """A private JACK server on the dummy driver, under a name of its own, stopped on exit."""
    name = JackServer(f"orlune-test-{os.getpid()}")
    server = subprocess.Popen(["jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "512"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    name.pid = server.pid
    env = dict(os.environ, JACK_DEFAULT_SERVER=name)
    try:
        wait_for("the JACK server", lambda: subprocess.run(["jack_lsp"], env=env, capture_output=True,
                                                           timeout=10).returncode == 0, timeout=30)
        yield name
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
