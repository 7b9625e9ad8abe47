#!/usr/bin/python3
"""Makes the fixture faces of the window's layout tests from DejaVu Sans
Condensed (fonts-dejavu-core): its Latin letters under the family name the
window asks for first, with the line metrics changed so that a text line at
an em of 11 pixels is 11 (short-line.ttf) or 16 (tall-line.ttf) pixels high
instead of 13. Run it with Debian's python3-fonttools; the faces it writes
are committed beside it. The copyright and licence entries of the name table
are kept; the family is renamed as the font's licence asks of changed copies.
"""
import os

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf"
FAMILY = "Tahoma"
HERE = os.path.dirname(os.path.abspath(__file__))


def make(name, ascent, descent):
    font = TTFont(SOURCE)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=range(0x20, 0x7F))
    subsetter.subset(font)
    for record in font["name"].names:
        if record.nameID in (1, 16):
            record.string = FAMILY
        elif record.nameID in (3, 4):
            record.string = FAMILY + " " + name
        elif record.nameID == 6:
            record.string = FAMILY + "-" + name.replace(" ", "")
    os2, hhea = font["OS/2"], font["hhea"]
    os2.usWinAscent, os2.usWinDescent = ascent, descent
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ascent, -descent, 0
    hhea.ascent, hhea.descent, hhea.lineGap = ascent, -descent, 0
    font.save(os.path.join(HERE, name.lower().replace(" ", "-") + ".ttf"))


# In units of the 2048-unit em: at 11 pixels, 1676 and 372 round to 9 and 2,
# 2420 and 560 to 13 and 3.
make("Short Line", 1676, 372)
make("Tall Line", 2420, 560)
