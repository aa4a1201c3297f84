/*
 * Converts between spreadsheet A1-style references and numbers. It covers column letters, cell and
 * range names, space-separated sqref lists and the references inside formula text. parsePart reads
 * one side of a reference, with or without '$' marks, and readRef joins one or two sides into a
 * FormulaRef of a given kind. rewriteFormulaRefs walks a formula and copies string literals and
 * bracketed workbook names unchanged. It decides whether each reference names the given sheet and
 * lets a callback replace it. shiftFormula and maxFormulaRow are two such callbacks, and
 * shiftFormula moves row spans through shiftRowSpan.
 */
#include "reports/xlsx/CellRef.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace xlsx {

namespace {

bool isAsciiLetter(QChar ch)
{
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}

bool isDigit(QChar ch)
{
    return ch >= u'0' && ch <= u'9';
}

// Characters of names and references outside quotes.
bool isNameChar(QChar ch)
{
    // Letters and digits here include non-ASCII ones, so a whole word is taken as one token and
    // "A1" is never matched inside a longer name.
    return ch.isLetterOrNumber() || ch == u'_' || ch == u'.' || ch == u'\\' || ch == u'$';
}

// One side of a reference: "$A$1", "A", "$7"...
struct RefPart
{
    int row = 0;
    int col = 0;
    bool absRow = false;
    bool absCol = false;
};

// Accepts "$A$1", "A1", "A", "$A", "7" and "$7". It rejects "A$", "$$7", trailing text and
// out-of-range values, and writes *part only on success.
bool parsePart(QStringView text, RefPart* part)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    RefPart p;
    if (i < n && text[i] == u'$') {
        p.absCol = true;
        ++i;
    }
    const qsizetype letters = i;
    while (i < n && isAsciiLetter(text[i]))
        ++i;
    if (i > letters) {
        // Fails for more than three letters or past the last column, so "ABCD1" is not a
        // reference.
        p.col = columnFromLetters(text.mid(letters, i - letters));
        if (p.col == 0)
            return false;
    } else if (p.absCol) {
        // "$7": the dollar belongs to the row.
        p.absCol = false;
        p.absRow = true;
    }
    if (i < n && text[i] == u'$') {
        if (p.absRow || p.col == 0)
            return false;
        p.absRow = true;
        ++i;
    }
    const qsizetype digits = i;
    while (i < n && isDigit(text[i]))
        ++i;
    if (i != n)
        return false;
    if (i > digits) {
        // More than seven digits cannot be a valid row, and this also keeps toInt away from
        // overflowing input.
        if (i - digits > 7)
            return false;
        p.row = text.mid(digits, i - digits).toInt();
        if (p.row < 1 || p.row > MaxRow)
            return false;
    } else if (p.absRow && p.col != 0) {
        return false; // "A$"
    }
    if (p.row == 0 && p.col == 0)
        return false;
    *part = p;
    return true;
}

QString partText(int row, int col, bool absRow, bool absCol)
{
    QString s;
    if (col > 0) {
        if (absCol)
            s += u'$';
        s += columnLetters(col);
    }
    if (row > 0) {
        if (absRow)
            s += u'$';
        s += QString::number(row);
    }
    return s;
}

// Reads a reference at `pos` ("A1", "A1:B2", "A:B", "1:2"); returns its length or 0.
qsizetype readRef(const QString& f, qsizetype pos, FormulaRef* ref)
{
    const qsizetype n = f.size();
    qsizetype end1 = pos;
    while (end1 < n && isNameChar(f[end1]))
        ++end1;
    RefPart a;
    if (end1 == pos || !parsePart(QStringView(f).mid(pos, end1 - pos), &a))
        return 0;
    // Without this check "LOG10(" would parse as column L·O·G = 12·676 + 15·26 + 7 = 8509, row 10.
    if (end1 < n && f[end1] == u'(')
        return 0; // a function such as LOG10(
    if (end1 < n && f[end1] == u':') {
        qsizetype end2 = end1 + 1;
        while (end2 < n && isNameChar(f[end2]))
            ++end2;
        RefPart b;
        // When the text after ':' does not parse, the left side is still tried alone as a cell,
        // and the ':' is left for the caller's scan.
        if (end2 > end1 + 1 && parsePart(QStringView(f).mid(end1 + 1, end2 - end1 - 1), &b)) {
            FormulaRef r;
            r.row1 = a.row;
            r.col1 = a.col;
            r.absRow1 = a.absRow;
            r.absCol1 = a.absCol;
            r.row2 = b.row;
            r.col2 = b.col;
            r.absRow2 = b.absRow;
            r.absCol2 = b.absCol;
            // A mixed pair such as "A1:B" fits none of the kinds and makes the whole text a
            // non-reference rather than a lone cell.
            if (a.row > 0 && a.col > 0 && b.row > 0 && b.col > 0)
                r.kind = FormulaRef::Kind::Area;
            else if (a.row == 0 && b.row == 0)
                r.kind = FormulaRef::Kind::Columns;
            else if (a.col == 0 && b.col == 0)
                r.kind = FormulaRef::Kind::Rows;
            else
                return 0;
            *ref = r;
            return end2 - pos;
        }
    }
    if (a.row == 0 || a.col == 0)
        return 0; // a lone column or number is not a reference
    FormulaRef r;
    r.kind = FormulaRef::Kind::Cell;
    r.row1 = r.row2 = a.row;
    r.col1 = r.col2 = a.col;
    r.absRow1 = r.absRow2 = a.absRow;
    r.absCol1 = r.absCol2 = a.absCol;
    *ref = r;
    return end1 - pos;
}

} // namespace

