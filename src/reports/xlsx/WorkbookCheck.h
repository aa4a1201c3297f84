#pragma once

#include <QString>
#include <QStringList>

namespace xlsx {

// Structural checks of a saved .xlsx that spreadsheet programs are strict about and that
// lenient readers do not catch: zip layout (no duplicates, folders, data descriptors or
// zip64; content types first), one content type per part, relationship targets, no
// calculation chain, rows and cells in ascending order, formats and shared strings in
// range, merged ranges not overlapping, dimension covering the cells, notes with their
// drawing, and VML shape ids unique in the workbook. Returns the problems found (empty
// when the file is sound).
QStringList checkWorkbook(const QString& path);

} // namespace xlsx
