#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;
class Session;

// The photo viewer: a read's photo shown larger, with an export to a JPEG
// file of the user's choice. The file written is the stored photo itself,
// byte for byte.
class TFVisualizarImg : public QDialog
{
    Q_OBJECT

public:
    explicit TFVisualizarImg(Session& session, QWidget* parent = nullptr);

    // Shows the photo's bytes; false (and no picture) when they are not an
    // image.
    bool loadPhoto(const QByteArray& photo);
    bool hasPicture() const { return !m_photo.isEmpty(); }

    // Creates the viewer over `parent`, shows the photo and returns when the
    // viewer is closed.
    static void showPhoto(Session& session, QWidget* parent, const QByteArray& photo);

    // "Foto_ddmmyyyyhhmmss.jpg" for the given local time.
    static QString proposedFileName(const QDateTime& when);

    void BtExportarFotografiaClick();
    void BtPainelCancelarClick();

    QWidget* PainelCima = nullptr;
    QLabel* LbGrupo = nullptr;
    QLabel* LbInstalacao = nullptr;
    QPushButton* BtPainelCancelar = nullptr;
    QToolButton* BtFechar = nullptr;
    QPushButton* BtExportarFotografia = nullptr;
    QLabel* FotoGuardar = nullptr;

private:
    Session& m_session;
    QByteArray m_photo;
};
