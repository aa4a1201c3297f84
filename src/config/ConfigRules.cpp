/*
 * Implements the round configuration's checks and conversions without any window or database. Each
 * check returns the message of its first failing rule, or an empty string when the values pass.
 * The other functions map a key, a text, a position or a flag to a plain value.
 */
#include "config/ConfigRules.h"

#include <limits>

namespace ConfigRules {

QString avisoMessage(const QString& aviso, int envioEmail, const QString& emailAviso)
{
    if (aviso.trimmed().isEmpty())
        return QStringLiteral("Introduza o aviso...");
    // envioEmail is the e-mail group's item index, so any non-zero value requires an address; with
    // 0, an empty or blank address passes.
    if (envioEmail != 0 && emailAviso.trimmed().isEmpty())
        return QStringLiteral("Introduza email...");
    return {};
}

QString pontoMessage(const QString& descLocal)
{
    if (descLocal.trimmed().isEmpty())
        return QStringLiteral("Introduza a descrição do ponto de ronda...");
    return {};
}

QString nomeRondaMessage(const QString& nomeId)
{
    if (nomeId.trimmed().isEmpty())
        return QStringLiteral("Introduza o nome da ronda...");
    return {};
}

bool tempoKeyAccepted(QChar key)
{
    const char16_t c = key.unicode();
    // 8, 13 and 27 are the character codes of Backspace, Enter and Escape; any other character,
    // such as '-' or '+', is refused.
    return (c >= u'0' && c <= u'9') || c == 8 || c == 13 || c == 27;
}

int tempoValue(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // "12" gives 12, while "" and "1a" fail the conversion and give 0.
    return ok ? value : 0;
}

bool positionFits(qint64 position)
{
    // The bounds are inclusive: 32767 and -32768 fit, but 32768 and -32769 do not.
    return position >= std::numeric_limits<qint16>::min() &&
           position <= std::numeric_limits<qint16>::max();
}

QString positionOutOfRangeMessage(qint64 position)
{
    return QStringLiteral("A posição %1 não é válida: tem de estar entre %2 e %3")
        .arg(position)
        .arg(std::numeric_limits<qint16>::min())
        .arg(std::numeric_limits<qint16>::max());
}

QString flagText(const QVariant& flag)
{
    // A null or non-numeric variant converts to 0, so it reads as "DESLIGADO".
    return flag.toLongLong() != 0 ? QStringLiteral("LIGADO") : QStringLiteral("DESLIGADO");
}

} // namespace ConfigRules
