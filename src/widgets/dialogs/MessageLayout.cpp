/*
 * Lays out the body shared by the message dialogs: a 48-pixel picture on the left, the message
 * beside it taking the spare width, and an empty button row beneath. The dialog is made modal,
 * with a title bar and close button only.
 */
#include "widgets/dialogs/MessageLayout.h"

#include "widgets/dialogs/Dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dialogs_detail {

QLabel* buildMessageDialog(QDialog* dialog, DialogPicture picture, QHBoxLayout*& buttons)
{
    dialog->setWindowTitle(Dialogs::dialogTitle());
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->setModal(true);
    dialog->setMinimumWidth(360);

    auto* icon = new QLabel(dialog);
    icon->setObjectName(QStringLiteral("Imagem"));
    icon->setPixmap(dialogIcon(picture).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* message = new QLabel(dialog);
    message->setObjectName(QStringLiteral("LbMensagem"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    // Plain text, so any markup-like characters in a message are shown exactly as written.
    message->setTextFormat(Qt::PlainText);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setMinimumHeight(48);

    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addWidget(message, 1);

    // The row starts with a stretch; a caller that adds another after its buttons gets them
    // centred.
    buttons = new QHBoxLayout;
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    return message;
}

} // namespace dialogs_detail
