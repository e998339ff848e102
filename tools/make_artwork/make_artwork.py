#!/usr/bin/python3
"""Writes the front panel's artwork, assets/panel/main.svg (view box 0 0 520 180).

The drawing is generated so that the slider scales sit exactly where the
sliders put their thumbs, and so that the plate's grain is reproducible. It
uses only what the framework's SVG reader draws faithfully: paths, rectangles,
circles, linear and radial gradients, opacity and text in the embedded face.

Element ids are the names the editor binds to: "Input", "Reverb", "Output"
(each with "slot", "track", "thumb"), "irBtn1".."irBtn6", "On", "FullWet" and
"Info" (each with "hole", "down", "normal"), the lamps "irBtn1LED".."irBtn6LED",
"topRowLED", "bottomRowLED", "inputClipLED" (each with "hole", "on", "off"),
and the caption "INFO". The group "Screws" is decoration that tests/artwork
keeps clear of the window's corner grip.

    /usr/bin/python3 tools/make_artwork/make_artwork.py [output.svg]
"""

import math
import random
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
OUTPUT = REPO / "assets" / "panel" / "main.svg"

W, H = 520, 180
FONT = 'font-family="Helvetica"'
INK = "#dcd8cc"        # silkscreen
INK_DIM = "#a6a8ac"    # secondary legends: 4.5 : 1 and more against the plate
# Legend sizes. The framework sets this face with a cap height of about 0.635
# of the font size, so at the design size (twice the view box) 5.8 gives 7.4
# pixels, above the 7 pixels a legend needs to be read (tests/artwork).
CAPTION = 6.2
LEGEND = 5.8
LED_RED = "#df143b"

PROGRAMS_TOP = ["HALL 1", "ROOM", "GATE", "DELAY 1", "ECHO 1", "COSMIC"]
PROGRAMS_BOTTOM = ["HALL 2", "PLATE", "REVERSE", "DELAY 2", "ECHO 2", "PAN ECHO"]

# Decibel travel of the level sliders: p = ((v + 200) / 200) ^ skew.
DB_SKEW = 22.677536


