#!/usr/bin/python3
"""Makes the fixture faces of the window's layout tests from DejaVu Sans
Condensed (fonts-dejavu-core): its Latin letters under the family name the
window asks for first, either with the line metrics changed so that a text
line at an em of 11 pixels is 11 (short-line.ttf) or 16 (tall-line.ttf)
pixels high instead of 13, or with its own 13-pixel outline metrics and an
11-pixel bitmap strike whose line is 11 pixels high (bitmap-strike.ttf).
Run it with Debian's python3-fonttools; the faces it writes are committed
beside it. The copyright and licence entries of the name table are kept; the
family is renamed as the font's licence asks of changed copies.
"""
import os

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf"
FAMILY = "Tahoma"
HERE = os.path.dirname(os.path.abspath(__file__))


def line_metrics(direction):
    return f"""<sbitLineMetrics direction="{direction}">
        <ascender value="9"/><descender value="-2"/><widthMax value="11"/>
        <caretSlopeNumerator value="0"/><caretSlopeDenominator value="0"/><caretOffset value="0"/>
        <minOriginSB value="0"/><minAdvanceSB value="0"/><maxBeforeBL value="9"/><minAfterBL value="-2"/>
        <pad1 value="0"/><pad2 value="0"/>
      </sbitLineMetrics>"""


def add_strike(font):
    """An 11-pixel strike holding one glyph, x, under 11-pixel line metrics."""
    glyph = font.getGlyphOrder().index("x")
    path = os.path.join(HERE, "strike.ttx")
    with open(path, "w") as ttx:
        ttx.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<ttFont>
<EBLC>
  <header version="2.0"/>
  <strike index="0">
    <bitmapSizeTable>
      {line_metrics("hori")}
      {line_metrics("vert")}
      <colorRef value="0"/>
      <startGlyphIndex value="{glyph}"/>
      <endGlyphIndex value="{glyph}"/>
      <ppemX value="11"/>
      <ppemY value="11"/>
      <bitDepth value="1"/>
      <flags value="1"/>
    </bitmapSizeTable>
    <eblc_index_sub_table_1 imageFormat="1" firstGlyphIndex="{glyph}" lastGlyphIndex="{glyph}">
      <glyphLoc id="{glyph}" name="x"/>
    </eblc_index_sub_table_1>
  </strike>
</EBLC>
<EBDT>
  <header version="2.0"/>
  <strikedata index="0">
    <ebdt_bitmap_format_1 name="x">
      <SmallGlyphMetrics>
        <height value="5"/><width value="5"/><BearingX value="0"/><BearingY value="5"/><Advance value="6"/>
      </SmallGlyphMetrics>
      <rawimagedata>88 50 20 50 88</rawimagedata>
    </ebdt_bitmap_format_1>
  </strikedata>
</EBDT>
</ttFont>
""")
    font.importXML(path)
    os.remove(path)


def make(name, ascent=None, descent=None, strike=False):
    font = TTFont(SOURCE)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.drop_tables += ["FFTM"]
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
    if ascent is not None:
        os2, hhea = font["OS/2"], font["hhea"]
        os2.usWinAscent, os2.usWinDescent = ascent, descent
        os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ascent, -descent, 0
        hhea.ascent, hhea.descent, hhea.lineGap = ascent, -descent, 0
    if strike:
        add_strike(font)
    font.save(os.path.join(HERE, name.lower().replace(" ", "-") + ".ttf"))


# In units of the 2048-unit em: at 11 pixels, 1676 and 372 round to 9 and 2,
# 2420 and 560 to 13 and 3; DejaVu's own 1901 and 483 to 10 and 3.
make("Short Line", 1676, 372)
make("Tall Line", 2420, 560)
make("Bitmap Strike", strike=True)
