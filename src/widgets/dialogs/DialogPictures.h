#pragma once

#include <QIcon>

// Pictures of the message and process windows: the desktop theme's icon when it has
// one, else a small drawing of our own, so the windows look complete everywhere.
enum class DialogPicture
{
    Information,
    Question,
    Wait,
    Report,
    Cancel
};

QIcon dialogIcon(DialogPicture picture);
