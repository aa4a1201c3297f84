#pragma once

#include "widgets/dialogs/DialogPictures.h"

class QDialog;
class QHBoxLayout;
class QLabel;

namespace dialogs_detail {

// Builds the common body of the two message dialogs (picture, centred message, button
// row) and returns the message label; buttons are added to `buttons` by the caller.
QLabel* buildMessageDialog(QDialog* dialog, DialogPicture picture, QHBoxLayout*& buttons);

} // namespace dialogs_detail
