#!/usr/bin/python3
"""The stand-alone app end to end, as a user runs it.

Starts an X server (Xvfb) and a JACK server on its dummy driver, seeds the
wrapper's settings file (JACK at 48 kHz / 256, input unmuted, a saved state
with a chosen program and levels), starts the real app and plays an impulse
and then noise into its JACK ports while recording its output:

- the impulse comes out exactly one block (256 samples) later and the
  response is the processor's own, rendered offline from the same state;
- the noise comes out as the noise convolved with that response, so no block
  was dropped, repeated or shifted;
- SIGINT quits the app cleanly, and the settings file then holds the state
  (written at quit: the seeded state had no "uiState" child, the saved one
  has), the device set-up and the window position;
- a second start comes back with the same program and levels: the same
  response again;
- a third start, with the server's period changed to 480 samples (not a power
  of two), gives the same response again, one internal block of 512 samples
  later: the processor's reported latency, rendered offline at 480.

Needs the Debian packages xvfb, x11-utils, xdotool, imagemagick, jackd2,
python3-jack-client and python3-numpy; run it with /usr/bin/python3.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

import jack
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_harness import Failure, Processes, check, start_jack, start_xvfb  # noqa: E402

RATE = 48000
PERIOD = 256
# A period that is not a power of two: the effect runs on blocks of 512.
ODD_PERIOD = 480
IMPULSE_AT = RATE // 10
IMPULSE_LEVEL = 0.5
RESPONSE_SECONDS = 4.0  # the programs' tails are at most 3 s
NOISE_SECONDS = 1.0
NOISE_LEVEL = 0.25

# The state of the first run: a program other than the default and levels
# away from their defaults, so that a state that is not restored shows.
SEEDED_PARAMETERS = {
    "VantorOn": 1.0,
    "VantorFullWet": 0.0,
    "VantorInput": -3.0,
    "VantorReverb": 0.8,
    "VantorOutput": -2.0,
    "VantorSound": 3.0,
}

# The app and the offline render run the same code on the same samples; they
# differ only where the convolver's partition plan (chosen from measured
# timings) differs, i.e. in single-precision rounding of the FFT convolution:
# per output sample about eps (6e-8) x log2 of the FFT size (<= 16) x the
# square root of the number of partitions summed (<= 32), some 5e-6 of the
# response's peak. A tenfold margin gives the bound below; a lost, repeated
# or shifted block, another program or other levels miss it by far.
RESPONSE_TOLERANCE = 5e-5
# The noise check also compares against numpy's double-precision convolution
# of the noise with the recorded response, which adds the rounding of a sum
# over up to 48000 terms: sqrt(48000) x eps, about 1.3e-5 of the RMS, on top.
NOISE_TOLERANCE = 1e-3


def log(message):
    print(f"[e2e] {message}", flush=True)


def tool(args, *arguments):
    result = subprocess.run([args.tool, *arguments], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, cwd=args.scratch)
    check(result.returncode == 0, f"vantor_e2e_tool {arguments[0]} failed: {result.stderr}")
    return result.stdout.strip()


def settings_path(home):
    return os.path.join(home, ".config", "Vantor.settings")


JACK_DEVICE = {"deviceType": "JACK", "audioOutputDeviceName": "system", "audioInputDeviceName": "system"}


def seed_settings(home, filter_state, device=JACK_DEVICE, period=PERIOD):
    os.makedirs(os.path.dirname(settings_path(home)), exist_ok=True)
    root = ET.Element("PROPERTIES")
    audio = ET.SubElement(root, "VALUE", name="audioSetup")
    ET.SubElement(audio, "DEVICESETUP", **device,
                  audioDeviceRate=f"{RATE}.0", audioDeviceBufferSize=str(period))
    ET.SubElement(root, "VALUE", name="shouldMuteInput", val="0")
    ET.SubElement(root, "VALUE", name="filterState", val=filter_state)
    ET.ElementTree(root).write(settings_path(home), encoding="UTF-8", xml_declaration=True)


def read_settings(home):
    values = {}
    for element in ET.parse(settings_path(home)).getroot().findall("VALUE"):
        values[element.get("name")] = element
    return values


class Session:
    """A JACK player and a recorder around the app: player -> Vantor -> recorder.

    Two clients instead of one keep the graph free of a cycle, so JACK runs
    all three in one period and the only delay is the processor's own.
    Both callbacks index the signal by the period's frame time, so the
    recording lines up with what was played sample for sample.
    """

    def __init__(self, server, signal_to_play, period):
        self.signal = signal_to_play.astype(np.float32)
        self.recording = np.zeros_like(self.signal)
        self.start_frame = None
        self.armed = False
        self.done = threading.Event()
        self.xruns = 0

        self.player = jack.Client("vantor-e2e-player", servername=server, no_start_server=True)
        self.recorder = jack.Client("vantor-e2e-recorder", servername=server, no_start_server=True)
        self.outs = [self.player.outports.register(f"out_{i}") for i in (1, 2)]
        self.ins = [self.recorder.inports.register(f"in_{i}") for i in (1, 2)]
        self.player.set_process_callback(self._play)
        self.recorder.set_process_callback(self._record)
        self.player.set_xrun_callback(self._xrun)
        self.recorder.set_xrun_callback(self._xrun)
        check(self.player.samplerate == RATE and self.player.blocksize == period,
              "the JACK server runs at another rate or period")
        self.player.activate()
        self.recorder.activate()

    def _xrun(self, delay):
        self.xruns += 1

    def _play(self, frames):
        now = self.player.last_frame_time
        if self.armed and self.start_frame is None:
            self.start_frame = now
        for channel, port in enumerate(self.outs):
            out = port.get_array()
            out.fill(0.0)
            if self.start_frame is not None:
                index = now - self.start_frame
                count = max(0, min(frames, self.signal.shape[1] - index))
                out[:count] = self.signal[channel, index:index + count]

    def _record(self, frames):
        if self.start_frame is None:
            return
        index = self.recorder.last_frame_time - self.start_frame
        count = max(0, min(frames, self.recording.shape[1] - index))
        for channel, port in enumerate(self.ins):
            self.recording[channel, index:index + count] = port.get_array()[:count]
        if index + frames >= self.recording.shape[1]:
            self.done.set()

    def connect(self, app, timeout):
        # The framework registers the app's ports when it creates the device
        # and activates the client only when it opens it, a moment later. The
        # server refuses a connection to a port not yet there or owned by an
        # inactive client, so each one is tried again until the app runs.
        wanted = [(self.player, f"vantor-e2e-player:out_{i}", f"Vantor:in_{i}") for i in (1, 2)]
        wanted += [(self.recorder, f"Vantor:out_{i}", f"vantor-e2e-recorder:in_{i}") for i in (1, 2)]
        deadline = time.monotonic() + timeout
        while wanted:
            client, source, destination = wanted[0]
            try:
                client.connect(source, destination)
                wanted.pop(0)
            except jack.JackErrorCode as error:
                check(time.monotonic() < deadline, f"the app's ports could not be connected within {timeout} s: {error}")
                check(app.poll() is None, f"the app ended early with status {app.returncode}")
                time.sleep(0.1)

    def run(self):
        self.armed = True
        seconds = self.signal.shape[1] / RATE
        check(self.done.wait(seconds + 30), "the recording did not complete")
        return self.recording

    def close(self):
        for client in (self.player, self.recorder):
            client.deactivate()
            client.close()


def make_signal(with_noise, rng):
    length = IMPULSE_AT + int(RESPONSE_SECONDS * RATE)
    noise = None
    if with_noise:
        noise = rng.uniform(-NOISE_LEVEL, NOISE_LEVEL, int(NOISE_SECONDS * RATE))
        length += len(noise) + int(RESPONSE_SECONDS * RATE)
    signal_to_play = np.zeros((2, length))
    signal_to_play[:, IMPULSE_AT] = IMPULSE_LEVEL
    if noise is not None:
        start = IMPULSE_AT + int(RESPONSE_SECONDS * RATE)
        # The same noise on both inputs: the impulse response measured with
        # equal impulses on both inputs then predicts the output exactly.
        signal_to_play[:, start:start + len(noise)] = noise
    return signal_to_play, noise


def measured_response(recording):
    return recording[:, IMPULSE_AT:IMPULSE_AT + int(RESPONSE_SECONDS * RATE)] / IMPULSE_LEVEL


def check_response(response, expected, label):
    """`expected` is the offline render and the latency the processor reported for it."""
    expected, latency = expected
    check(np.all(np.isfinite(response)), f"{label}: the output holds NaN or infinity")
    peak = np.max(np.abs(expected))
    # Before the latency only the FFT's rounding noise may show: the impulse
    # can fall anywhere in the app's internal block, and the wet path's
    # rounding spreads over the whole block.
    early = np.max(np.abs(response[:, :latency]))
    check(early <= RESPONSE_TOLERANCE * peak,
          f"{label}: output before the latency of {latency} samples (peak {early:.3g})")
    first = [int(np.argmax(np.abs(channel) > RESPONSE_TOLERANCE * peak)) for channel in response]
    check(first == [latency, latency],
          f"{label}: the impulse came out after {first} samples, not {latency}")
    error = np.max(np.abs(response - expected))
    check(error <= RESPONSE_TOLERANCE * peak,
          f"{label}: the response differs from the offline render by {error / peak:.3g} of its peak")
    tail = np.sum(response[:, RATE // 20:] ** 2)
    check(tail > 1e-3 * np.sum(response ** 2), f"{label}: the program's tail is missing")
    log(f"{label}: latency {latency} samples, deviation {error / peak:.2g} of the peak, "
        f"tail energy {tail:.4g}")


def check_noise(recording, noise, response, label):
    start = IMPULSE_AT + int(RESPONSE_SECONDS * RATE)
    out = recording[:, start:]
    size = 1 << int(np.ceil(np.log2(len(noise) + response.shape[1])))
    spectrum = np.fft.rfft(noise, size)
    for channel in range(2):
        predicted = np.fft.irfft(spectrum * np.fft.rfft(response[channel], size), size)[:out.shape[1]]
        rms = np.sqrt(np.mean(predicted ** 2))
        error = np.sqrt(np.mean((out[channel] - predicted) ** 2)) / rms
        check(error <= NOISE_TOLERANCE,
              f"{label}: channel {channel + 1} of the noise output deviates by {error:.3g} (RMS) "
              f"from the noise convolved with the response: a block was lost or moved")
    log(f"{label}: noise output follows the response")


def start_app(processes, args, env, index):
    logfile = open(os.path.join(args.scratch, f"app-{index}.log"), "w")
    return processes.start("app", [args.app], env=env, stdout=logfile, stderr=subprocess.STDOUT)


def check_window(env, label, app, scratch, timeout=60):
    # The audio device opens before the window is shown, so the window may
    # come some time after the ports on a loaded machine.
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vantor$"], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if result.returncode == 0 and result.stdout.strip():
            return
        check(app.poll() is None, f"{label}: the app ended with status {app.returncode} before showing its window")
        time.sleep(0.2)
    windows = subprocess.run(["xdotool", "search", "--name", "."], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True).stdout.split()
    names = [subprocess.run(["xdotool", "getwindowname", w], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True).stdout.strip() for w in windows]
    subprocess.run(["import", "-window", "root", os.path.join(scratch, "no-window.png")],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    raise Failure(f"{label}: no visible window named Vantor within {timeout} s (windows: {names})")


def quit_app(app, label):
    app.send_signal(signal.SIGINT)
    try:
        status = app.wait(timeout=30)
    except subprocess.TimeoutExpired:
        raise Failure(f"{label}: the app did not quit within 30 s of SIGINT")
    check(status == 0, f"{label}: the app quit with status {status}")


def check_saved_state(args, home, expected_parameters, label):
    values = read_settings(home)
    for key in ("audioSetup", "shouldMuteInput", "filterState", "windowX", "windowY"):
        check(key in values, f"{label}: the settings file has no {key}")
    setup = values["audioSetup"].find("DEVICESETUP")
    check(setup is not None and setup.get("deviceType") == "JACK",
          f"{label}: the saved device set-up is not the JACK one")
    check(values["shouldMuteInput"].get("val") == "0", f"{label}: the input was muted again")
    saved = json.loads(tool(args, "decode", values["filterState"].get("val")))
    check(saved["type"] == "STATE", f"{label}: the saved state is a {saved['type']} tree")
    check("uiState" in saved, f"{label}: the saved state has no uiState child: not written at quit")
    for name, value in expected_parameters.items():
        check(abs(float(saved["params"].get(name, float("nan"))) - value) < 1e-4,
              f"{label}: saved {name} is {saved['params'].get(name)}, not {value}")
    return values["filterState"].get("val")


def check_run_log(home, label):
    logs = []
    for folder, _, files in os.walk(home):
        logs += [os.path.join(folder, name) for name in files if name.startswith("Vantor") and name.endswith(".log")]
    for path in logs:
        with open(path, errors="replace") as logfile:
            text = logfile.read()
        for message in ("inputFifo overrun!", "outputFifo overrun!", "outputFifo underrun!"):
            check(message not in text, f"{label}: the run log {path} reports {message}")


def record(args, env, app, signal_to_play, index, attempt, period, prepare=None):
    """`prepare(app)`, if given, runs once the app's ports and window are there,
    before the first recording."""
    session = Session(env["JACK_DEFAULT_SERVER"], signal_to_play, period)
    try:
        session.connect(app, timeout=60)
        if attempt == 1:
            check_window(env, f"run {index}", app, args.scratch)
            if prepare is not None:
                prepare(app)
            # The wrapper unmutes its input about 100 ms after the start and
            # the effect reloads its program once on the first block.
            time.sleep(1.5)
            subprocess.run(["import", "-window", "root", os.path.join(args.scratch, f"screen-{index}.png")],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return session.run(), session.xruns
    finally:
        session.close()


def one_run(processes, args, env, index, with_noise, expected, rng, period=PERIOD, prepare=None):
    label = f"run {index}"
    signal_to_play, noise = make_signal(with_noise, rng)
    app = start_app(processes, args, env, index)
    # A loaded machine can make the server miss a period (an xrun), which
    # drops or repeats a period of audio: such a recording proves nothing
    # either way and is made again.
    for attempt in range(1, 6):
        recording, xruns = record(args, env, app, signal_to_play, index, attempt, period, prepare)
        np.save(os.path.join(args.scratch, f"recording-{index}-{attempt}.npy"), recording)
        try:
            response = measured_response(recording)
            check_response(response, expected, label)
            if noise is not None:
                check_noise(recording, noise, response, label)
            break
        except Failure as failure:
            if xruns == 0 or attempt == 5:
                raise
            log(f"{label}: {xruns} xruns during the recording ({failure}); recording again")
    quit_app(app, label)
    return response


def render_expected(args, state, period):
    """The offline render of `state` at host blocks of `period` and the latency the processor reports."""
    expected_file = f"expected-{period}.f32"
    # The tool prints the latency last, after the convolver's own lines.
    latency = int(tool(args, "render", state, str(RESPONSE_SECONDS), expected_file, str(period)).split()[-1])
    expected = np.fromfile(os.path.join(args.scratch, expected_file), dtype="<f4").reshape(-1, 2).T
    check(expected.shape[1] == int(RESPONSE_SECONDS * RATE), "the offline render has the wrong length")
    return expected, latency


def set_period(env, period):
    result = subprocess.run(["jack_bufsize", str(period)], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    check(result.returncode == 0, f"jack_bufsize {period} failed: {result.stdout}")


def parse_arguments():
    """The command line (--app, --tool, --scratch) and the home folder of a fresh scratch folder."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()

    shutil.rmtree(args.scratch, ignore_errors=True)
    home = os.path.join(args.scratch, "home")
    os.makedirs(home)
    return args, home


