#!/usr/bin/python3
"""Makes the panel's embedded typeface, assets/panel/Helvetica.otf.

The face is TeX Gyre Heros Regular from Debian's fonts-texgyre (GUST Font
License, see assets/panel/GUST-FONT-LICENSE.txt), cut down to the characters
the panel's artwork and its tooltips can show, and renamed: the artwork and the
look and feel ask for the family "Helvetica" in style "Regular", and the GUST
licence asks that a modified face carries a name of its own.

Run with Debian's python3-fonttools:
    /usr/bin/python3 tools/make_font/make_font.py [source.otf] [output.otf]
The output is deterministic for a given source and fontTools version.
"""

import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

REPO = Path(__file__).resolve().parents[2]
DEFAULT_SOURCE = Path("/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf")
DEFAULT_OUTPUT = REPO / "assets" / "panel" / "Helvetica.otf"

FAMILY = "Helvetica"
STYLE = "Regular"
POSTSCRIPT_NAME = "Helvetica-Regular-Vantor"

# Printable ASCII and Latin-1 cover every caption of the artwork, the
# parameters' value texts ("-oo dB", "50%") and ordinary text in tooltips; the
# few extra marks are typographic punctuation a tooltip may contain.
EXTRA_CODEPOINTS = [
    0x2013, 0x2014,                  # en and em dash
    0x2018, 0x2019, 0x201C, 0x201D,  # curly quotes
    0x2022, 0x2026,                  # bullet, ellipsis
    0x2030, 0x20AC, 0x2122,          # per mille, euro, trade mark
    0x2190, 0x2192,                  # arrows
    0x2212, 0x221E,                  # minus, infinity
]


def wanted_codepoints():
    return list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + EXTRA_CODEPOINTS


def subset_font(source: Path) -> TTFont:
    options = subset.Options()
    options.layout_features = ["kern", "liga"]
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    options.name_languages = [0x409]
    options.notdef_outline = True
    options.recalc_timestamp = False
    options.hinting = True
    options.desubroutinize = False

    font = subset.load_font(str(source), options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=wanted_codepoints())
    subsetter.subset(font)
    return font


def rename(font: TTFont) -> None:
    name = font["name"]
    original_copyright = name.getDebugName(0) or ""
    original_version = name.getDebugName(5) or ""

    notice = (original_copyright +
              " Modified for Vantor: subset and renamed from TeX Gyre Heros Regular;"
              " not the original font. Distributed under the GUST Font License.")

    # Keep only the Windows Unicode English records, written anew.
    name.names = [n for n in name.names if n.nameID in (13, 14) and n.platformID == 3]
    for name_id, text in ((0, notice),
                          (1, FAMILY),
                          (2, STYLE),
                          (3, POSTSCRIPT_NAME + ";" + original_version),
                          (4, FAMILY),
                          (5, original_version + "; Vantor subset"),
                          (6, POSTSCRIPT_NAME)):
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)

    cff = font["CFF "].cff
    cff.fontNames = [POSTSCRIPT_NAME]
    top = cff.topDictIndex[0]
    top.FamilyName = FAMILY
    top.FullName = FAMILY
    top.Weight = STYLE
    top.Notice = notice

    os2 = font["OS/2"]
    os2.usWeightClass = 400
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | 0b1000000  # REGULAR only


def main(argv):
    source = Path(argv[1]) if len(argv) > 1 else DEFAULT_SOURCE
    output = Path(argv[2]) if len(argv) > 2 else DEFAULT_OUTPUT

    font = subset_font(source)
    rename(font)
    font.save(str(output))

    check = TTFont(str(output))
    print(f"{output}: {output.stat().st_size} bytes, {len(check.getGlyphOrder())} glyphs, "
          f"family '{check['name'].getDebugName(1)}', style '{check['name'].getDebugName(2)}'")


if __name__ == "__main__":
    main(sys.argv)
