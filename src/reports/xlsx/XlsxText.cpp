/*
 * Converts text between in-memory strings and the forms an xlsx part stores it in. escapeCellText
 * rewrites control characters, U+FFFE, U+FFFF and unpaired surrogates as _xHHHH_ tokens, and it
 * protects a literal token by replacing its leading underscore with _x005F_. unescapeCellText
 * turns every well-formed token back into one UTF-16 unit. escapeXml produces UTF-8 bytes with the
 * markup characters replaced, in a stricter form for attribute values than for element text.
 */
#include "reports/xlsx/XlsxText.h"

namespace xlsx::detail {

namespace {

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_xHHHH_" starting at i.
bool escapeAt(const QString& s, qsizetype i)
{
    // A token is exactly seven characters, so fewer than seven left from i can never match; the
    // bounds test comes first so the indexed reads stay inside the string.
    if (i + 7 > s.size() || s[i] != u'_' || s[i + 1] != u'x' || s[i + 6] != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        if (!isHex(s[k]))
            return false;
    }
    return true;
}

QString hex4(char16_t c)
{
    // toUpper also turns the "x" into "X", so the replace puts back the lower-case prefix; 0x1F
    // gives "_x001F_". A char16_t never exceeds FFFF, so the result is always four digits.
    return QStringLiteral("_x%1_")
        .arg(uint(c), 4, 16, QChar(u'0'))
        .toUpper()
        .replace(QStringLiteral("_X"), QStringLiteral("_x"));
}

QByteArray escapeXml(const QString& text, bool attribute)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size() + 16);
    // Walks the UTF-8 bytes. Every byte of a multi-byte sequence is 0x80 or above, so none matches
    // an ASCII case and each passes through unchanged.
    for (char ch : utf8) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += ch;
            break;
        // In an attribute a literal newline or tab would be normalised to a space by an XML
        // parser, so only there do they become character references.
        case '\n':
            if (attribute)
                out += "&#10;";
            else
                out += ch;
            break;
        // A parser turns a literal CR into LF in text as well, so CR is always written as a
        // reference.
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            if (attribute)
                out += "&#9;";
            else
                out += ch;
            break;
        default:
            out += ch;
        }
    }
    return out;
}

} // namespace

QString escapeCellText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        const char16_t u = ch.unicode();
        // Only the underscore is replaced: "_x0041_" becomes "_x005F_x0041_", which unescapes to
        // "_x005F_" → "_" followed by the untouched "x0041_".
        if (ch == u'_' && escapeAt(text, i)) {
            out += QStringLiteral("_x005F_");
            continue; // the rest of the pattern follows unchanged
        }
        // Tab and newline stay literal; CR (0x0D) becomes _x000D_.
        if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF) {
            out += hex4(u);
            continue;
        }
        // A valid pair is copied as two units and i skips the low half, so that half is not seen
        // again as a lone low surrogate.
        if (ch.isHighSurrogate()) {
            if (i + 1 < n && text[i + 1].isLowSurrogate()) {
                out += ch;
                out += text[i + 1];
                ++i;
            } else {
                out += hex4(u);
            }
            continue;
        }
        if (ch.isLowSurrogate()) {
            out += hex4(u);
            continue;
        }
        out += ch;
    }
    return out;
}

QString unescapeCellText(const QString& text)
{
    // Without "_x" no token can exist, so the input is returned as is.
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (escapeAt(text, i)) {
            // escapeAt has already checked the four hex digits, so the parse cannot fail. Any
            // value, a surrogate half included, becomes a single unit.
            out += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 7;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

QByteArray xmlText(const QString& text)
{
    return escapeXml(text, false);
}

QByteArray xmlAttr(const QString& text)
{
    return escapeXml(text, true);
}

QByteArray xmlAttr(const char* utf8)
{
    return escapeXml(QString::fromUtf8(utf8), true);
}

bool needsPreserve(const QString& text)
{
    if (text.isEmpty())
        return false;
    return text.front().isSpace() || text.back().isSpace() || text.contains(u'\n') ||
           text.contains(u'\t') || text.contains(QStringLiteral("  "));
}

} // namespace xlsx::detail
