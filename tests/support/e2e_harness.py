"""What the end-to-end scripts share: the processes they start, an X server
(Xvfb) and a JACK server on its dummy driver.

The scripts import it by a path relative to their own file:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
"""

import os
import select
import subprocess
import time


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