int columnFromLetters(QStringView letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int col = 0;
    for (QChar ch : letters) {
        if (!isAsciiLetter(ch))
            return 0;
        // Bijective base 26 without a zero digit: "AA" = 1·26 + 1 = 27.
        col = col * 26 + (ch.toUpper().unicode() - u'A' + 1);
    }
    return col <= MaxCol ? col : 0;
}

QString columnLetters(int column)
{
    QString s;
    while (column > 0) {
        // Subtracting one before each step maps 1 to 26 onto A to Z. Example: 28 gives 'B', then
        // 27 / 26 = 1 gives 'A', so "AB". Zero or a negative column gives an empty string.
        const int rem = (column - 1) % 26;
        s.prepend(QChar(u'A' + rem));
        column = (column - 1) / 26;
    }
    return s;
}

QByteArray columnBytes(int column)
{
    constexpr int Cached = 26 + 26 * 26;
    // Built on first use; slot 0 stays empty so that a column number indexes the table directly.
    static const std::vector<QByteArray> table = [] {
        std::vector<QByteArray> t(Cached + 1);
        for (int c = 1; c <= Cached; ++c)
            t[size_t(c)] = columnLetters(c).toLatin1();
        return t;
    }();
    return column >= 1 && column <= Cached ? table[size_t(column)]
                                           : columnLetters(column).toLatin1();
}

QString cellName(int row, int column)
{
    return columnLetters(column) + QString::number(row);
}

bool parseCellName(QStringView text, int* row, int* column)
{
    RefPart p;
    // '$' marks are accepted but dropped; a lone row or column fails.
    if (!parsePart(text, &p) || p.row == 0 || p.col == 0)
        return false;
    *row = p.row;
    *column = p.col;
    return true;
}

std::optional<CellRange> parseRange(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    RefPart a;
    RefPart b;
    if (colon < 0) {
        if (!parsePart(text, &a) || a.row == 0 || a.col == 0)
            return std::nullopt;
        b = a;
    } else if (!parsePart(text.left(colon), &a) || !parsePart(text.mid(colon + 1), &b)) {
        return std::nullopt;
    }
    CellRange r;
    // Whole columns or whole rows widen to the sheet's full extent, so "A:A" becomes rows 1 to
    // MaxRow. A side with a row paired with one without fails.
    if (a.row == 0 && b.row == 0) {
        r.r1 = 1;
        r.r2 = MaxRow;
    } else if (a.row > 0 && b.row > 0) {
        r.r1 = a.row;
        r.r2 = b.row;
    } else {
        return std::nullopt;
    }
    if (a.col == 0 && b.col == 0) {
        r.c1 = 1;
        r.c2 = MaxCol;
    } else if (a.col > 0 && b.col > 0) {
        r.c1 = a.col;
        r.c2 = b.col;
    } else {
        return std::nullopt;
    }
    // Corners are normalized, so "C3:A1" yields rows 1 to 3 and columns 1 to 3.
    if (r.r1 > r.r2)
        std::swap(r.r1, r.r2);
    if (r.c1 > r.c2)
        std::swap(r.c1, r.c2);
    return r;
}

