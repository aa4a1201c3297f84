#pragma once

#include <QTimer>
#include <QWidget>

// A ring with an arc: either the arc of `position` out of `maximum`, or, while
// spinning, a short arc that turns by itself whenever events are processed.
class CircularProgressIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)

public:
    explicit CircularProgressIndicator(QWidget* parent = nullptr);

    int position() const { return m_position; }
    void setPosition(int position);
    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);

    bool isSpinning() const { return m_spinning; }
    void setSpinning(bool spinning);

    QSize sizeHint() const override;

signals:
    void positionChanged(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpinTimer();

    int m_position = 0;
    int m_maximum = 100;
    bool m_spinning = false;
    int m_angle = 0;
    QTimer m_spinTimer;
};
