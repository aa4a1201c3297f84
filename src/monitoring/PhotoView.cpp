/*
 * A widget that keeps a photo's stored JPEG bytes beside the decoded image and paints the image
 * scaled and centred in itself.
 */
#include "monitoring/PhotoView.h"

#include <QMouseEvent>
#include <QPainter>

PhotoView::PhotoView(QWidget* parent) : QWidget(parent)
{
}

bool PhotoView::loadJpeg(const QByteArray& bytes)
{
    QImage image;
    // A failed decode also drops any picture that was shown before.
    if (!image.loadFromData(bytes, "JPEG")) {
        clear();
        return false;
    }
    m_bytes = bytes;
    m_image = std::move(image);
    update();
    return true;
}

void PhotoView::clear()
{
    m_bytes.clear();
    m_image = QImage();
    update();
}

QRect PhotoView::pictureRect() const
{
    if (m_image.isNull())
        return {};
    // Example: a 400x300 picture in a 200x200 control scales to 200x150 and is placed at (0, 25).
    const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void PhotoView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(), m_image);
}

void PhotoView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only a left double click emits the signal; the base handler still sees every double click.
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}
