#pragma once

#include "reports/xlsx/FormatDef.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace xlsx {

// An .xlsx workbook opened for filling a report template. Every cell operation works on
// the sheet that was active when the file was loaded; rows and columns count from 1.
// The parts this class does not edit are written back exactly as they were read.
// Every failure throws AppError with a message for the user.
class Workbook
{
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Loads the whole workbook; a workbook already open is released first.
    void OpenFile(const QString& path);
    bool isOpen() const;
    // Writes the complete workbook to `path`, replacing a file of that name. On failure
    // nothing is left at `path` that was not there before.
    void Save(const QString& path);
    void CloseFile();

    QString activeSheetName() const;
    // Last row that holds anything (cells, row formats, notes), 0 for an empty sheet.
    int lastRow() const;

    // The cell takes the value and keeps its format. An empty text leaves the cell blank.
    void setCellValue(int row, int col, const QString& text);
    void setCellValue(int row, int col, qint64 value);
    // The stored value: QString, qint64, double, bool, or invalid for a blank cell.
    QVariant cellValue(int row, int col) const;

    // Inserts `count` copies of rows first..last before `destRow`, with their contents,
    // formats, heights, merged cells, notes and links; the rows from `destRow` down move
    // down, and so does everything that refers to them.
    void InsertAndCopyRows(int firstRow, int lastRow, int destRow, int count);
    // Removes rows row..row+count-1; the rows below move up.
    void DeleteRows(int row, int count);

    // The bulk of a report, filled row after row. BeginRows takes rows first..last as
    // patterns. Each AddRow adds a copy of one of them (contents, formats, height, merged
    // cells, and the conditional formats and validations over it) at destRow and down,
    // as InsertAndCopyRows would, and returns its row for setCellValue and setCellFormat.
    // EndRows puts the rows from destRow down below the added rows and removes the
    // patterns, as DeleteRows would. A row goes to the file's compressed text as soon as
    // the next one is added; from then on it cannot be read or changed, and until EndRows
    // only the rows above destRow and the row just added can be. Rows cannot be inserted
    // or removed at or above the block once it is written. One block of rows a workbook; Save
    // ends an open one.
    void BeginRows(int firstPattern, int lastPattern, int destRow);
    int AddRow(int patternRow);
    void EndRows();

    // The format the cell is shown with (its own, else its row's or column's).
    FormatDef GetCellFormatDef(int row, int col) const;
    // Index of the format the cell is shown with (0 = the default format).
    int cellFormat(int row, int col) const;
    int formatCount() const;
    // Index (8-63) of the palette colour nearest to the given colour.
    int NearestColorIndex(int red, int green, int blue) const;
    // Palette index nearest to the colour as shown (theme and tint applied).
    int colorIndex(const XlsColor& color) const;
    // 0xRRGGBB of a palette entry.
    quint32 paletteColor(int index) const;
    // Index of the format in the workbook, adding it when new; equal records give one index.
    int AddFormat(const FormatDef& format);
    void setCellFormat(int row, int col, int formatIndex);

    // Attaches a note with the text to the cell, replacing a note it had.
    void SetCellComment(int row, int col, const QString& text);
    QString cellComment(int row, int col) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace xlsx
