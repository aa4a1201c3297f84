/*
 * Builds the yes/no dialog on the shared message body and maps each way of ending it to a
 * ModalResult: the SIM button gives mrYes, while the Não button and every reject (Escape or the
 * title-bar close button) give mrCancel. Each time it is shown, it is re-centred on the main
 * window.
 */
#include "widgets/dialogs/JanelaSimNao.h"

#include "widgets/dialogs/MessageLayout.h"
#include "widgets/dialogs/ModalResult.h"
#include "widgets/dialogs/WindowPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

JanelaSimNao::JanelaSimNao(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("JanelaSimNao"));
    QHBoxLayout* buttons = nullptr;
    m_message = dialogs_detail::buildMessageDialog(this, DialogPicture::Question, buttons);

    auto* sim = new QPushButton(QStringLiteral("SIM"), this);
    sim->setObjectName(QStringLiteral("BtSim"));
    auto* nao = new QPushButton(QStringLiteral("Não"), this);
    nao->setObjectName(QStringLiteral("BtNao"));
    // Enter alone must not confirm a removal.
    nao->setDefault(true);
    nao->setFocus();
    connect(sim, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(nao, &QPushButton::clicked, this, [this] { done(mrCancel); });
    buttons->addWidget(sim);
    buttons->addWidget(nao);
    // buildMessageDialog already put a stretch first, so this trailing one keeps both buttons
    // centred in the row.
    buttons->addStretch(1);
}

void JanelaSimNao::setText(const QString& text)
{
    m_message->setText(text);
}

QString JanelaSimNao::text() const
{
    return m_message->text();
}

void JanelaSimNao::reject()
{
    done(mrCancel);
}

void JanelaSimNao::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    dialogs_detail::centreOnMainWindow(this);
}
