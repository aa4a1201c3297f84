/*
 * Builds the OK message window on the shared message layout and keeps the label, so setText and
 * text forward to it.
 */
#include "widgets/dialogs/JanelaOK.h"

#include "widgets/dialogs/MessageLayout.h"
#include "widgets/dialogs/WindowPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

JanelaOK::JanelaOK(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("JanelaOK"));
    QHBoxLayout* buttons = nullptr;
    // buildMessageDialog sets buttons to the row that the OK button goes into.
    m_message = dialogs_detail::buildMessageDialog(this, DialogPicture::Information, buttons);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BtOK"));
    // Default, so Enter closes the window as accepted.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    // The stretch after the button keeps it at the left of the row.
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
    // Centred every time the window is shown, after the base class has handled the event.
    dialogs_detail::centreOnMainWindow(this);
}
