#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QVariant>

// The checks and conversions of the round configuration, kept apart from the
// windows so they can be tested without one. A check answers the message to
// show, or an empty text when the values pass.
namespace ConfigRules {

// Warning-state dialog: a text is required; an address only while e-mail
// warning is on (envioEmail 1).
QString avisoMessage(const QString& aviso, int envioEmail, const QString& emailAviso);
// Checkpoint dialog: a description is required.
QString pontoMessage(const QString& descLocal);
// Round dialog: a name is required; the time may stay empty.
QString nomeRondaMessage(const QString& nomeId);

// Keys the time field takes: digits, Backspace, Enter and Escape.
bool tempoKeyAccepted(QChar key);
// Minutes of the time field: 0 when empty or not a number.
int tempoValue(const QString& text);

// A round entry's position is stored as a 16-bit signed integer.
bool positionFits(qint64 position);
QString positionOutOfRangeMessage(qint64 position);

// "LIGADO" for any non-zero flag, else "DESLIGADO".
QString flagText(const QVariant& flag);

} // namespace ConfigRules
