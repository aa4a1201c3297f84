/*
 * Returns the theme icon named themeName when the desktop theme has one; otherwise paints a
 * transparent square pixmap with a coloured disc and a bold white glyph centred on it.
 */
#include "widgets/Pictures.h"

#include <QPainter>
#include <QPixmap>

QIcon themedPicture(const QString& themeName, const QColor& fallbackColour, const QString& glyph,
                    int size)
{
    const QIcon themed = QIcon::fromTheme(themeName);
    if (!themed.isNull())
        return themed;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fallbackColour);
    // With the default size of 64, the disc is 60 pixels wide and the glyph is 32 pixels high.
    p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(size / 2);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}
