#include "form_scale.h"

#include <cmath>

#include <QByteArray>
#include <QFont>
#include <QRawFont>
#include <QWidget>

namespace {

// 8 points at 96 dpi, rounded to whole pixels as the layout's system does.
constexpr double kDesignEm = 11.0;

int bigEndian16(const QByteArray& table, int offset) {
    return (static_cast<unsigned char>(table[offset]) << 8) | static_cast<unsigned char>(table[offset + 1]);
}

int signed16(int value) { return value >= 0x8000 ? value - 0x10000 : value; }

}  // namespace

int outlineLineHeight(const QFont& font) {
    const QRawFont face = QRawFont::fromFont(font);
    const double unitsPerEm = face.isValid() ? face.unitsPerEm() : 0.0;
    if (unitsPerEm <= 0) return 0;
    int ascent = 0, descent = 0;
    // usWinAscent and usWinDescent, both unsigned and below the baseline
    // counted positive, at offsets 74 and 76 of the OS/2 table.
    const QByteArray os2 = face.fontTable("OS/2");
    const QByteArray hhea = face.fontTable("hhea");
    if (os2.size() >= 78) {
        ascent = bigEndian16(os2, 74);
        descent = bigEndian16(os2, 76);
    } else if (hhea.size() >= 8) {
        // ascender and descender (negative below the baseline) at 4 and 6.
        ascent = signed16(bigEndian16(hhea, 4));
        descent = -signed16(bigEndian16(hhea, 6));
    } else {
        return 0;
    }
    const auto pixels = [unitsPerEm](int units) { return int(std::lround(units * kDesignEm / unitsPerEm)); };
    return pixels(ascent) + pixels(descent);
}

void scaleForm(QWidget& form, int textLineHeight) {
    if (textLineHeight == kDesignLineHeight || textLineHeight <= 0) return;
    // Rounded like the layout's own pixel arithmetic.
    auto scale = [textLineHeight](int value) {
        return (value * textLineHeight + kDesignLineHeight / 2) / kDesignLineHeight;
    };
    for (QWidget* child : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect r = child->geometry();
        child->setGeometry(scale(r.x()), scale(r.y()), scale(r.width()), scale(r.height()));
    }
    form.resize(scale(form.width()), scale(form.height()));
    // The texts with them, or labels would run into their fields.
    QFont scaled = form.font();
    scaled.setPointSizeF(scaled.pointSizeF() * textLineHeight / kDesignLineHeight);
    form.setFont(scaled);
}
