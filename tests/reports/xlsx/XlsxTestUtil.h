#pragma once

#include "common/AppError.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace xlsxtest {

// What openpyxl reads from the active sheet (see dump_xlsx.py); fonts of `fontCells`.
QJsonObject dump(const QString& path, const QStringList& fontCells = {});
// Runs a script of this folder with /usr/bin/python3; returns its standard output.
QByteArray runScript(const QString& script, const QStringList& args);
// Every entry of an .xlsx: name -> uncompressed bytes.
QHash<QString, QByteArray> zipEntries(const QString& path);

// The message of the AppError that `f` throws, or an empty string.
template <class F>
QString errorOf(F&& f)
{
    try {
        f();
    } catch (const AppError& e) {
        return e.message().isEmpty() ? QStringLiteral("(mensagem vazia)") : e.message();
    }
    return {};
}

} // namespace xlsxtest
