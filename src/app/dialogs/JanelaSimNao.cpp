/*
 * Builds a yes/no question dialog whose result code comes from done(): mrYes from the SIM button,
 * and mrCancel from Não, Escape or closing the window. Não is the default, so pressing Enter
 * without choosing answers no. The text goes to the label from the shared layout builder, and each
 * show centres the dialog over the main window.
 */
#include "app/dialogs/JanelaSimNao.h"

#include "app/dialogs/MessageLayout.h"
#include "app/dialogs/ModalResult.h"
#include "app/dialogs/WindowPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

JanelaSimNao::JanelaSimNao(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"JanelaSimNao"_s);
    QHBoxLayout* buttons = nullptr;
    m_message = dialogs_detail::buildMessageDialog(this, DialogPicture::Question, buttons);

    auto* sim = new QPushButton(u"SIM"_s, this);
    sim->setObjectName(u"BtSim"_s);
    auto* nao = new QPushButton(u"Não"_s, this);
    nao->setObjectName(u"BtNao"_s);
    // Enter alone must not confirm a removal.
    nao->setDefault(true);
    nao->setFocus();
    // done() with the dialog's own codes, not accept or reject, so the result is mrYes or mrCancel
    // rather than Accepted or Rejected.
    connect(sim, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(nao, &QPushButton::clicked, this, [this] { done(mrCancel); });
    buttons->addWidget(sim);
    buttons->addWidget(nao);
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

// Escape and the title bar's close button reach reject; sending it to mrCancel makes them answer
// the same as Não instead of QDialog's Rejected code.
void JanelaSimNao::reject()
{
    done(mrCancel);
}

void JanelaSimNao::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    dialogs_detail::centreOnMainWindow(this);
}
