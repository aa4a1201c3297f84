/*
 * Builds a fixed-size dialog that shows a read's photo, with the installation name and, in group
 * scope, the group name from the session. loadPhoto decodes the bytes for display and keeps the
 * original bytes in m_photo. hasPicture() and the export both rely on m_photo. showPhoto runs the
 * dialog modally. The cancel button and the close icon both close it.
 */
#include "monitoring/photo/TFVisualizarImg.h"

#include "common/AppError.h"
#include "common/AtomicSave.h"
#include "session/Session.h"
#include "widgets/Controls.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The picture label's fixed size; a photo wider or taller than this is scaled down to fit it.
constexpr QSize kPictureSize(392, 403);

} // namespace

TFVisualizarImg::TFVisualizarImg(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TFVisualizarImg"));
    setWindowTitle(QStringLiteral("Foto de controlo"));
    setFixedSize(475, 528);

    auto* root = new QVBoxLayout(this);
    auto* top = new QFrame(this);
    PainelCima = top;
    top->setObjectName(QStringLiteral("PainelCima"));
    top->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(top);
    LbGrupo = new QLabel(QStringLiteral("Grupo "), top);
    LbGrupo->setObjectName(QStringLiteral("LbGrupo"));
    // Hidden until the session is read below; shown only in group scope.
    LbGrupo->hide();
    LbInstalacao = new QLabel(QStringLiteral("Instalação"), top);
    LbInstalacao->setObjectName(QStringLiteral("LbInstalacao"));
    BtPainelCancelar = new QPushButton(QStringLiteral("Cancelar/fechar"), top);
    BtPainelCancelar->setObjectName(QStringLiteral("BtPainelCancelar"));
    BtFechar = kit::iconButton(top, QStringLiteral("BtFechar"), kit::picture::close(),
                               QStringLiteral("fechar"));
    auto* names = new QVBoxLayout;
    names->addWidget(LbGrupo);
    names->addWidget(LbInstalacao);
    bar->addLayout(names);
    bar->addStretch();
    bar->addWidget(BtPainelCancelar);
    bar->addWidget(BtFechar);
    root->addWidget(top);

    BtExportarFotografia = new QPushButton(QStringLiteral(">> Exportar fotografia para jpg"), this);
    BtExportarFotografia->setObjectName(QStringLiteral("BtExportarFotografia"));
    BtExportarFotografia->setIcon(themedPicture(QStringLiteral("document-save-as"),
                                                kit::colour::blue, QStringLiteral("\u2193"), 16));
    auto* exportRow = new QHBoxLayout;
    exportRow->addWidget(BtExportarFotografia);
    exportRow->addStretch();
    root->addLayout(exportRow);

    FotoGuardar = new QLabel(this);
    FotoGuardar->setObjectName(QStringLiteral("FotoGuardar"));
    FotoGuardar->setFixedSize(kPictureSize);
    FotoGuardar->setAlignment(Qt::AlignCenter);
    root->addWidget(FotoGuardar, 0, Qt::AlignCenter);
    root->addStretch();

    LbInstalacao->setText(session.selected.name);
    LbGrupo->setVisible(session.groupScope);
    if (session.groupScope)
        LbGrupo->setText(session.groupName);

    // The export handler is the one here that can throw AppError, and it alone is connected
    // through connectGuarded.
    connectGuarded(BtExportarFotografia, &QPushButton::clicked, this,
                   &TFVisualizarImg::BtExportarFotografiaClick);
    connect(BtPainelCancelar, &QPushButton::clicked, this, &TFVisualizarImg::BtPainelCancelarClick);
    connect(BtFechar, &QToolButton::clicked, this, &TFVisualizarImg::BtPainelCancelarClick);
}

bool TFVisualizarImg::loadPhoto(const QByteArray& photo)
{
    // Both are cleared first, so a failed load leaves no picture and hasPicture() false, even
    // after an earlier successful load.
    m_photo.clear();
    FotoGuardar->clear();
    QPixmap picture;
    if (photo.isEmpty() || !picture.loadFromData(photo))
        return false;
    // Larger photos are scaled down to fit, smaller ones keep their size.
    if (picture.width() > kPictureSize.width() || picture.height() > kPictureSize.height())
        picture = picture.scaled(kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    FotoGuardar->setPixmap(picture);
    // The original bytes are kept, not the scaled pixmap, so the export writes the photo as
    // stored.
    m_photo = photo;
    return true;
}

void TFVisualizarImg::showPhoto(Session& session, QWidget* parent, const QByteArray& photo)
{
    TFVisualizarImg viewer(session, parent);
    // The result is not checked: bytes that are not an image open an empty viewer.
    viewer.loadPhoto(photo);
    viewer.exec();
}

QString TFVisualizarImg::proposedFileName(const QDateTime& when)
{
    // Day, month, four-digit year, then 24-hour hour, minute and second, with no separators:
    // "Foto_" followed by 14 digits.
    return QStringLiteral("Foto_") + when.toString(QStringLiteral("ddMMyyyyHHmmss")) +
           QStringLiteral(".jpg");
}

void TFVisualizarImg::BtExportarFotografiaClick()
{
    // Without a loaded photo there is nothing to export.
    if (!hasPicture())
        return;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The time comes from the session's clock, not directly from the system.
    const QString proposed = proposedFileName(m_session.clock().now());
    const QString preset =
        QFileInfo(pictures).isDir() ? QDir(pictures).filePath(proposed) : proposed;
    const QString fileName =
        Dialogs::saveFileName(this, QStringLiteral("Exportar fotografia"), preset,
                              QStringLiteral("jpg|*.jpg"), QStringLiteral("jpg"));
    // An empty name means the user cancelled the file dialog.
    if (fileName.isEmpty())
        return;
    // A dangling symbolic link reports exists() as false, so isSymLink() is checked too; the link
    // itself is removed rather than written through.
    if (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink()) {
        // Only a Yes answer goes on; any other answer keeps the file and exports nothing.
        if (Dialogs::simNao(QStringLiteral("Apagar ficheiro existente ?"), this) != mrYes)
            return;
        if (!QFile::remove(fileName)) {
            Dialogs::message(
                QStringLiteral(
                    "Ficheiro não pode ser apagado. Verifique atributos ou se está aberto..."),
                this);
            return;
        }
    }
    try {
        AtomicSaveFile::save(fileName, m_photo);
    } catch (const AppError& e) {
        // The error is thrown again with the target file's name added.
        throw AppError(QStringLiteral("Não foi possível gravar a fotografia em %1: %2")
                           .arg(fileName, e.message()));
    }
}

void TFVisualizarImg::BtPainelCancelarClick()
{
    // Closing the modal dialog ends exec() in showPhoto.
    close();
}
