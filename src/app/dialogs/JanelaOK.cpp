/*
 * Builds an information message dialog whose only button is a default OK that accepts it. setText
 * and text go straight to the message label that the shared layout builder returns, and each show
 * centres the dialog over the main window.
 */
#include "app/dialogs/JanelaOK.h"

#include "app/dialogs/MessageLayout.h"
#include "app/dialogs/WindowPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

JanelaOK::JanelaOK(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"JanelaOK"_s);
    QHBoxLayout* buttons = nullptr;
    // Must come before the button is added: the builder sets buttons to the row the OK button goes
    // into, and the pointer is null until then.
    m_message = dialogs_detail::buildMessageDialog(this, DialogPicture::Information, buttons);

    auto* ok = new QPushButton(u"OK"_s, this);
    ok->setObjectName(u"BtOK"_s);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    buttons->addStretch(1);
}

void JanelaOK::setText(const QString& text)
{
    m_message->setText(text);
}

QString JanelaOK::text() const
{
    return m_message->text();
}

void JanelaOK::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    dialogs_detail::centreOnMainWindow(this);
}