def f(v):
    """Compact number formatting."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def db_to_proportion(db):
    if db <= -200:
        return 0.0
    return ((db + 200.0) / 200.0) ** DB_SKEW


class Svg:
    def __init__(self):
        self.parts = []
        self.depth = 0

    def add(self, text):
        self.parts.append("  " * self.depth + text)

    def open(self, tag):
        self.add(tag)
        self.depth += 1

    def close(self, tag="</g>"):
        self.depth -= 1
        self.add(tag)

    def text(self, x, y, size, content, fill=INK, anchor="middle", extra=""):
        self.add(f'<text x="{f(x)}" y="{f(y)}" {FONT} font-size="{f(size)}" fill="{fill}" '
                 f'text-anchor="{anchor}"{extra}>{content}</text>')


def defs(svg):
    svg.open("<defs>")
    svg.add('<linearGradient id="plateGrad" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#2b2c2f"/><stop offset="0.5" stop-color="#222326"/>'
            '<stop offset="1" stop-color="#1b1c1e"/></linearGradient>')
    svg.add('<linearGradient id="sheenGrad" x1="0" y1="0" x2="1" y2="0">'
            '<stop offset="0" stop-color="#000000" stop-opacity="0.35"/>'
            '<stop offset="0.12" stop-color="#000000" stop-opacity="0"/>'
            '<stop offset="0.88" stop-color="#000000" stop-opacity="0"/>'
            '<stop offset="1" stop-color="#000000" stop-opacity="0.35"/></linearGradient>')
    svg.add('<linearGradient id="wellGrad" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#141516"/><stop offset="1" stop-color="#1c1d20"/></linearGradient>')
    svg.add('<linearGradient id="capGrad" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#e2dfd6"/><stop offset="0.55" stop-color="#cbc8bf"/>'
            '<stop offset="1" stop-color="#aeaba3"/></linearGradient>')
    svg.add('<linearGradient id="capDownGrad" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#b9b6ae"/><stop offset="1" stop-color="#a2a098"/></linearGradient>')
    svg.add('<linearGradient id="darkCapGrad" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#4a4c51"/><stop offset="0.6" stop-color="#35373b"/>'
            '<stop offset="1" stop-color="#292a2e"/></linearGradient>')
    svg.add('<linearGradient id="darkCapDownGrad" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#313236"/><stop offset="1" stop-color="#26272a"/></linearGradient>')
    svg.add('<linearGradient id="thumbGrad" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#5b5e63"/><stop offset="0.5" stop-color="#3b3d41"/>'
            '<stop offset="1" stop-color="#2a2b2f"/></linearGradient>')
    svg.add('<linearGradient id="slotGrad" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#050505"/><stop offset="1" stop-color="#111214"/></linearGradient>')
    svg.add('<radialGradient id="ledOnGrad" cx="0.42" cy="0.38" r="0.62">'
            '<stop offset="0" stop-color="#ffd9df"/><stop offset="0.3" stop-color="#ff4d6b"/>'
            f'<stop offset="1" stop-color="{LED_RED}"/></radialGradient>')
    svg.add('<radialGradient id="ledOffGrad" cx="0.42" cy="0.38" r="0.62">'
            '<stop offset="0" stop-color="#5a1a24"/><stop offset="1" stop-color="#2a070d"/></radialGradient>')
    svg.add('<radialGradient id="bezelGrad" cx="0.5" cy="0.35" r="0.6">'
            '<stop offset="0" stop-color="#2a2b2e"/><stop offset="1" stop-color="#0a0a0b"/></radialGradient>')
    svg.add('<radialGradient id="screwGrad" cx="0.4" cy="0.35" r="0.65">'
            '<stop offset="0" stop-color="#8d9095"/><stop offset="1" stop-color="#3a3c40"/></radialGradient>')
    svg.add('<linearGradient id="redLampGrad" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#ff6680"/><stop offset="1" stop-color="#df143b"/></linearGradient>')
    svg.add('<linearGradient id="amberLampGrad" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#ffd27a"/><stop offset="1" stop-color="#f09a1a"/></linearGradient>')
    svg.close("</defs>")


def plate(svg, rng):
    svg.add(f'<rect id="Rectangle" x="0" y="0" width="{W}" height="{H}" fill="url(#plateGrad)"/>')

    # Brushed grain: short horizontal hairlines of a few strengths.
    svg.open('<g id="Grain">')
    buckets = [("#ffffff", 0.035), ("#ffffff", 0.02), ("#000000", 0.12), ("#000000", 0.07)]
    for colour, opacity in buckets:
        d = []
        y = 0.6 + rng.random() * 0.6
        while y < H - 0.6:
            x = rng.random() * 40.0
            while x < W - 4:
                length = 18 + rng.random() * 90
                end = min(x + length, W - 1)
                d.append(f"M{f(x)} {f(y)}H{f(end)}")
                x = end + 6 + rng.random() * 40
            y += 1.1 + rng.random() * 1.6
        svg.add(f'<path d="{"".join(d)}" stroke="{colour}" stroke-opacity="{opacity}" '
                f'stroke-width="0.35" fill="none"/>')
    svg.close()

    svg.add(f'<rect x="0" y="0" width="{W}" height="{H}" fill="url(#sheenGrad)"/>')
    # Folded edges of the sheet: a lit top edge and a dark lower edge.
    svg.add(f'<path d="M0 0.4H{W}" stroke="#ffffff" stroke-opacity="0.16" stroke-width="0.8"/>')
    svg.add(f'<path d="M0 {H - 0.5}H{W}" stroke="#000000" stroke-opacity="0.6" stroke-width="1"/>')


def screw(svg, cx, cy, angle):
    svg.open("<g>")
    svg.add(f'<circle cx="{f(cx)}" cy="{f(cy)}" r="3.4" fill="#0d0d0e"/>')
    svg.add(f'<circle cx="{f(cx)}" cy="{f(cy)}" r="2.8" fill="url(#screwGrad)"/>')
    a = math.radians(angle)
    dx, dy = 2.1 * math.cos(a), 2.1 * math.sin(a)
    svg.add(f'<path d="M{f(cx - dx)} {f(cy - dy)}L{f(cx + dx)} {f(cy + dy)}M{f(cx + dy)} {f(cy - dx)}'
            f'L{f(cx - dy)} {f(cy + dx)}" stroke="#1b1c1e" stroke-width="0.7"/>')
    svg.close()


def well(svg, x, y, w, h):
    """A recessed area of the plate: darker floor, shadowed top edge, lit lower lip."""
    svg.add(f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}" rx="3" fill="url(#wellGrad)"/>')
    svg.add(f'<rect x="{f(x + 0.25)}" y="{f(y + 0.25)}" width="{f(w - 0.5)}" height="{f(h - 0.5)}" rx="2.8" '
            f'fill="none" stroke="#000000" stroke-opacity="0.55" stroke-width="0.5"/>')
    svg.add(f'<path d="M{f(x + 3)} {f(y + h + 0.35)}H{f(x + w - 3)}" stroke="#ffffff" stroke-opacity="0.09" '
            f'stroke-width="0.5"/>')


def header(svg):
    svg.open('<g id="Logo">')
    svg.text(15, 23, 20, "Vantor", fill="#f1eee6", anchor="start")
    # A red full stop on the baseline, one period's side bearing after the r.
    # The framework sets font-size 20 of this face at an em of about 17.4
    # units, so the r's ink ends near x 65.8 (measured in its renderer).
    svg.add(f'<rect x="67.2" y="20.4" width="2.6" height="2.6" fill="{LED_RED}"/>')
    svg.close()
    # The unit's description sits at the right end of the header, opposite the
    # name as on a rack unit, inset from the rule's end as the name is from its start.
    svg.text(504, 16.4, 6.0, "DIGITAL REVERBERATION SYSTEM", fill=INK_DIM, anchor="end")
    svg.text(504, 24.4, LEGEND, "STEREO  ·  12 PROGRAMS  ·  FFT CONVOLUTION", fill=INK_DIM, anchor="end")
    # engraved rule under the header
    svg.add('<path d="M12 31.5H508" stroke="#000000" stroke-opacity="0.7" stroke-width="0.6"/>')
    svg.add('<path d="M12 32.2H508" stroke="#ffffff" stroke-opacity="0.07" stroke-width="0.5"/>')


def lamp(svg, ident, cx, cy):
    svg.open(f'<g id="{ident}">')
    svg.add(f'<circle id="hole" cx="{f(cx)}" cy="{f(cy)}" r="3.7" fill="url(#bezelGrad)" '
            f'stroke="#45474b" stroke-width="0.35"/>')
    svg.add(f'<circle id="off" cx="{f(cx)}" cy="{f(cy)}" r="2.5" fill="url(#ledOffGrad)"/>')
    svg.add(f'<circle id="on" cx="{f(cx)}" cy="{f(cy)}" r="2.5" fill="url(#ledOnGrad)" display="none"/>')
    svg.add(f'<ellipse cx="{f(cx - 0.8)}" cy="{f(cy - 0.95)}" rx="0.9" ry="0.55" fill="#ffffff" '
            f'fill-opacity="0.45"/>')
    svg.close()


def cap_button(svg, ident, cx, y, w=30, h=18):
    """A momentary program button: light plastic cap over a dark hole."""
    x = cx - w / 2
    svg.open(f'<g id="{ident}">')
    svg.add(f'<rect id="hole" x="{f(x - 1.5)}" y="{f(y - 1.5)}" width="{f(w + 3)}" height="{f(h + 3)}" rx="2.6" '
            f'fill="#070708" stroke="#3c3e42" stroke-width="0.4"/>')
    svg.open('<g id="down">')
    svg.add(f'<rect x="{f(x + 0.6)}" y="{f(y + 0.9)}" width="{f(w - 1.2)}" height="{f(h - 1.2)}" rx="1.8" '
            f'fill="url(#capDownGrad)" stroke="#7d7a73" stroke-width="0.4"/>')
    svg.add(f'<path d="M{f(x + 2.5)} {f(y + 1.6)}H{f(x + w - 2.5)}" stroke="#ffffff" stroke-opacity="0.25" '
            f'stroke-width="0.4"/>')
    svg.close()
    svg.open('<g id="normal">')
    svg.add(f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}" rx="2" fill="url(#capGrad)" '
            f'stroke="#8c8981" stroke-width="0.45"/>')
    svg.add(f'<path d="M{f(x + 2)} {f(y + 0.8)}H{f(x + w - 2)}" stroke="#ffffff" stroke-opacity="0.75" '
            f'stroke-width="0.5"/>')
    svg.add(f'<path d="M{f(x + 2)} {f(y + h - 0.6)}H{f(x + w - 2)}" stroke="#000000" stroke-opacity="0.25" '
            f'stroke-width="0.5"/>')
    svg.close()
    svg.close()


def power_button(svg, ident, cx, y, lamp_fill, w=30, h=18, display=""):
    """A latching switch: dark cap whose indicator window lights while it is in."""
    x = cx - w / 2
    svg.open(f'<g id="{ident}"{display}>')
    svg.open('<g id="PowerButton">')
    svg.add(f'<rect id="hole" x="{f(x - 1.5)}" y="{f(y - 1.5)}" width="{f(w + 3)}" height="{f(h + 3)}" rx="2.6" '
            f'fill="#070708" stroke="#3c3e42" stroke-width="0.4"/>')
    wx, ww = cx - 7, 14
    svg.open('<g id="down">')
    svg.add(f'<rect x="{f(x + 0.6)}" y="{f(y + 0.9)}" width="{f(w - 1.2)}" height="{f(h - 1.2)}" rx="1.8" '
            f'fill="url(#darkCapDownGrad)" stroke="#111214" stroke-width="0.4"/>')
    svg.add(f'<rect x="{f(wx - 1)}" y="{f(y + 4)}" width="{f(ww + 2)}" height="4.4" rx="1" fill="{lamp_fill}" '
            f'fill-opacity="0.22"/>')
    svg.add(f'<rect x="{f(wx)}" y="{f(y + 4.7)}" width="{f(ww)}" height="3" rx="0.8" fill="{lamp_fill}"/>')
    svg.add(f'<path d="M{f(wx + 1)} {f(y + 5.3)}H{f(wx + ww - 1)}" stroke="#ffffff" stroke-opacity="0.5" '
            f'stroke-width="0.4"/>')
    svg.close()
    svg.open('<g id="normal">')
    svg.add(f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}" rx="2" fill="url(#darkCapGrad)" '
            f'stroke="#141517" stroke-width="0.45"/>')
    svg.add(f'<path d="M{f(x + 2)} {f(y + 0.8)}H{f(x + w - 2)}" stroke="#ffffff" stroke-opacity="0.3" '
            f'stroke-width="0.5"/>')
    svg.add(f'<rect x="{f(wx)}" y="{f(y + 4)}" width="{f(ww)}" height="3" rx="0.8" fill="#151516" '
            f'stroke="#000000" stroke-opacity="0.6" stroke-width="0.3"/>')
    svg.close()
    svg.close()
    svg.close()


def program_section(svg):
    well(svg, 12, 38, 348, 76)
    svg.text(20, 46.2, LEGEND, "PROGRAM", fill=INK_DIM, anchor="start")
    columns = [70 + 52 * k for k in range(6)]
    for k, cx in enumerate(columns):
        svg.text(cx, 64, CAPTION, PROGRAMS_TOP[k])
        svg.text(cx, 97.6, CAPTION, PROGRAMS_BOTTOM[k])
        cap_button(svg, f"irBtn{k + 1}", cx, 69)
    # row marks beside the two rows of names
    svg.text(37, 64, LEGEND, "A", fill=INK_DIM)
    svg.text(37, 97.6, LEGEND, "B", fill=INK_DIM)
    return columns


def switch_section(svg):
    well(svg, 368, 38, 140, 76)
    svg.text(376, 46.2, LEGEND, "MODE", fill=INK_DIM, anchor="start")
    svg.text(404, 64, CAPTION, "FULL WET")
    power_button(svg, "FullWet", 404, 69, "url(#amberLampGrad)")
    svg.text(404, 97.6, LEGEND, "100% WET MIX", fill=INK_DIM)
    svg.text(470, 64, CAPTION, "POWER")
    power_button(svg, "On", 470, 69, "url(#redLampGrad)")
    svg.text(470, 97.6, LEGEND, "EFFECT ON", fill=INK_DIM)


THUMB_W, THUMB_H = 12, 20
TRACK_W, TRACK_H = 144, 24
SLOT_Y = 143


def slider(svg, ident, x0, proportion):
    """A horizontal fader. "track" spans exactly the fader's sensitive area: the
    thumb's centre travels from half a thumb inside its left end to half a thumb
    inside its right end."""
    ty = SLOT_Y - TRACK_H / 2
    svg.open(f'<g id="{ident}">')
    svg.add(f'<rect id="track" x="{f(x0)}" y="{f(ty)}" width="{TRACK_W}" height="{TRACK_H}" '
            f'fill="#000000" fill-opacity="0"/>')
    svg.open('<g id="slot">')
    svg.add(f'<rect x="{f(x0 + 2)}" y="{f(SLOT_Y - 2)}" width="{TRACK_W - 4}" height="4" rx="2" fill="url(#slotGrad)" '
            f'stroke="#000000" stroke-width="0.4"/>')
    svg.add(f'<path d="M{f(x0 + 4)} {f(SLOT_Y + 2.5)}H{f(x0 + TRACK_W - 4)}" stroke="#ffffff" '
            f'stroke-opacity="0.1" stroke-width="0.45"/>')
    svg.close()
    cx = x0 + THUMB_W / 2 + proportion * (TRACK_W - THUMB_W)
    tx, tyy = cx - THUMB_W / 2, SLOT_Y - THUMB_H / 2
    svg.open('<g id="thumb">')
    svg.add(f'<rect x="{f(tx)}" y="{f(tyy)}" width="{THUMB_W}" height="{THUMB_H}" rx="1.6" fill="url(#thumbGrad)"/>')
    svg.add(f'<rect x="{f(tx + 0.3)}" y="{f(tyy + 0.3)}" width="{THUMB_W - 0.6}" height="{THUMB_H - 0.6}" rx="1.4" '
            f'fill="none" stroke="#0c0c0d" stroke-width="0.6"/>')
    ridges = "".join(f"M{f(tx + 2)} {f(tyy + yy)}H{f(tx + THUMB_W - 2)}"
                     for yy in (3.2, 5.0, 6.8, THUMB_H - 6.8, THUMB_H - 5.0, THUMB_H - 3.2))
    svg.add(f'<path d="{ridges}" stroke="#1a1b1d" stroke-width="0.6"/>')
    ridges_lit = "".join(f"M{f(tx + 2)} {f(tyy + yy + 0.55)}H{f(tx + THUMB_W - 2)}"
                         for yy in (3.2, 5.0, 6.8, THUMB_H - 6.8, THUMB_H - 5.0, THUMB_H - 3.2))
    svg.add(f'<path d="{ridges_lit}" stroke="#ffffff" stroke-opacity="0.14" stroke-width="0.4"/>')
    svg.add(f'<rect x="{f(cx - 0.6)}" y="{f(tyy + 1.2)}" width="1.2" height="{THUMB_H - 2.4}" fill="#f4f1e8"/>')
    svg.add(f'<path d="M{f(tx + 1.2)} {f(tyy + 0.9)}H{f(tx + THUMB_W - 1.2)}" stroke="#ffffff" '
            f'stroke-opacity="0.35" stroke-width="0.5"/>')
    svg.close()
    svg.close()


def scale(svg, x0, marks):
    """Engraved ticks and legends under a fader; marks are (proportion, length, legend)."""
    left = x0 + THUMB_W / 2
    span = TRACK_W - THUMB_W
    top = SLOT_Y + THUMB_H / 2 + 1.8
    d = []
    for p, length, _ in marks:
        x = left + p * span
        d.append(f"M{f(x)} {f(top)}V{f(top + length)}")
    svg.add(f'<path d="{"".join(d)}" stroke="{INK_DIM}" stroke-width="0.45"/>')
    for p, _, legend in marks:
        if legend:
            svg.text(left + p * span, top + 9.4, LEGEND, legend, fill=INK_DIM)


def level_marks():
    marks = []
    for db, legend in ((-200, "−∞"), (-24, ""), (-18, ""), (-12, "−12"), (-9, ""), (-6, "−6"),
                       (-4.5, ""), (-3, "−3"), (-1.5, ""), (0, "0")):
        marks.append((db_to_proportion(db), 3.4 if legend else 2.0, legend))
    return marks


def mix_marks():
    marks = []
    for i in range(11):
        legend = {0: "DRY", 5: "50", 10: "WET"}.get(i, "")
        marks.append((i / 10.0, 3.4 if i in (0, 5, 10) else 2.0, legend))
    return marks


SLIDER_COLUMNS = [(24, "INPUT", "Input", 1.0), (188, "REVERB", "Reverb", 0.5), (352, "OUTPUT", "Output", 1.0)]


def slider_section(svg):
    well(svg, 12, 120, 496, 50)
    for x0, caption, _, _ in SLIDER_COLUMNS:
        svg.text(x0 + 2, 129.6, CAPTION, caption, anchor="start")
    svg.text(24 + TRACK_W - 13, 129.6, LEGEND, "CLIP", fill=INK_DIM, anchor="end")

    svg.open('<g id="Scales">')
    scale(svg, 24, level_marks())
    scale(svg, 188, mix_marks())
    scale(svg, 352, level_marks())
    svg.close()


def sliders(svg):
    """Drawn after the lamps, so that the faders lie over the clip lamp's glow."""
    svg.open('<g id="Sliders">')
    for x0, _, ident, p in SLIDER_COLUMNS:
        slider(svg, ident, x0, p)
    svg.close()


