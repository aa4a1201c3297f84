#pragma once

#include <QLocale>
#include <QString>

// LIKE pattern of a typed name filter, compared with UPPER(column): the text in
// the user's locale upper case; one character finds the names that begin with
// it, two or more the names that contain it. "%" and "_" stay wildcards.
// An empty text gives an empty pattern.
QString FilterPattern(const QString& typed, const QLocale& locale = QLocale());
