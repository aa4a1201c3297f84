#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace xlsx {

inline constexpr int MaxRow = 1048576;
inline constexpr int MaxCol = 16384;

// A rectangle of cells, 1-based and inclusive.
struct CellRange
{
    int r1 = 1;
    int c1 = 1;
    int r2 = 1;
    int c2 = 1;
    bool operator==(const CellRange&) const = default;
};

// "A" -> 1, "XFD" -> 16384; 0 when the text is not a column name.
int columnFromLetters(QStringView letters);
QString columnLetters(int column);
// The same as UTF-8; the first 702 columns (A to ZZ) come from a table made once, since
// cells are written by the million.
QByteArray columnBytes(int column);
// "B7" -> row 7, column 2; no '$'.
QString cellName(int row, int column);
bool parseCellName(QStringView text, int* row, int* column);
// "A1:C3", "A1", "A:C", "5:7" -> range (whole columns/rows cover the full sheet extent).
std::optional<CellRange> parseRange(QStringView text);
QString rangeName(const CellRange& range);
// Space separated list of ranges, as in sqref attributes; nullopt when any piece is invalid.
std::optional<std::vector<CellRange>> parseSqref(QStringView text);
QString sqrefText(const std::vector<CellRange>& ranges);

// One row edit of a sheet: rows inserted before `at`, or rows at..at+count-1 removed.
struct RowEdit
{
    enum class Kind
    {
        Insert,
        Delete
    };
    Kind kind = Kind::Insert;
    int at = 1;
    int count = 0;
};

// Rows r1..r2 after the edit: inserted rows at or above r1 move the span, inside it extend
// it; removed rows shrink it. nullopt when the whole span was removed.
std::optional<std::pair<int, int>> shiftRowSpan(int r1, int r2, const RowEdit& edit);

// A cell reference found inside a formula.
struct FormulaRef
{
    enum class Kind
    {
        Cell,
        Area,
        Columns,
        Rows
    };
    Kind kind = Kind::Cell;
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    bool absRow1 = false, absCol1 = false, absRow2 = false, absCol2 = false;
    bool qualified = false; // carried a sheet name
};

// Calls `visit` for every reference to `sheetName` in `formula` (and for unqualified
// references when `unqualifiedIsSheet`). When visit returns a text, it replaces the
// reference (the sheet qualifier is kept). Returns the rewritten formula.
QString rewriteFormulaRefs(const QString& formula, const QString& sheetName,
                           bool unqualifiedIsSheet,
                           const std::function<std::optional<QString>(const FormulaRef&)>& visit);

QString formulaRefText(const FormulaRef& ref);

// The formula after a row edit of `sheetName`; references to removed cells become #REF!.
// `deletedRef` is set when such a reference was met.
QString shiftFormula(const QString& formula, const QString& sheetName, bool unqualifiedIsSheet,
                     const RowEdit& edit, bool* deletedRef = nullptr);

// Largest row of `sheetName` that the formula refers to (MaxRow for whole columns),
// 0 when none.
int maxFormulaRow(const QString& formula, const QString& sheetName, bool unqualifiedIsSheet);

} // namespace xlsx
