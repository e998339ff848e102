#!/usr/bin/python3
"""Which device the stand-alone app opens beside a JACK server on its dummy
driver, and the app once through ALSA, on PCMs that need no sound card.

A first run, nothing in the settings, with an ALSA device defined (a scratch
~/.asoundrc with a null PCM and a hint, so that ALSA lists it) opens JACK:
its ports are there, and once the input is unmuted in the settings dialog, as
a user does, an impulse played into them comes out as the default state's
response. The next start, with the settings that run left (they hold no
device set-up either), opens JACK again.

A saved ALSA set-up is still opened as saved while the JACK server runs. A
scratch ~/.asoundrc defines two PCMs of ALSA's file plugin over its null
plugin: "Vantor test input" takes its capture data from a FIFO that this
script writes, "Vantor test output" writes what is played into a raw file.
The wrapper's settings choose them at 48 kHz with a buffer of 480 samples
(not a power of two). The null plugin keeps no time, so the app's audio
thread runs exactly as fast as the FIFO is fed: silence at the real-time rate
until the input is unmuted, then an impulse and the length of its response.

- the impulse comes out of the output file exactly at the latency that the
  processor reports at 480 (512 samples), with the response that it renders
  offline at 480 from the same state, reverb tail included;
- after SIGINT the settings file still holds the ALSA set-up at 480, so that
  is the device the app opened.

Needs the packages of run_app_e2e.py.
"""

import os
import sys
import threading
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_harness import (BANNER, BORDER, TITLE_BAR, Failure, Processes, check, click_at,  # noqa: E402
                         find_window, start_jack, start_xvfb, window_geometry)
from run_app_e2e import (IMPULSE_LEVEL, ODD_PERIOD, PERIOD, RATE, RESPONSE_SECONDS,  # noqa: E402
                         SEEDED_PARAMETERS, check_response, check_run_log, check_window, log,
                         one_run, parse_arguments, quit_app, read_settings, render_expected, seed_settings,
                         start_app, tool)

CHANNELS = 2
FRAME_BYTES = CHANNELS * 4  # interleaved float32: the first format JUCE asks ALSA for

ASOUNDRC = """
pcm.vantor_input {{
    type file
    slave.pcm "null"
    file "/dev/null"
    infile "{fifo}"
    format "raw"
    hint {{ description "Vantor test input" ioid "Input" }}
}}
pcm.vantor_output {{
    type file
    slave.pcm "null"
    file "{output}"
    format "raw"
    hint {{ description "Vantor test output" ioid "Output" }}
}}
"""

FIRST_RUN_ASOUNDRC = """
pcm.vantor_null {
    type null
    hint { description "Vantor null device" }
}
"""

ALSA_DEVICE = {"deviceType": "ALSA", "audioOutputDeviceName": "Vantor test output",
               "audioInputDeviceName": "Vantor test input"}


class FifoInput:
    """Writes the app's capture data, one period per write.

    A write of at most PIPE_BUF bytes is atomic, so each of the app's reads of
    one period gets a whole period and the output file lines up with the input
    sample for sample. The FIFO is also held open for reading, so writes never
    fail while the app has it closed (device scans open and close it).
    """

    def __init__(self, path, period):
        os.mkfifo(path)
        self.fd = os.open(path, os.O_RDWR)
        check(period * FRAME_BYTES <= os.fpathconf(self.fd, "PC_PIPE_BUF"),
              "a period does not fit in one atomic pipe write")
        self.period = period
        self.frames = 0
        self.pending = None
        self.started_at = None
        self.lock = threading.Lock()
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def play(self, signal_to_play):
        """Queues `signal_to_play` (channels x frames) and returns the input frame where it starts."""
        with self.lock:
            self.pending = [np.ascontiguousarray(signal_to_play.T, dtype="<f4"), 0]
        deadline = time.monotonic() + 30
        while self.started_at is None:
            check(time.monotonic() < deadline, "the app did not take its input")
            time.sleep(0.01)
        return self.started_at

    def _run(self):
        silence = np.zeros((self.period, CHANNELS), dtype="<f4").tobytes()
        start = time.monotonic()
        while not self.stopped.is_set():
            with self.lock:
                chunk, paced = silence, True
                if self.pending is not None:
                    frames, offset = self.pending
                    if offset == 0:
                        self.started_at = self.frames
                    block = np.zeros((self.period, CHANNELS), dtype="<f4")
                    piece = frames[offset:offset + self.period]
                    block[:len(piece)] = piece
                    chunk, paced = block.tobytes(), False
                    self.pending = None if offset + self.period >= len(frames) else [frames, offset + self.period]
            os.write(self.fd, chunk)
            self.frames += self.period
            if paced:
                delay = start + self.frames / RATE - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
            else:
                # The signal goes as fast as the app takes it; silence resumes at the real-time rate.
                start = time.monotonic() - self.frames / RATE

    def close(self):
        self.stopped.set()
        self.thread.join(5)
        os.close(self.fd)


def wait_for_reload(app_log, app, label, timeout=60):
    """Waits for the second convolver set-up: the preparation builds one and the
    first block reloads the program on the job thread. A swap during the
    response would cut its tail short."""
    deadline = time.monotonic() + timeout
    while True:
        with open(app_log, errors="replace") as text:
            if text.read().count(" convolvers.") >= 2:
                return
        check(app.poll() is None, f"{label}: the app ended with status {app.returncode}")
        check(time.monotonic() < deadline, f"{label}: the program's reload did not end within {timeout} s")
        time.sleep(0.05)


