#!/usr/bin/python3
"""The front panel end to end, in the real stand-alone app under Xvfb.

- The app opens its panel at 1040 x 360 with the lamps of the default program.
- A click on a program button changes the Sound parameter and the lamps; a
  second click on the same button switches to the other row.
- Dragging the Reverb slider's thumb sets the Reverb parameter to where the
  mouse let go.
- Dragging the window's corner resizes the panel at its fixed ratio, within
  520 x 180 to 2080 x 720.
- After SIGINT the settings file holds the changed parameters and the size
  (decoded here from the framework's base64 and binary value-tree formats),
  and a second start comes back at that size with the same lamps.
- With the input muted, as the framework does on a first run, its banner
  shows above the panel, and the panel stays right under it, filling the
  rest of the window, at every size the corner gives it.
- That state, saved at 2080 x 720, started on a 1280 x 800 screen: the panel
  comes up as wide as the screen lets the whole window be, and the window
  lies on the screen, with the saved window position and without one.
- A window position saved on the screen is where the window opens; a state
  file of 2080 x 720 loaded through the window's menu then grows the window
  to the screen's width and moves it onto the screen, as little as it takes.
  Where the user drags it, partly off the screen, it stays; "Reset to default
  state" grows it back to the design size and moves it onto the screen again.
- A first run on an 800 x 480 screen opens the whole window on the screen.

Where the window lies is read from the X server, frame included.

Screenshots of the panel at every step go to --artefacts. Positions of the
controls are read from the artwork itself, so the clicks follow the drawing.

Needs Xvfb, xdotool, imagemagick and jackd2; run it with /usr/bin/python3.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import juce_state  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_harness import (BANNER, BORDER, TITLE_BAR, Failure, Processes, check, click_at, find_window,  # noqa: E402
                         frame_geometry, move_mouse, start_jack, start_xvfb, wait_until_gone, window_geometry,
                         xdotool)

ARTWORK_W, ARTWORK_H = 520, 180
SCREEN = (4000, 2000)
SMALL_SCREEN = (1280, 800)
TINY_SCREEN = (800, 480)
DESIGN = (1040, 360)
MINIMUM = (520, 180)
MAXIMUM = (2080, 720)
# The wrapper's Options button in its title bar, and the menu it opens, laid
# out by the framework: a border of 2 pixels, separators of 10, the items
# sharing the rest.
OPTIONS_BUTTON = (38, 15)
MENU = ["Audio/MIDI Settings...", None, "Save current state...", "Load a saved state...", None,
        "Reset to default state"]
MENU_BORDER, MENU_SEPARATOR = 2, 10
# The menu takes no click in the first 250 ms after it opened.
MENU_DEAF_SECONDS = 0.5
# A window position on the 1280 x 800 screen where the design size fits.
SAVED_POSITION = (119, 191)
# The framework's banner over the editor while the input is muted: a light
# fill with a darker last row, its text and button right of its first 5 pixels.
BANNER_FILL, BANNER_EDGE = (250, 250, 210), (184, 134, 11)
PROGRAMS = ["HALL 1", "HALL 2", "ROOM", "PLATE", "GATE", "REVERSE",
            "DELAY 1", "DELAY 2", "ECHO 1", "ECHO 2", "COSMIC", "PAN ECHO"]
# Longest lamp or shadow fade is 100 ms, in 33 ms timer steps; a loaded
# machine gets ten times that.
SETTLE_SECONDS = 1.0
SVG = "{http://www.w3.org/2000/svg}"
# A spot of the header, right of the logo's web link, where nothing reacts to the mouse.
BARE_PLATE = (300, 18)


STARTED = time.monotonic()


def log(message):
    print(f"[panel-e2e {time.monotonic() - STARTED:6.1f} s] {message}", flush=True)


class Artwork:
    """Positions of the panel's elements in artwork units, from main.svg."""

    def __init__(self, path):
        self.root = ET.parse(path).getroot()
        check(self.root.get("viewBox") == f"0 0 {ARTWORK_W} {ARTWORK_H}", "unexpected view box of the artwork")

    def element(self, ident, inside=None):
        scope = self.root if inside is None else inside
        found = next((e for e in scope.iter() if e.get("id") == ident and e is not scope), None)
        check(found is not None, f"the artwork has no element {ident}")
        return found

    @staticmethod
    def rect(element):
        if element.tag != SVG + "rect":
            element = next(e for e in element.iter() if e.tag == SVG + "rect")
        return tuple(float(element.get(k)) for k in ("x", "y", "width", "height"))

    def logo_dot_centre(self):
        x, y, w, h = self.rect(self.element("Logo"))
        return x + w / 2, y + h / 2

    def lamp_centre(self, ident):
        on = self.element("on", self.element(ident))
        return float(on.get("cx")), float(on.get("cy"))

    def button_centre(self, ident):
        x, y, w, h = self.rect(self.element("normal", self.element(ident)))
        return x + w / 2, y + h / 2

    def slider(self, ident):
        group = self.element(ident)
        return self.rect(self.element("track", group)), self.rect(self.element("thumb", group))


