#pragma once

#include <QString>

// What the user editor hands back to the administration window.
struct UserValues
{
    QString nome;
    QString password;
    QString email;
    int estado = 1;
};

// The message that refuses the editor's values, checked in the order the user
// reads the form; an empty string when they pass. The name is trimmed only to
// decide that it is empty; the password counts every character as typed.
QString userEditorMessage(const UserValues& values);

// The profile text of the user grid; empty for a value that is no profile.
QString auxEstadoText(int estado);

// The LIKE pattern of the user filter: the text anywhere in the name,
// upper-cased with the locale's full rules so that accented letters compare
// like the upper-cased column.
QString userFilterPattern(const QString& typed);
