/*
 * Pure rules of the user screens, with no database access: checking the editor's values, giving
 * the grid's profile text and building the name filter's LIKE pattern.
 */
#include "users/UserRules.h"

#include <QLocale>

QString userEditorMessage(const UserValues& values)
{
    if (values.nome.trimmed().isEmpty())
        return QStringLiteral("Introduza o nome...");
    if (values.password.isEmpty())
        return QStringLiteral("Introduza a palavra chave...");
    // size() counts UTF-16 code units: "abc" is refused and "abcd" passes.
    if (values.password.size() < 4)
        return QStringLiteral("Palavra passe inferior a 4 digitos...");
    return {};
}

QString auxEstadoText(int estado)
{
    switch (estado) {
    case 0:
        return QStringLiteral("fora serv.");
    case 1:
        return QStringLiteral("serviço");
    case 2:
        return QStringLiteral("admnistrador");
    default:
        return {};
    }
}

QString userFilterPattern(const QString& typed)
{
    // For example, "ana" gives "%ANA%" under the default QLocale.
    return QLatin1Char('%') + QLocale().toUpper(typed) + QLatin1Char('%');
}