class Screenshot:
    """8-bit RGB pixels, row by row."""

    def __init__(self, raw, width):
        self.raw = raw
        self.width = width

    def red(self, x, y):
        return self.raw[(y * self.width + x) * 3]

    def rgb(self, x, y):
        return tuple(self.raw[(y * self.width + x) * 3:(y * self.width + x) * 3 + 3])


def settings_path(home):
    return os.path.join(home, ".config", "Vantor.settings")


def seed_settings(home, unmuted=True, **values):
    """The JACK device, the input unmuted unless asked otherwise (with it muted,
    the framework's default, the wrapper puts a banner over the panel), and
    any other values of the wrapper's by name."""
    os.makedirs(os.path.dirname(settings_path(home)), exist_ok=True)
    root = ET.Element("PROPERTIES")
    audio = ET.SubElement(root, "VALUE", name="audioSetup")
    ET.SubElement(audio, "DEVICESETUP", deviceType="JACK", audioOutputDeviceName="system",
                  audioInputDeviceName="system", audioDeviceRate="48000.0", audioDeviceBufferSize="256")
    if unmuted:
        ET.SubElement(root, "VALUE", name="shouldMuteInput", val="0")
    for name, value in values.items():
        ET.SubElement(root, "VALUE", name=name, val=str(value))
    ET.ElementTree(root).write(settings_path(home), encoding="UTF-8", xml_declaration=True)


def saved_filter_state(home):
    """The state in the settings file, in the framework's base64 text."""
    for element in ET.parse(settings_path(home)).getroot().findall("VALUE"):
        if element.get("name") == "filterState":
            return element.get("val")
    raise Failure("the settings file holds no filterState")


def saved_state(home):
    return juce_state.read_value_tree(juce_state.decode_base64(saved_filter_state(home)))


def saved_size(home, label):
    ui = juce_state.child(saved_state(home), "uiState")
    check(ui is not None, f"{label}: the saved state has no uiState")
    return ui["properties"].get("width"), ui["properties"].get("height")