QString rangeName(const CellRange& range)
{
    // No '$' and no whole-column form is written back: "A:A" parsed and then named comes out as
    // "A1:A1048576".
    if (range.r1 == range.r2 && range.c1 == range.c2)
        return cellName(range.r1, range.c1);
    return cellName(range.r1, range.c1) + u':' + cellName(range.r2, range.c2);
}

std::optional<std::vector<CellRange>> parseSqref(QStringView text)
{
    std::vector<CellRange> out;
    // Runs of spaces are skipped, so empty text gives an empty list rather than nullopt.
    for (QStringView piece : text.split(u' ', Qt::SkipEmptyParts)) {
        const auto r = parseRange(piece);
        if (!r)
            return std::nullopt;
        out.push_back(*r);
    }
    return out;
}

QString sqrefText(const std::vector<CellRange>& ranges)
{
    QStringList parts;
    parts.reserve(qsizetype(ranges.size()));
    for (const CellRange& r : ranges)
        parts << rangeName(r);
    return parts.join(u' ');
}

std::optional<std::pair<int, int>> shiftRowSpan(int r1, int r2, const RowEdit& edit)
{
    // Insert example with at 5 and count 3: span 5..8 moves to 8..11, span 2..6 grows to 2..9 and
    // span 2..4 stays. A span pushed wholly past MaxRow is dropped, and an end pushed past it is
    // clamped.
    if (edit.count <= 0)
        return std::make_pair(r1, r2);
    if (edit.kind == RowEdit::Kind::Insert) {
        if (r1 >= edit.at) {
            r1 += edit.count;
            r2 += edit.count;
        } else if (r2 >= edit.at) {
            r2 += edit.count;
        }
        if (r1 > MaxRow)
            return std::nullopt;
        return std::make_pair(r1, std::min(r2, MaxRow));
    }
    const int d1 = edit.at;
    const int d2 = edit.at + edit.count - 1;
    // Delete example with at 5 and count 3, which removes rows 5..7. Span 3..10 becomes 3..7 and
    // span 6..12 becomes 5..9. Span 5..6 gives n1 = 5 and n2 = 4, so it is reported as removed.
    const int n1 = r1 < d1 ? r1 : (r1 > d2 ? r1 - edit.count : d1);
    const int n2 = r2 < d1 ? r2 : (r2 > d2 ? r2 - edit.count : d1 - 1);
    if (n2 < n1)
        return std::nullopt;
    return std::make_pair(n1, n2);
}

QString formulaRefText(const FormulaRef& ref)
{
    switch (ref.kind) {
    case FormulaRef::Kind::Cell:
        return partText(ref.row1, ref.col1, ref.absRow1, ref.absCol1);
    case FormulaRef::Kind::Area:
        return partText(ref.row1, ref.col1, ref.absRow1, ref.absCol1) + u':' +
               partText(ref.row2, ref.col2, ref.absRow2, ref.absCol2);
    case FormulaRef::Kind::Columns:
        // Passing row or column 0 drops that half, giving "$A:B" or "3:$5".
        return partText(0, ref.col1, false, ref.absCol1) + u':' +
               partText(0, ref.col2, false, ref.absCol2);
    case FormulaRef::Kind::Rows:
        return partText(ref.row1, 0, ref.absRow1, false) + u':' +
               partText(ref.row2, 0, ref.absRow2, false);
    }
    return {};
}

