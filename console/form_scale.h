// The window's layout is in pixels for a text line of 13 pixels, the line of
// Tahoma at 8 points on a 96-dpi screen. Where the face that draws the
// window's font makes another line, the window is scaled by the ratio: the
// places and sizes of its controls and the font alike, so that texts keep
// their space beside the fields.
#pragma once

class QFont;
class QWidget;

// The text line height the layout was drawn for.
inline constexpr int kDesignLineHeight = 13;

// The line height, in pixels, of the face that draws `font`, taken from its
// outline metrics for 8 points at 96 dpi (an em of 11 pixels): the Windows
// ascent and descent of its OS/2 table (the hhea table's when it has none),
// each rounded to whole pixels. A bitmap strike the face may carry for that
// size does not count. 0 when the face has neither table.
int outlineLineHeight(const QFont& font);

// Scales the window's direct children and its size, and its font, by the
// ratio of the given line height to kDesignLineHeight; nothing at 13 or
// below 1.
void scaleForm(QWidget& form, int textLineHeight);