class App:
    def __init__(self, processes, args, env, index, banner=0, app_path=None):
        """`app_path` replaces the app's PATH, not that of the tools here."""
        self.env = env
        self.args = args
        self.banner = banner
        log_path = os.path.join(args.artefacts, f"app-{index}.log")
        app_env = env if app_path is None else dict(env, PATH=app_path)
        self.process = processes.start("app", [args.app], env=app_env, stdout=open(log_path, "w"),
                                       stderr=subprocess.STDOUT)
        self.window = self.find_window()

    def xdotool(self, *arguments):
        return xdotool(self.env, *arguments)

    def find_window(self):
        return find_window(self.env, "^Vantor$", self.process)

    def window_geometry(self):
        return window_geometry(self.env, self.window)

    def editor_bounds(self):
        x, y, w, h = self.window_geometry()
        top = BORDER + TITLE_BAR + self.banner
        return x + BORDER, y + top, w - 2 * BORDER, h - top - BORDER

    def to_screen(self, point):
        """Artwork units to screen pixels: the panel fits the artwork centred."""
        ex, ey, ew, eh = self.editor_bounds()
        scale = min(ew / ARTWORK_W, eh / ARTWORK_H)
        return (ex + (ew - ARTWORK_W * scale) / 2 + point[0] * scale,
                ey + (eh - ARTWORK_H * scale) / 2 + point[1] * scale)

    def move(self, x, y):
        move_mouse(self.env, x, y)

    def click(self, point):
        self.move(*self.to_screen(point))
        self.xdotool("click", "1")
        time.sleep(SETTLE_SECONDS)

    def drag(self, start, end, steps=12):
        """Press, move in steps (the framework sees every motion), release."""
        self.move(*start)
        self.xdotool("mousedown", "1")
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i / steps, start[1] + (end[1] - start[1]) * i / steps)
            time.sleep(0.03)
        self.xdotool("mouseup", "1")
        time.sleep(SETTLE_SECONDS)

    def drag_corner_to(self, target, screen=SCREEN):
        """Drags the window's bottom-right corner to target(x, y, w, h) of the window."""
        x, y, w, h = self.window_geometry()
        end = target(x, y, w, h)
        check(0 <= end[0] < screen[0] and 0 <= end[1] < screen[1], f"corner target {end} is off the screen")
        self.drag((x + w - 2, y + h - 2), end)
        log(f"corner dragged towards {end[0] - x} x {end[1] - y}: window {self.window_geometry()[2:]}")

    def drag_title_bar_by(self, dx, dy):
        """Drags the window by the middle of its title bar."""
        x, y, w, _ = self.window_geometry()
        start = (x + w // 2, y + BORDER + TITLE_BAR // 2)
        self.drag(start, (start[0] + dx, start[1] + dy))
        log(f"title bar dragged by {dx}, {dy}: window at {self.window_geometry()[:2]}")

    def choose_from_menu(self, item):
        """Clicks the Options button and then `item` in the menu it opens."""
        check(item in MENU, f"the window's menu has no item {item}")
        x, y, _, _ = self.window_geometry()
        click_at(self.env, x + OPTIONS_BUTTON[0], y + OPTIONS_BUTTON[1])
        menu = find_window(self.env, "^menu$", self.process, timeout=30)
        time.sleep(MENU_DEAF_SECONDS)
        mx, my, mw, mh = window_geometry(self.env, menu)
        separators = MENU.count(None)
        item_height = (mh - 2 * MENU_BORDER - separators * MENU_SEPARATOR) / (len(MENU) - separators)
        top = my + MENU_BORDER
        for entry in MENU:
            height = MENU_SEPARATOR if entry is None else item_height
            if entry == item:
                break
            top += height
        click_at(self.env, mx + mw / 2, top + item_height / 2)
        wait_until_gone(self.env, menu)
        log(f"chose {item}")

    def load_state_through_menu(self):
        """Loads the state file that the file chooser offers (the settings'
        "lastStateFile") through the menu, and waits for the window to change."""
        before = self.window_geometry()
        self.choose_from_menu("Load a saved state...")
        dialog = find_window(self.env, "^Load a saved state$", self.process, timeout=30)
        dx, dy, dw, dh = window_geometry(self.env, dialog)
        self.move(dx + dw / 2, dy + dh / 2)
        self.xdotool("key", "Return")
        wait_until_gone(self.env, dialog)
        self.wait_for_change(before, "the state file loaded")

    def wait_for_change(self, before, label, timeout=30):
        deadline = time.monotonic() + timeout
        while self.window_geometry() == before:
            check(time.monotonic() < deadline, f"{label}: the window stayed {before} for {timeout} s")
            time.sleep(0.1)
        time.sleep(SETTLE_SECONDS)

    def screenshot(self, name, area=None):
        """The editor's area of the screen (or another one), as the user sees
        it, with the mouse parked on the bare plate: no hover look, and the
        tooltip that the last control showed is hidden."""
        # The first motion after a drag leaves the tooltip up; a second one takes it down.
        self.move(*self.to_screen(BARE_PLATE))
        time.sleep(0.1)
        self.move(*self.to_screen((BARE_PLATE[0] + 2, BARE_PLATE[1])))
        time.sleep(SETTLE_SECONDS)
        full = os.path.join(self.args.artefacts, "screen.png")
        subprocess.run(["import", "-window", "root", full], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ex, ey, ew, eh = area or self.editor_bounds()
        path = os.path.join(self.args.artefacts, name)
        log(f"screenshot {name}")
        subprocess.run(["convert", full, "-crop", f"{ew}x{eh}+{ex}+{ey}", "+repage", path], check=True)
        os.remove(full)
        raw = subprocess.check_output(["convert", path, "-depth", "8", "rgb:-"])
        check(len(raw) == ew * eh * 3, f"{name}: the panel lies partly off the screen")
        return Screenshot(raw, ew)

    def quit(self, label):
        self.process.send_signal(signal.SIGINT)
        try:
            status = self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure(f"{label}: the app did not quit within 30 s of SIGINT")
        check(status == 0, f"{label}: the app quit with status {status}")


def lamp_is_lit(app, artwork, image, ident):
    """A lit lamp shows its bright red "on" picture; a dark one its deep red "off"."""
    ex, ey, _, _ = app.editor_bounds()
    x, y = app.to_screen(artwork.lamp_centre(ident))
    red = image.red(round(x) - ex, round(y) - ey)
    check(red > 170 or red < 120, f"{ident}: neither lit nor dark (red {red})")
    return red > 170


def check_lamps(app, artwork, image, program, label):
    pair, row = divmod(program, 2)
    lit = {ident: lamp_is_lit(app, artwork, image, ident)
           for ident in [f"irBtn{k}LED" for k in range(1, 7)] + ["topRowLED", "bottomRowLED"]}
    expected = {f"irBtn{k}LED": k - 1 == pair for k in range(1, 7)}
    expected.update(topRowLED=row == 0, bottomRowLED=row == 1)
    check(lit == expected, f"{label}: lamps {lit}, expected those of {PROGRAMS[program]}: {expected}")


def check_size(app, label, expected=None):
    _, _, w, h = app.editor_bounds()
    check(MINIMUM[0] <= w <= MAXIMUM[0] and MINIMUM[1] <= h <= MAXIMUM[1],
          f"{label}: the panel is {w} x {h}, outside the limits")
    ratio = DESIGN[0] / DESIGN[1]
    check(w == round(h * ratio) or h == round(w / ratio), f"{label}: the panel is {w} x {h}, off the ratio")
    if expected is not None:
        check((w, h) == expected, f"{label}: the panel is {w} x {h}, not {expected[0]} x {expected[1]}")
    return w, h


def slider_travel(artwork, ident):
    """Where a horizontal slider's values lie, in artwork units: its track inset
    by half the thumb (whole units) at both ends."""
    (tx, ty, tw, th), (_, _, thumb_w, _) = artwork.slider(ident)
    half = int(thumb_w) // 2
    return tx + half, tw - 2 * half, ty + th / 2


def screen_to_artwork_x(app, screen_x):
    ex, _, ew, eh = app.editor_bounds()
    scale = min(ew / ARTWORK_W, eh / ARTWORK_H)
    return (screen_x - ex - (ew - ARTWORK_W * scale) / 2) / scale, scale


def first_run(app, artwork):
    check_size(app, "start", DESIGN)
    image = app.screenshot("panel-1040x360-start.png")
    check_lamps(app, artwork, image, 0, "start")

    # From HALL 1: button 3 keeps the top row (GATE), pressing it again takes the bottom row (REVERSE).
    app.click(artwork.button_centre("irBtn3"))
    check_lamps(app, artwork, app.screenshot("panel-after-program-button.png"), 4, "button 3")
    app.click(artwork.button_centre("irBtn3"))
    check_lamps(app, artwork, app.screenshot("panel-after-program-button-again.png"), 5, "button 3 again")

    # The Reverb thumb from its default (the middle) to four fifths of its travel.
    left, span, centre_y = slider_travel(artwork, "Reverb")
    start = app.to_screen((left + 0.5 * span, centre_y))
    end = app.to_screen((left + 0.8 * span, centre_y))
    end = (round(end[0]), round(end[1]))
    app.drag(start, end)
    end_x, scale = screen_to_artwork_x(app, end[0])
    reverb, one_pixel = (end_x - left) / span, 1.0 / (span * scale)
    app.screenshot("panel-1040x360.png")

    # The corner grip of the window: off the ratio, then past the maximum, then back to a middle size.
    app.drag_corner_to(lambda x, y, w, h: (x + w + 500, y + h + 20))
    check_size(app, "corner dragged wider")
    app.drag_corner_to(lambda x, y, w, h: (x + MAXIMUM[0] + 300, y + MAXIMUM[1] + 200))
    check_size(app, "corner dragged past the maximum", MAXIMUM)
    check_lamps(app, artwork, app.screenshot("panel-2080x720.png"), 5, "at the maximum")
    app.drag_corner_to(lambda x, y, w, h: (x + w - 600, y + h - 200))
    size = check_size(app, "corner dragged back")
    check(size != DESIGN and size != MAXIMUM, f"the corner drags ended at {size}: no test of a stored size")
    app.screenshot(f"panel-{size[0]}x{size[1]}.png")
    return reverb, one_pixel, size


def check_under_banner(app, artwork, name, label):
    """The banner over the top of the window's content, the panel right under
    it down to the window's bottom border; from a screenshot of the window."""
    wx, wy, ww, wh = app.window_geometry()
    image = app.screenshot(name, (wx, wy, ww, wh))
    top = BORDER + TITLE_BAR
    for y in range(BANNER):
        colour = image.rgb(BORDER + 2, top + y)
        expected = BANNER_EDGE if y == BANNER - 1 else BANNER_FILL
        check(colour == expected, f"{label}: row {y} of the banner is {colour}, not {expected}")
    # The logo's red dot where the panel under the banner draws it (a panel
    # that slid up shows it behind the banner, and plate here).
    x, y = app.to_screen(artwork.logo_dot_centre())
    red, green, blue = image.rgb(round(x) - wx, round(y) - wy)
    check(red > 170 and green < 90 and blue < 110,
          f"{label}: the logo is not right under the banner (its dot's place shows {(red, green, blue)})")
    # The panel down to the bottom border: no strip of bare window, which
    # shows the window's background as its border does.
    bare = image.rgb(1, wh // 2)
    for y in (wh - BORDER - BANNER, wh - BORDER - 1):
        for x in (ww // 4, ww // 2, 3 * ww // 4):
            colour = image.rgb(x, y)
            check(sum(abs(a - b) for a, b in zip(colour, bare)) > 20,
                  f"{label}: bare window {colour} at {x}, {y} above the bottom border, not the panel")


def banner_run(app, artwork):
    """The panel under the banner at the start, after a corner drag and at the maximum."""
    check_size(app, "banner start", DESIGN)
    check_under_banner(app, artwork, "banner-start.png", "banner start")
    app.drag_corner_to(lambda x, y, w, h: (x + w - 200, y + h - 70))
    size = check_size(app, "banner, corner dragged smaller")
    check(size != DESIGN, "banner: the corner drag did not resize the panel")
    check_under_banner(app, artwork, f"banner-{size[0]}x{size[1]}.png", "banner, corner dragged smaller")
    app.drag_corner_to(lambda x, y, w, h: (x + MAXIMUM[0] + 300, y + MAXIMUM[1] + 200))
    check_size(app, "banner, corner dragged past the maximum", MAXIMUM)
    check_under_banner(app, artwork, "banner-2080x720.png", "banner at the maximum")


def check_on_screen(app, screen, label):
    """The whole window, frame included, on the screen (which has no panels)."""
    x, y, w, h = frame_geometry(app.env, app.window)
    check(x >= 0 and y >= 0 and x + w <= screen[0] and y + h <= screen[1],
          f"{label}: the window ({w} x {h} at {x}, {y}) does not lie on the {screen[0]} x {screen[1]} screen")
    log(f"{label}: window {w} x {h} at {x}, {y}")
    return x, y, w, h


def check_as_wide_as_the_screen_lets_it(app, screen, label):
    size = check_size(app, label)
    check(size[0] == screen[0] - 2 * BORDER,
          f"{label}: the panel is {size[0]} x {size[1]}: not as wide as the window on the screen lets it be")


def small_screen_run(app, artwork):
    """A state saved at the maximum, started on a screen too small for it."""
    check_on_screen(app, SMALL_SCREEN, "small screen")
    check_as_wide_as_the_screen_lets_it(app, SMALL_SCREEN, "small screen")
    check_under_banner(app, artwork, "small-screen.png", "small screen")


def unplaced_run(app):
    """That state with no saved window position: the wrapper centres the
    window on the size from before it was fitted to the screen."""
    check_on_screen(app, SMALL_SCREEN, "no saved position")
    check_as_wide_as_the_screen_lets_it(app, SMALL_SCREEN, "no saved position")
    app.screenshot("no-saved-position.png")


def menu_run(app):
    """The window opened at its saved position, then the maximum state loaded
    through the menu, the window dragged by the user, and a reset."""
    check(app.window_geometry()[:2] == SAVED_POSITION,
          f"the window opened at {app.window_geometry()[:2]}, not at its saved position {SAVED_POSITION}")
    check_size(app, "at the saved position", DESIGN)

    app.load_state_through_menu()
    x, y, _, _ = check_on_screen(app, SMALL_SCREEN, "state loaded through the menu")
    check_as_wide_as_the_screen_lets_it(app, SMALL_SCREEN, "state loaded through the menu")
    check((x, y) == (0, SAVED_POSITION[1]), f"state loaded: the window moved to {x}, {y}, not just left onto the screen")
    app.screenshot("state-loaded-through-the-menu.png")

    # The user's own sizes and positions stay, off the screen or not.
    app.drag_corner_to(lambda x, y, w, h: (x + w - 560, y + h - 200), SMALL_SCREEN)
    smaller = app.window_geometry()
    check(smaller[:2] == (x, y) and smaller[2] < SMALL_SCREEN[0] - 500,
          f"the corner drag gave the window {smaller}, not a smaller one in the same place")
    app.drag_title_bar_by(SMALL_SCREEN[0] - smaller[2] + 150, 40)
    dragged = app.window_geometry()
    check(dragged[0] + dragged[2] > SMALL_SCREEN[0], f"the title bar drag left the window on the screen: {dragged}")
    time.sleep(SETTLE_SECONDS)
    check(app.window_geometry() == dragged,
          f"the window dragged partly off the screen to {dragged} went to {app.window_geometry()}")

    # A reset gives the editor the design size before it is on the screen.
    app.choose_from_menu("Reset to default state")
    app.wait_for_change(dragged, "reset")
    x, y, w, _ = check_on_screen(app, SMALL_SCREEN, "reset")
    check_size(app, "reset", DESIGN)
    check((x, y) == (SMALL_SCREEN[0] - w, dragged[1]), f"reset: the window moved to {x}, {y}, not just onto the screen")


def tiny_screen_run(app):
    """A first run, nothing seeded, on a screen smaller than the design size."""
    check_on_screen(app, TINY_SCREEN, "first run on a tiny screen")
    check_as_wide_as_the_screen_lets_it(app, TINY_SCREEN, "first run on a tiny screen")
    app.screenshot("tiny-screen.png")


def check_saved(home, program, reverb, one_pixel, size, label):
    state = saved_state(home)
    check(state["type"] == "STATE", f"{label}: the saved state is a {state['type']} tree")
    values = juce_state.parameter_values(state)
    check(round(values.get("VantorSound", -1)) == program,
          f"{label}: saved Sound is {values.get('VantorSound')}, not {program} ({PROGRAMS[program]})")
    # Mouse positions are whole pixels, and so are the slider's and thumb's
    # bounds: two pixels of the slider's span either way.
    check(abs(values.get("VantorReverb", -1) - reverb) <= 2 * one_pixel,
          f"{label}: saved Reverb is {values.get('VantorReverb')}, the drag ended at {reverb:.4f}")
    saved = saved_size(home, label)
    check(saved == size, f"{label}: saved size {saved}, the panel was {size}")
    log(f"{label}: Sound {PROGRAMS[program]}, Reverb {values['VantorReverb']:.4f}, size {size[0]} x {size[1]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--artwork", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--artefacts", required=True)
    args = parser.parse_args()

    shutil.rmtree(args.scratch, ignore_errors=True)
    shutil.rmtree(args.artefacts, ignore_errors=True)
    os.makedirs(args.artefacts)
    home = os.path.join(args.scratch, "home")
    os.makedirs(home)
    artwork = Artwork(args.artwork)

    env = dict(os.environ, HOME=home, JACK_DEFAULT_SERVER=f"vantor-panel-e2e-{os.getpid()}",
               JACK_NO_AUDIO_RESERVATION="1")
    processes = Processes(log)
    try:
        with open(os.path.join(args.artefacts, "servers.log"), "w") as servers_log:
            # Room for the window at twice the design size, wherever it opens.
            env["DISPLAY"] = start_xvfb(processes, servers_log, f"{SCREEN[0]}x{SCREEN[1]}x24")
            start_jack(processes, env["JACK_DEFAULT_SERVER"], env, servers_log, 48000, 256, 20)
            seed_settings(home)

            app = App(processes, args, env, 1)
            time.sleep(SETTLE_SECONDS)
            reverb, one_pixel, size = first_run(app, artwork)
            app.quit("first run")
            check_saved(home, 5, reverb, one_pixel, size, "first run")

            app = App(processes, args, env, 2)
            time.sleep(SETTLE_SECONDS)
            check_size(app, "restart", size)
            check_lamps(app, artwork, app.screenshot("panel-after-restart.png"), 5, "restart")
            app.quit("second run")
            check_saved(home, 5, reverb, one_pixel, size, "second run")

            # A first run of the framework's own: the input muted, the banner shown.
            banner_home = os.path.join(args.scratch, "banner-home")
            banner_env = dict(env, HOME=banner_home)
            seed_settings(banner_home, unmuted=False)
            app = App(processes, args, banner_env, 3, banner=BANNER)
            time.sleep(SETTLE_SECONDS)
            banner_run(app, artwork)
            app.quit("banner run")
            saved = saved_size(banner_home, "banner run")
            check(saved == MAXIMUM, f"banner run: saved size {saved}, the panel was {MAXIMUM}")
            maximum_state = saved_filter_state(banner_home)

            small_env = dict(banner_env, DISPLAY=start_xvfb(
                processes, servers_log, f"{SMALL_SCREEN[0]}x{SMALL_SCREEN[1]}x24"))
            app = App(processes, args, small_env, 4, banner=BANNER)
            time.sleep(SETTLE_SECONDS)
            small_screen_run(app, artwork)
            app.quit("small screen run")

            unplaced_home = os.path.join(args.scratch, "unplaced-home")
            seed_settings(unplaced_home, filterState=maximum_state)
            app = App(processes, args, dict(small_env, HOME=unplaced_home), 5)
            time.sleep(SETTLE_SECONDS)
            unplaced_run(app)
            app.quit("no saved position run")

            menu_home = os.path.join(args.scratch, "menu-home")
            state_file = os.path.join(args.scratch, "maximum.vantorstate")
            with open(state_file, "wb") as state:
                state.write(juce_state.decode_base64(maximum_state))
            seed_settings(menu_home, windowX=SAVED_POSITION[0], windowY=SAVED_POSITION[1], lastStateFile=state_file)
            # The framework asks `which` for zenity or kdialog to show the
            # desktop's file chooser; with nothing on the PATH it shows its
            # own, which the keys here drive.
            app = App(processes, args, dict(small_env, HOME=menu_home), 6,
                      app_path=os.path.join(args.scratch, "nothing-on-the-path"))
            time.sleep(SETTLE_SECONDS)
            menu_run(app)
            app.quit("menu run")

            tiny_env = dict(env, HOME=os.path.join(args.scratch, "first-run-home"), DISPLAY=start_xvfb(
                processes, servers_log, f"{TINY_SCREEN[0]}x{TINY_SCREEN[1]}x24"))
            os.makedirs(tiny_env["HOME"])
            app = App(processes, args, tiny_env, 7, banner=BANNER)
            time.sleep(SETTLE_SECONDS)
            tiny_screen_run(app)
            app.quit("first run on a tiny screen")
    except Failure as failure:
        log(f"FAILED: {failure}")
        return 1
    finally:
        processes.stop_all()
    log(f"passed; screenshots in {args.artefacts}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