def main(argv):
    output = Path(argv[1]) if len(argv) > 1 else OUTPUT
    rng = random.Random(1672)
    svg = Svg()
    svg.add('<?xml version="1.0" encoding="UTF-8"?>')
    svg.open(f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">')
    defs(svg)
    plate(svg, rng)
    # The screws sit above the window's corner grip (18 pixels square, that is
    # 18 units at the smallest size) and, mirrored, below the header's corners.
    svg.open('<g id="Screws">')
    for cx, cy, a in ((7, 24, 20), (W - 7, 24, 70), (7, H - 24, 115), (W - 7, H - 24, 160)):
        screw(svg, cx, cy, a)
    svg.close()
    header(svg)

    svg.open('<g id="Labels">')
    columns = program_section(svg)
    switch_section(svg)
    svg.close()

    slider_section(svg)

    svg.open('<g id="LEDs">')
    for k, cx in enumerate(columns):
        lamp(svg, f"irBtn{k + 1}LED", cx, 52.5)
    lamp(svg, "topRowLED", 28, 61.8)
    lamp(svg, "bottomRowLED", 28, 95.4)
    lamp(svg, "inputClipLED", 24 + TRACK_W - 8, 127.9)
    svg.close()

    sliders(svg)

    # Info switch and caption: kept for the layout of the unit, hidden in use.
    power_button(svg, "Info", 496, 12, "url(#redLampGrad)", w=14, h=8, display=' display="none"')
    svg.text(486, 14.6, 4.3, "INFO", fill=INK_DIM, anchor="end", extra=' id="INFO" display="none"')

    svg.close("</svg>")
    output.write_text("\n".join(svg.parts) + "\n", encoding="utf-8")
    print(f"{output}: {output.stat().st_size} bytes")


if __name__ == "__main__":
    main(sys.argv)
