#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

// A read's photo: the JPEG bytes as stored and the picture drawn from them,
// scaled to fit the control keeping its proportions, centred.
class PhotoView : public QWidget
{
    Q_OBJECT

public:
    explicit PhotoView(QWidget* parent = nullptr);

    // Takes the bytes when they decode as a JPEG picture; otherwise the control
    // is left empty and false is returned.
    bool loadJpeg(const QByteArray& bytes);
    void clear();
    bool hasPicture() const { return !m_image.isNull(); }
    // The stored bytes of the picture shown (written out unchanged when saved).
    const QByteArray& jpegBytes() const { return m_bytes; }
    const QImage& image() const { return m_image; }
    // Where the picture is drawn inside the control.
    QRect pictureRect() const;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QByteArray m_bytes;
    QImage m_image;
};