def unmute_through_the_banner(env):
    """What a user does on a first run: the banner's Settings... button, then
    the dialog's "Mute audio input" box; the banner goes once it took."""
    def unmute(app):
        window = find_window(env, "^Vantor$", app)
        x, y, w, h = window_geometry(env, window)
        # The banner spans the window's content; its button is the last 70
        # pixels but 5 of it, 5 pixels in from its top and bottom.
        click_at(env, x + w - BORDER - 5 - 35, y + BORDER + TITLE_BAR + BANNER // 2)
        dialog = find_window(env, "^Audio/MIDI Settings$", app, timeout=30)
        dx, dy, dw, _ = window_geometry(env, dialog)
        # The box fills 0.35 to 0.95 of the dialog's width, in its first row
        # of 24 pixels, which starts 12 pixels down.
        click_at(env, dx + 0.35 * dw + 12, dy + 24)
        deadline = time.monotonic() + 30
        while window_geometry(env, window)[3] != h - BANNER:
            check(time.monotonic() < deadline, "first run: the banner did not go within 30 s of unmuting the input")
            time.sleep(0.1)
    return unmute


def first_run(processes, args, env):
    home = os.path.join(args.scratch, "first-run-home")
    os.makedirs(home)
    with open(os.path.join(home, ".asoundrc"), "w") as asoundrc:
        asoundrc.write(FIRST_RUN_ASOUNDRC)
    env = dict(env, HOME=home)
    default_state = tool(args, "encode")
    expected = render_expected(args, default_state, PERIOD)
    one_run(processes, args, env, "first", False, expected, np.random.default_rng(4), PERIOD,
            prepare=unmute_through_the_banner(env))
    # A run on the default device leaves no device set-up in the settings.
    one_run(processes, args, env, "after the first", False, expected, np.random.default_rng(5), PERIOD)


def main():
    args, home = parse_arguments()
    fifo = os.path.join(args.scratch, "input.fifo")
    output = os.path.join(args.scratch, "output.f32")
    with open(os.path.join(home, ".asoundrc"), "w") as asoundrc:
        asoundrc.write(ASOUNDRC.format(fifo=fifo, output=output))

    env = dict(os.environ)
    env["HOME"] = home
    env["JACK_DEFAULT_SERVER"] = f"vantor-alsa-e2e-{os.getpid()}"
    env["JACK_NO_AUDIO_RESERVATION"] = "1"
    # For the JACK clients of this script.
    os.environ.update({k: env[k] for k in ("JACK_DEFAULT_SERVER", "JACK_NO_AUDIO_RESERVATION")})

    processes = Processes(log)
    feed = None
    label = f"ALSA at {ODD_PERIOD} while JACK runs"
    try:
        with open(os.path.join(args.scratch, "servers.log"), "w") as servers_log:
            env["DISPLAY"] = start_xvfb(processes, servers_log, "1280x800x24")
            start_jack(processes, env["JACK_DEFAULT_SERVER"], env, servers_log, RATE, PERIOD, 60)

            first_run(processes, args, env)

            pairs = [f"{name}={value}" for name, value in SEEDED_PARAMETERS.items()]
            state = tool(args, "encode", *pairs)
            seed_settings(home, state, ALSA_DEVICE, ODD_PERIOD)
            expected = render_expected(args, state, ODD_PERIOD)

            feed = FifoInput(fifo, ODD_PERIOD)
            app = start_app(processes, args, env, "alsa")
            check_window(env, label, app, args.scratch)
            wait_for_reload(os.path.join(args.scratch, "app-alsa.log"), app, label)
            # The wrapper unmutes its input about 100 ms after the start.
            time.sleep(1.5)

            length = int(RESPONSE_SECONDS * RATE)
            signal_to_play = np.zeros((CHANNELS, length))
            signal_to_play[:, 0] = IMPULSE_LEVEL
            start = feed.play(signal_to_play)

            # The file plugin writes one ALSA buffer behind the app: wait for
            # the response plus the latency plus some periods more.
            wanted = (start + length + 8 * ODD_PERIOD) * FRAME_BYTES
            deadline = time.monotonic() + 30
            while not os.path.exists(output) or os.path.getsize(output) < wanted:
                check(time.monotonic() < deadline, f"{label}: the output file stays short: the ALSA device did not run")
                check(app.poll() is None, f"{label}: the app ended with status {app.returncode}")
                time.sleep(0.05)
            quit_app(app, label)  # while the FIFO is still fed: the audio thread may be waiting for input

            recording = np.fromfile(output, dtype="<f4").reshape(-1, CHANNELS).T
            check_response(recording[:, start:start + length] / IMPULSE_LEVEL, expected, label)

            setup = read_settings(home)["audioSetup"].find("DEVICESETUP")
            check(setup is not None and {key: setup.get(key) for key in ALSA_DEVICE} == ALSA_DEVICE
                  and setup.get("audioDeviceBufferSize") == str(ODD_PERIOD),
                  f"{label}: the saved device set-up is not the ALSA one at {ODD_PERIOD}: "
                  f"{setup.attrib if setup is not None else None}")
            check_run_log(home, label)
    except Failure as failure:
        log(f"FAILED: {failure}")
        log(f"logs are in {args.scratch}")
        return 1
    finally:
        processes.stop_all()
        if feed is not None:
            feed.close()

    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
