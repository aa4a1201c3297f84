/*
 * Draws a progress ring whose arc is either position out of maximum or, while spinning, a fixed
 * arc turned by a timer. The timer only advances the angle and repaints. It runs only while the
 * indicator is spinning and visible, which is checked again on setSpinning, show and hide.
 */
#include "widgets/dialogs/CircularProgressIndicator.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int kSpinStepDegrees = 30;
constexpr int kSpinIntervalMs = 80;
constexpr int kSpinArcDegrees = 100;
} // namespace

CircularProgressIndicator::CircularProgressIndicator(QWidget* parent) : QWidget(parent)
{
    m_spinTimer.setInterval(kSpinIntervalMs);
    connect(&m_spinTimer, &QTimer::timeout, this, [this] {
        // Each tick turns the arc by 30 degrees, so a full turn takes 12 ticks, about 960 ms.
        m_angle = (m_angle + kSpinStepDegrees) % 360;
        update();
    });
}

void CircularProgressIndicator::setPosition(int position)
{
    // positionChanged is emitted only when the value actually changes.
    if (position == m_position)
        return;
    m_position = position;
    update();
    emit positionChanged(position);
}

void CircularProgressIndicator::setMaximum(int maximum)
{
    // Kept at least 1 because paintEvent divides by it.
    m_maximum = std::max(1, maximum);
    update();
}

void CircularProgressIndicator::setSpinning(bool spinning)
{
    m_spinning = spinning;
    updateSpinTimer();
    update();
}

QSize CircularProgressIndicator::sizeHint() const
{
    return {48, 48};
}

void CircularProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    // The pen is at least 3 pixels, and the ring is shrunk by one pen width so the stroke stays
    // inside the widget: a side of 48 gives a pen of 6 and a 42-pixel ring.
    const qreal pen = std::max(3.0, side / 8.0);
    QRectF ring(0, 0, side - pen, side - pen);
    ring.moveCenter(QRectF(rect()).center());

    p.setPen(QPen(palette().color(QPalette::Mid), pen));
    p.drawEllipse(ring);

    // Qt measures arcs in 1/16 degree, counter-clockwise from three o'clock; ours
    // start at twelve and run clockwise.
    int startDegrees = 90;
    int spanDegrees = 0;
    if (m_spinning) {
        startDegrees = 90 - m_angle;
        spanDegrees = -kSpinArcDegrees;
    } else {
        const int clamped = std::clamp(m_position, 0, m_maximum);
        // The negative span runs clockwise, and 360LL keeps the product from overflowing int.
        // Position 25 of 100 gives -90, a quarter turn.
        spanDegrees = -static_cast<int>(360LL * clamped / m_maximum);
    }
    // At position 0 only the grey track is drawn.
    if (spanDegrees == 0)
        return;
    p.setPen(QPen(palette().color(QPalette::Highlight), pen, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, startDegrees * 16, spanDegrees * 16);
}

void CircularProgressIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateSpinTimer();
}

void CircularProgressIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateSpinTimer();
}

void CircularProgressIndicator::updateSpinTimer()
{
    // A hidden indicator has nothing to turn.
    if (m_spinning && isVisible())
        m_spinTimer.start();
    else
        m_spinTimer.stop();
}
