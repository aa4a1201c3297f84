/*
 * Builds the cancellable progress window and owns the global CancelRequested flag that the process
 * loop polls. A one-second timer advances the indicator whenever events are processed. The cancel
 * button sets the flag, stops the timer and hides the window, and close requests are ignored, so
 * that button is the user's only way out. Each construction clears the flag.
 */
#include "widgets/dialogs/TFJanelaCancelarProcesso.h"

#include "widgets/dialogs/CircularProgressIndicator.h"
#include "widgets/dialogs/DialogPictures.h"
#include "widgets/dialogs/WindowPlacement.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

// One flag for all windows: creating a second window while another process runs clears any cancel
// already requested there.
bool CancelRequested = false;

namespace {
constexpr int kTickMs = 1000;
constexpr int kTickStep = 5;
constexpr int kWrapAt = 90;
} // namespace

TFJanelaCancelarProcesso::TFJanelaCancelarProcesso(QWidget* parent) : QDialog(parent)
{
    CancelRequested = false;

    setObjectName(QStringLiteral("TFJanelaCancelarProcesso"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("----"));
    setModal(false);
    setFixedSize(303, 200);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Imagem"));
    picture->setPixmap(dialogIcon(DialogPicture::Report).pixmap(48, 48));
    picture->setAlignment(Qt::AlignCenter);

    AdvEstadoProcesso = new CircularProgressIndicator(this);
    AdvEstadoProcesso->setObjectName(QStringLiteral("AdvEstadoProcesso"));
    AdvEstadoProcesso->setFixedSize(64, 64);

    LbIndex = new QLabel(QStringLiteral("--"), this);
    LbIndex->setObjectName(QStringLiteral("LbIndex"));
    LbIndex->setAlignment(Qt::AlignCenter);

    BtCancelarProcesso = new QPushButton(this);
    BtCancelarProcesso->setObjectName(QStringLiteral("BtCancelarProcesso"));
    BtCancelarProcesso->setIcon(dialogIcon(DialogPicture::Cancel));
    BtCancelarProcesso->setIconSize(QSize(32, 32));
    BtCancelarProcesso->setFixedSize(48, 48);
    BtCancelarProcesso->setToolTip(QStringLiteral("Cancelar"));
    connect(BtCancelarProcesso, &QPushButton::clicked, this,
            &TFJanelaCancelarProcesso::BtCancelarProcessoClick);

    TimerJanela = new QTimer(this);
    TimerJanela->setObjectName(QStringLiteral("TimerJanela"));
    TimerJanela->setInterval(kTickMs);
    connect(TimerJanela, &QTimer::timeout, this, &TFJanelaCancelarProcesso::TimerJanelaTimer);
    TimerJanela->start();

    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0, Qt::AlignCenter);
    layout->addWidget(AdvEstadoProcesso, 0, 1, Qt::AlignCenter);
    layout->addWidget(LbIndex, 1, 0, 1, 2);
    layout->addWidget(BtCancelarProcesso, 2, 0, 1, 2, Qt::AlignCenter);
}

void TFJanelaCancelarProcesso::TimerJanelaTimer()
{
    // Steps of 5 wrap to 5 once they reach 90: from 85 the next tick gives 90, which becomes 5, so
    // positions cycle 5, 10, …, 85.
    int position = AdvEstadoProcesso->position() + kTickStep;
    if (position >= kWrapAt)
        position = kTickStep;
    AdvEstadoProcesso->setPosition(position);
}

void TFJanelaCancelarProcesso::BtCancelarProcessoClick()
{
    CancelRequested = true;
    // Stopping the timer freezes the indicator, so the hidden window does no more work until it is
    // freed.
    TimerJanela->stop();
    // Only hidden: the loop that owns the window sees the flag at its next step and
    // frees it then.
    hide();
}

void TFJanelaCancelarProcesso::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    dialogs_detail::centreOnMainWindow(this);
}

void TFJanelaCancelarProcesso::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
