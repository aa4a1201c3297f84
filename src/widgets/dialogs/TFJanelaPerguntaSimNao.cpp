/*
 * Builds the modal question window: a read-only text area for the question lines over a Não/Sim
 * row centred between stretches. Não ends it with mrNo and Sim with mrYes. Because it deletes
 * itself on close, a caller must take the result from exec() and not touch the window afterwards.
 * It is re-centred on the main window at each show.
 */
#include "widgets/dialogs/TFJanelaPerguntaSimNao.h"

#include "widgets/dialogs/ModalResult.h"
#include "widgets/dialogs/WindowPlacement.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFJanelaPerguntaSimNao::TFJanelaPerguntaSimNao(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFJanelaPerguntaSimNao"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QString());
    setModal(true);
    setFixedSize(406, 200);

    Msg = new QPlainTextEdit(this);
    Msg->setObjectName(QStringLiteral("Msg"));
    Msg->setReadOnly(true);
    Msg->setEnabled(false);
    // Disabled only so that it takes no focus or clicks; the question must stay legible.
    QPalette palette = Msg->palette();
    // The active text colour is copied into the disabled group, so the text keeps its normal
    // colour instead of the greyed one.
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     palette.color(QPalette::Active, QPalette::Text));
    Msg->setPalette(palette);

    BtNao = new QPushButton(QStringLiteral("Não"), this);
    BtNao->setObjectName(QStringLiteral("BtNao"));
    BtSim = new QPushButton(QStringLiteral("Sim"), this);
    BtSim->setObjectName(QStringLiteral("BtSim"));
    connect(BtNao, &QPushButton::clicked, this, [this] { done(mrNo); });
    connect(BtSim, &QPushButton::clicked, this, [this] { done(mrYes); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtNao);
    buttons->addWidget(BtSim);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Msg, 1);
    layout->addLayout(buttons);
}

void TFJanelaPerguntaSimNao::addLine(const QString& line)
{
    Msg->appendPlainText(line);
}

void TFJanelaPerguntaSimNao::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    dialogs_detail::centreOnMainWindow(this);
}
