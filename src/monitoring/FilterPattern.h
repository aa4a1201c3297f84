#pragma once

#include <QString>

// LIKE pattern of a typed name filter, compared with UPPER(column): the text in
// the user's locale upper case; one character finds the names that begin with
// it, two or more the names that contain it. "%" and "_" stay wildcards.
QString FilterPattern(const QString& typed);