QString rewriteFormulaRefs(const QString& f, const QString& sheetName, bool unqualifiedIsSheet,
                           const std::function<std::optional<QString>(const FormulaRef&)>& visit)
{
    QString out;
    out.reserve(f.size() + 8);
    const qsizetype n = f.size();
    qsizetype i = 0;
    // Set after a bracketed workbook name so that the sheet qualifier right after it is not taken
    // as this workbook's sheet. Any token but a space clears it.
    bool external = false; // "[1]Sheet!A1" names another workbook

    // Handles a reference right after a qualifier (or unqualified) at position i.
    auto handleRef = [&](bool qualified, bool ours) {
        FormulaRef ref;
        const qsizetype len = readRef(f, i, &ref);
        if (len == 0)
            return false;
        ref.qualified = qualified;
        std::optional<QString> repl;
        if (ours)
            repl = visit(ref);
        // References to other sheets are still consumed and copied, so their letters are not read
        // again as unqualified references.
        out += repl ? *repl : f.mid(i, len);
        i += len;
        return true;
    };

    while (i < n) {
        const QChar ch = f[i];
        // String literals, with "" as an escaped quote, are copied unchanged so that text such as
        // "A1" inside them is never rewritten.
        if (ch == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (f[j] == u'"') {
                    if (j + 1 < n && f[j + 1] == u'"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, n);
            out += f.mid(i, j - i);
            i = j;
            external = false;
        } else if (ch == u'[') {
            // Brackets are matched by depth, and an unclosed one copies the rest of the formula.
            int depth = 0;
            qsizetype j = i;
            for (; j < n; ++j) {
                if (f[j] == u'[')
                    ++depth;
                else if (f[j] == u']' && --depth == 0)
                    break;
            }
            j = std::min(j + 1, n);
            out += f.mid(i, j - i);
            i = j;
            external = true;
        } else if (ch == u'\'') {
            // The quoted sheet name is unescaped ('' becomes ') before the case-insensitive
            // comparison with sheetName.
            QString name;
            qsizetype j = i + 1;
            while (j < n) {
                if (f[j] == u'\'') {
                    if (j + 1 < n && f[j + 1] == u'\'') {
                        name += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                name += f[j];
                ++j;
            }
            if (j < n && j + 1 < n && f[j + 1] == u'!') {
                // A quoted name beginning with '[' carries its own workbook prefix and is
                // therefore not this sheet.
                const bool ours = !external && !name.startsWith(u'[') &&
                                  name.compare(sheetName, Qt::CaseInsensitive) == 0;
                out += f.mid(i, j + 2 - i);
                i = j + 2;
                external = false;
                handleRef(true, ours);
            } else {
                j = std::min(j + 1, n);
                out += f.mid(i, j - i);
                i = j;
                external = false;
            }
        } else if (isNameChar(ch)) {
            qsizetype j = i;
            while (j < n && isNameChar(f[j]))
                ++j;
            if (j < n && f[j] == u'!') {
                const bool ours =
                    !external && f.mid(i, j - i).compare(sheetName, Qt::CaseInsensitive) == 0;
                out += f.mid(i, j + 1 - i);
                i = j + 1;
                external = false;
                handleRef(true, ours);
            } else {
                external = false;
                // A word that is no reference, such as SUM or a defined name, is copied whole.
                if (!handleRef(false, unqualifiedIsSheet)) {
                    out += f.mid(i, j - i);
                    i = j;
                }
            }
        } else {
            out += ch;
            ++i;
            if (ch != u' ')
                external = false;
        }
    }
    return out;
}

QString shiftFormula(const QString& formula, const QString& sheetName, bool unqualifiedIsSheet,
                     const RowEdit& edit, bool* deletedRef)
{
    return rewriteFormulaRefs(formula, sheetName, unqualifiedIsSheet,
                              [&](const FormulaRef& ref) -> std::optional<QString> {
                                  // Whole-column references are unaffected by row edits.
                                  if (ref.kind == FormulaRef::Kind::Columns)
                                      return std::nullopt;
                                  FormulaRef r = ref;
                                  const bool swapped = r.row1 > r.row2;
                                  // Reversed rows such as "A5:A2" are treated as 2..5, and their
                                  // '$' flags travel with them. '$' marks never stop a shift.
                                  if (swapped) {
                                      std::swap(r.row1, r.row2);
                                      std::swap(r.absRow1, r.absRow2);
                                  }
                                  const auto span = shiftRowSpan(r.row1, r.row2, edit);
                                  if (!span) {
                                      if (deletedRef)
                                          *deletedRef = true;
                                      return QStringLiteral("#REF!");
                                  }
                                  // An untouched span returns nullopt, so its original spelling is
                                  // kept.
                                  if (span->first == r.row1 && span->second == r.row2)
                                      return std::nullopt;
                                  r.row1 = span->first;
                                  r.row2 = span->second;
                                  return formulaRefText(r);
                              });
}

int maxFormulaRow(const QString& formula, const QString& sheetName, bool unqualifiedIsSheet)
{
    int maxRow = 0;
    // The rewrite is used only to visit references, and its output is discarded.
    rewriteFormulaRefs(formula, sheetName, unqualifiedIsSheet,
                       [&](const FormulaRef& ref) -> std::optional<QString> {
                           if (ref.kind == FormulaRef::Kind::Columns)
                               maxRow = MaxRow;
                           else
                               maxRow = std::max({maxRow, ref.row1, ref.row2});
                           return std::nullopt;
                       });
    return maxRow;
}

} // namespace xlsx
