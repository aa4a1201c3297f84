#pragma once

#include <QByteArray>
#include <QString>

namespace xlsx::detail {

inline constexpr int MaxCellText = 32767;

// Cell and note text as stored: characters XML cannot carry become _xHHHH_, and a literal
// "_xHHHH_" in the text is protected as _x005F_xHHHH_.
QString escapeCellText(const QString& text);
QString unescapeCellText(const QString& text);
// Escapes for XML text content and attribute values.
QByteArray xmlText(const QString& text);
QByteArray xmlAttr(const QString& text);
QByteArray xmlAttr(const char* utf8);
// Whether the text needs xml:space="preserve".
bool needsPreserve(const QString& text);

} // namespace xlsx::detail
