/*
 * Provides the icons of the message and process windows. dialogIcon asks the icon theme for the
 * name given by themeName and falls back to a 64-pixel pixmap painted by drawn. The fallback is
 * painted on every call, even when the theme supplies the icon. The disc pictures share drawDisc
 * and drawGlyph, while Wait and Report are drawn shape by shape.
 */
#include "widgets/dialogs/DialogPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSize = 64;

void drawDisc(QPainter& p, const QColor& fill)
{
    // The outline is the fill darkened by QColor::darker(130), 2 pixels wide, around a disc inset
    // 4 pixels from each edge.
    p.setPen(QPen(fill.darker(130), 2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(4, 4, kSize - 8, kSize - 8));
}

void drawGlyph(QPainter& p, const QString& glyph)
{
    QFont font = p.font();
    font.setBold(true);
    // The glyph is half the picture high, 32 pixels, and is centred over the whole square.
    font.setPixelSize(kSize / 2);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, glyph);
}

QPixmap drawn(DialogPicture picture)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
    case DialogPicture::Information:
        drawDisc(p, QColor(0x2f, 0x6f, 0xb8));
        drawGlyph(p, QStringLiteral("i"));
        break;
    case DialogPicture::Question:
        drawDisc(p, QColor(0x2f, 0x8f, 0x5a));
        drawGlyph(p, QStringLiteral("?"));
        break;
    case DialogPicture::Wait: {
        // An hourglass.
        QPainterPath glass;
        // Two triangles meet at a 4-pixel waist between x 30 and 34 at y 32. The filled triangle
        // drawn below is the sand in the lower bulb.
        glass.moveTo(16, 8);
        glass.lineTo(48, 8);
        glass.lineTo(34, 32);
        glass.lineTo(48, 56);
        glass.lineTo(16, 56);
        glass.lineTo(30, 32);
        glass.closeSubpath();
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 3));
        p.setBrush(QColor(0xf4, 0xe3, 0xb0));
        p.drawPath(glass);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc8, 0x96, 0x2a));
        p.drawPolygon(QPolygonF({QPointF(22, 52), QPointF(42, 52), QPointF(32, 40)}));
        break;
    }
    case DialogPicture::Report: {
        // A spreadsheet page.
        p.setPen(QPen(QColor(0x1d, 0x6f, 0x42), 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(10, 6, 44, 52));
        p.setPen(QPen(QColor(0x1d, 0x6f, 0x42), 1));
        // Row lines fall at y 18, 28, 38 and 48; with the two column lines they make a grid inside
        // the 44 by 52 page.
        for (int y = 18; y < 58; y += 10)
            p.drawLine(10, y, 54, y);
        p.drawLine(26, 6, 26, 58);
        p.drawLine(40, 6, 40, 58);
        // The header band fills the top row just inside the 2-pixel border.
        p.fillRect(QRectF(11, 7, 43, 10), QColor(0x1d, 0x6f, 0x42));
        break;
    }
    case DialogPicture::Cancel:
        drawDisc(p, QColor(0xc6, 0x28, 0x28));
        p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
        // The cross spans 20 pixels in each direction, centred on the middle of the square at 32.
        p.drawLine(22, 22, 42, 42);
        p.drawLine(42, 22, 22, 42);
        break;
    }
    return pixmap;
}

QString themeName(DialogPicture picture)
{
    switch (picture) {
    case DialogPicture::Information:
        return QStringLiteral("dialog-information");
    case DialogPicture::Question:
        return QStringLiteral("dialog-question");
    case DialogPicture::Wait:
        return QStringLiteral("appointment-soon");
    case DialogPicture::Report:
        return QStringLiteral("x-office-spreadsheet");
    case DialogPicture::Cancel:
        return QStringLiteral("process-stop");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

} // namespace

QIcon dialogIcon(DialogPicture picture)
{
    return QIcon::fromTheme(themeName(picture), QIcon(drawn(picture)));
}
