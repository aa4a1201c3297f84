/*
 * Shows a small, always-on-top, non-modal window with a spinning circular indicator and a cancel
 * button while a long process runs. A one-second timer advances the indicator. Pressing cancel
 * sets the global CancelRequested flag, stops the timer and hides the window. The flag is the only
 * state the window shares with the process. Constructing a window clears the flag, so each new
 * window starts with no cancel pending. The window refuses every close event, so only the cancel
 * button takes it off the screen.
 */
#include "app/dialogs/TFJanelaCancelarProcesso.h"

#include "app/dialogs/CircularProgressIndicator.h"
#include "app/dialogs/DialogPictures.h"
#include "app/dialogs/WindowPlacement.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

bool CancelRequested = false;

namespace {
constexpr int kTickMs = 1000;
constexpr int kTickStep = 5;
constexpr int kWrapAt = 90;
} // namespace

TFJanelaCancelarProcesso::TFJanelaCancelarProcesso(QWidget* parent) : QDialog(parent)
{
    // Cleared here so that a cancel left over from an earlier process does not stop the new one at
    // its first check.
    CancelRequested = false;

    setObjectName(u"TFJanelaCancelarProcesso"_s);
    // CustomizeWindowHint with only the title hint leaves the title bar without close, minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setWindowTitle(u"----"_s);
    setModal(false);
    setFixedSize(303, 200);

    auto* picture = new QLabel(this);
    picture->setObjectName(u"Imagem"_s);
    picture->setPixmap(dialogIcon(DialogPicture::Report).pixmap(48, 48));
    picture->setAlignment(Qt::AlignCenter);

    AdvEstadoProcesso = new CircularProgressIndicator(this);
    AdvEstadoProcesso->setObjectName(u"AdvEstadoProcesso"_s);
    AdvEstadoProcesso->setFixedSize(64, 64);

    LbIndex = new QLabel(u"--"_s, this);
    LbIndex->setObjectName(u"LbIndex"_s);
    LbIndex->setAlignment(Qt::AlignCenter);

    BtCancelarProcesso = new QPushButton(this);
    BtCancelarProcesso->setObjectName(u"BtCancelarProcesso"_s);
    BtCancelarProcesso->setIcon(dialogIcon(DialogPicture::Cancel));
    BtCancelarProcesso->setIconSize(QSize(32, 32));
    BtCancelarProcesso->setFixedSize(48, 48);
    BtCancelarProcesso->setToolTip(u"Cancelar"_s);
    connect(BtCancelarProcesso, &QPushButton::clicked, this,
            &TFJanelaCancelarProcesso::BtCancelarProcessoClick);

    TimerJanela = new QTimer(this);
    TimerJanela->setObjectName(u"TimerJanela"_s);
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
    // The position climbs by 5 each second: 5, 10, …, 85. The next step gives 85 + 5 = 90, which
    // reaches kWrapAt and restarts at 5, so the indicator never reaches 90 and loops every 17
    // ticks.
    int position = AdvEstadoProcesso->position() + kTickStep;
    if (position >= kWrapAt)
        position = kTickStep;
    AdvEstadoProcesso->setPosition(position);
}

void TFJanelaCancelarProcesso::BtCancelarProcessoClick()
{
    CancelRequested = true;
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
    // Ignoring every close event keeps the system close shortcut from removing the window; only
    // the cancel button hides it.
    event->ignore();
}
