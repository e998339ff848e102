"""What the end-to-end scripts share: the processes they start, an X server
(Xvfb) and a JACK server on its dummy driver, and the app's windows on that
X server, found by name and driven with xdotool.

The scripts import it by a path relative to their own file:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
"""

import os
import re
import select
import subprocess
import time


# The framework's stand-alone window around the editor: a resizable border of
# 4 pixels on every side and a title bar of 26 pixels under the top border;
# while the input is muted, a banner of 30 pixels over the editor.
BORDER, TITLE_BAR, BANNER = 4, 26, 30


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Processes:
    """Everything a test started, ended by process id on the way out."""

    def __init__(self, log):
        self.log = log
        self.started = []
        self.descriptors = []

    def keep_open(self, descriptor):
        self.descriptors.append(descriptor)

    def start(self, name, argv, **kwargs):
        process = subprocess.Popen(argv, **kwargs)
        self.started.append((name, process))
        return process

    def stop_all(self):
        for name, process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.log(f"{name} ignored SIGTERM, killing it")
                    process.kill()
                    process.wait()
        for descriptor in self.descriptors:
            os.close(descriptor)


def start_xvfb(processes, logfile, screen):
    """Starts Xvfb with one screen of `screen` ("WxHxDEPTH") and returns its display (":N")."""
    read_end, write_end = os.pipe()
    processes.start(
        "Xvfb",
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=logfile, stderr=logfile)
    os.close(write_end)
    # Read up to the newline and keep the pipe open: Xvfb ends itself when it
    # cannot write the whole display number (again at a server reset, when the
    # last client has gone between two runs of the app).
    processes.keep_open(read_end)
    answer = b""
    deadline = time.monotonic() + 30
    while not answer.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        check(ready, "Xvfb did not report a display within 30 s")
        chunk = os.read(read_end, 64)
        check(chunk, "Xvfb ended before reporting a display")
        answer += chunk
    display = answer.decode().strip()
    check(display.isdigit(), f"Xvfb reported no display number: {display!r}")
    return ":" + display


def start_jack(processes, server, env, logfile, rate, period, wait_seconds):
    """Starts a JACK server named `server` on the dummy driver and waits until it answers."""
    processes.start(
        "jackd",
        ["jackd", "-n", server, "--no-realtime", "-d", "dummy", "-r", str(rate), "-p", str(period)],
        env=env, stdout=logfile, stderr=logfile)
    result = subprocess.run(["jack_wait", "-s", server, "-w", "-t", str(wait_seconds)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(result.returncode == 0 and "available" in result.stdout,
          f"the JACK server did not come up: {result.stdout}")


def xdotool(env, *arguments):
    result = subprocess.run(["xdotool", *arguments], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    check(result.returncode == 0, f"xdotool {' '.join(arguments)} failed: {result.stderr}")
    return result.stdout


def find_window(env, name, process, timeout=60):
    """The first visible window whose name matches the regular expression `name`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        check(process.poll() is None, f"the app ended early with status {process.returncode}")
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if result.returncode == 0 and result.stdout.split():
            return result.stdout.split()[0]
        time.sleep(0.2)
    raise Failure(f"no visible window named {name} within {timeout} s")


def wait_until_gone(env, window, timeout=30):
    deadline = time.monotonic() + timeout
    while window in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split():
        check(time.monotonic() < deadline, f"window {window} still shows after {timeout} s")
        time.sleep(0.1)


def window_geometry(env, window):
    """x, y, width and height of the window itself, as the X server has them."""
    values = dict(line.split("=") for line in xdotool(env, "getwindowgeometry", "--shell", window).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def _xwininfo(env, *arguments):
    result = subprocess.run(["xwininfo", *arguments], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    check(result.returncode == 0, f"xwininfo {' '.join(arguments)} failed: {result.stderr}")
    return result.stdout


def frame_geometry(env, window):
    """x, y, width and height of the window with any frame a window manager put
    around it: those of its ancestor right under the root window."""
    while True:
        tree = _xwininfo(env, "-tree", "-id", window)
        root = re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1)
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1)
        if parent == root:
            break
        window = parent
    info = _xwininfo(env, "-id", window)
    return tuple(int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
                 for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def move_mouse(env, x, y):
    xdotool(env, "mousemove", "--sync", str(round(x)), str(round(y)))


def click_at(env, x, y):
    move_mouse(env, x, y)
    xdotool(env, "click", "1")
