#include "config/ConfigRules.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace ConfigRules {

QString avisoMessage(const QString& aviso, int envioEmail, const QString& emailAviso)
{
    if (aviso.trimmed().isEmpty())
        return u"Introduza o aviso..."_s;
    if (envioEmail != 0 && emailAviso.trimmed().isEmpty())
        return u"Introduza email..."_s;
    return {};
}

QString pontoMessage(const QString& descLocal)
{
    if (descLocal.trimmed().isEmpty())
        return u"Introduza a descrição do ponto de ronda..."_s;
    return {};
}

QString nomeRondaMessage(const QString& nomeId)
{
    if (nomeId.trimmed().isEmpty())
        return u"Introduza o nome da ronda..."_s;
    return {};
}

bool tempoKeyAccepted(QChar key)
{
    const char16_t c = key.unicode();
    return (c >= u'0' && c <= u'9') || c == 8 || c == 13 || c == 27;
}

int tempoValue(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

bool positionFits(qint64 position)
{
    return position >= std::numeric_limits<qint16>::min() &&
           position <= std::numeric_limits<qint16>::max();
}

QString positionOutOfRangeMessage(qint64 position)
{
    return u"A posição %1 não é válida: tem de estar entre %2 e %3"_s.arg(position)
        .arg(std::numeric_limits<qint16>::min())
        .arg(std::numeric_limits<qint16>::max());
}

QString flagText(const QVariant& flag)
{
    return flag.toLongLong() != 0 ? u"LIGADO"_s : u"DESLIGADO"_s;
}

} // namespace ConfigRules