def main():
    args, home = parse_arguments()

    env = dict(os.environ)
    env["HOME"] = home
    env["JACK_DEFAULT_SERVER"] = f"vantor-e2e-{os.getpid()}"
    env["JACK_NO_AUDIO_RESERVATION"] = "1"
    os.environ.update({k: env[k] for k in ("HOME", "JACK_DEFAULT_SERVER", "JACK_NO_AUDIO_RESERVATION")})

    processes = Processes(log)
    try:
        with open(os.path.join(args.scratch, "servers.log"), "w") as servers_log:
            env["DISPLAY"] = start_xvfb(processes, servers_log, "1280x800x24")
            start_jack(processes, env["JACK_DEFAULT_SERVER"], env, servers_log, RATE, PERIOD, 60)

            pairs = [f"{name}={value}" for name, value in SEEDED_PARAMETERS.items()]
            seeded_state = tool(args, "encode", "--no-ui-state", *pairs)
            seed_settings(home, seeded_state)
            expected = render_expected(args, seeded_state, PERIOD)
            check(expected[1] == PERIOD, f"the processor reports a latency of {expected[1]} at {PERIOD}")

            first = one_run(processes, args, env, 1, True, expected, np.random.default_rng(1))
            check_saved_state(args, home, SEEDED_PARAMETERS, "after run 1")
            check_run_log(home, "run 1")

            second = one_run(processes, args, env, 2, False, expected, np.random.default_rng(2))
            check_saved_state(args, home, SEEDED_PARAMETERS, "after run 2")
            check_run_log(home, "run 2")
            deviation = np.max(np.abs(second - first)) / np.max(np.abs(first))
            check(deviation <= RESPONSE_TOLERANCE, f"the second start sounds different ({deviation:.3g})")

            set_period(env, ODD_PERIOD)
            odd_expected = render_expected(args, seeded_state, ODD_PERIOD)
            third = one_run(processes, args, env, 3, False, odd_expected, np.random.default_rng(3), ODD_PERIOD)
            check_run_log(home, "run 3")
            shift = odd_expected[1] - PERIOD
            deviation = np.max(np.abs(third[:, shift:] - first[:, :first.shape[1] - shift])) / np.max(np.abs(first))
            check(deviation <= RESPONSE_TOLERANCE,
                  f"at a period of {ODD_PERIOD} the app sounds different ({deviation:.3g})")
    except Failure as failure:
        log(f"FAILED: {failure}")
        log(f"logs and screenshots are in {args.scratch}")
        return 1
    finally:
        processes.stop_all()

    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
