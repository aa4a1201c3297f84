/*
 * Builds the fixed-size wait window: the wait picture and a spinning indicator centred between two
 * stretches, with no close button in its title bar. It is re-centred on the main window at each
 * show, and every close request is ignored, so only code that hides or deletes it removes it.
 */
#include "widgets/dialogs/TFJanelaAguProcess.h"

#include "widgets/dialogs/CircularProgressIndicator.h"
#include "widgets/dialogs/DialogPictures.h"
#include "widgets/dialogs/WindowPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>

TFJanelaAguProcess::TFJanelaAguProcess(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFJanelaAguProcess"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("..."));
    setModal(false);
    setFixedSize(257, 107);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Imagem"));
    picture->setPixmap(dialogIcon(DialogPicture::Wait).pixmap(48, 48));
    picture->setAlignment(Qt::AlignCenter);

    m_indicator = new CircularProgressIndicator(this);
    m_indicator->setObjectName(QStringLiteral("IndicadorProcesso"));
    m_indicator->setFixedSize(56, 56);
    m_indicator->setSpinning(true);

    auto* layout = new QHBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(picture);
    layout->addSpacing(16);
    layout->addWidget(m_indicator);
    layout->addStretch(1);
}

void TFJanelaAguProcess::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    dialogs_detail::centreOnMainWindow(this);
}

void TFJanelaAguProcess::closeEvent(QCloseEvent* event)
{
    // Ignoring the event also refuses close requests that do not go through reject().
    event->ignore();
}
