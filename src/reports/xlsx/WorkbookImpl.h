#pragma once

// Internal model of an open workbook: the active sheet is held as rows in a vector indexed
// by row number, and everything anchored to a row (cells, merges, links, notes) lives in
// that row, so inserting or removing rows moves it without renumbering. What is not
// anchored to one row (conditional formats, validations, names, drawings, charts, page
// breaks) is shifted at each edit; templates hold few of those.

#include "reports/xlsx/CellRef.h"
#include "reports/xlsx/Package.h"
#include "reports/xlsx/Styles.h"
#include "reports/xlsx/Workbook.h"

#include <QHash>
#include <QSet>

#include <pugixml.hpp>

#include <memory>
#include <vector>

namespace xlsx {

namespace detail {

struct Cell
{
    int col = 0;
    int style = -1;   // the s attribute, -1 when absent
    QByteArray type;  // the t attribute
    QByteArray attrs; // other attributes, serialised (` cm="1"`)
    QByteArray inner; // child elements, serialised (<v>3</v>, <f>..</f>, <is>..</is>)
    bool formula = false;
};

struct Merge
{
    int c1 = 0;
    int c2 = 0;
    int rows = 1; // rows spanned from the anchoring row down
};

struct Link
{
    int c1 = 0;
    int c2 = 0;
    int rows = 1;
    QByteArray attrs; // attributes other than ref and r:id, serialised
    QString relId;    // relationship of an external target, or empty
};

struct Note
{
    int col = 0;
    QString author;
    QByteArray textXml; // content of <text>
    QByteArray shape;   // the template's VML shape of the note, when it had one
    int shapeRow = 0;   // 0-based row the shape was anchored to
};

struct Row
{
    bool present = false;    // written as a <row> element
    QByteArray attrs;        // row attributes other than r and spans
    std::vector<Cell> cells; // ascending columns
    std::vector<Merge> merges;
    std::vector<Link> links;
    std::vector<Note> notes;
};

// A list of ranges with its element (conditional formatting, data validation).
struct RangeBlock
{
    pugi::xml_node node;
    std::vector<CellRange> pieces;
    std::vector<pugi::xml_node> formulas; // formula texts that refer to this sheet
};

struct Anchor
{
    pugi::xml_node fromRow, fromOff, toRow, toOff;
    bool twoCell = false;
    bool resize = true; // moves and sizes with cells
};

} // namespace detail

struct Workbook::Impl
{
    using Row = detail::Row;

    // Package and its structure.
    detail::Package pkg;
    QString path;
    pugi::xml_document contentTypes;
    bool contentTypesDirty = false;
    QString workbookPart;
    pugi::xml_document workbookDoc;
    bool workbookDirty = false;
    std::vector<detail::Relationship> workbookRels;
    bool workbookRelsDirty = false;
    QString sheetPart;
    QString sheetName;
    int sheetIndex = 0;

    // Styles and strings.
    detail::Styles styles;
    QString stylesPart;
    QString sstPart;
    pugi::xml_document sstDoc;
    bool sstExists = false;
    std::vector<QString> strings;    // text of every entry, for reading
    QHash<QString, int> stringIndex; // plain entries, for reuse
    int sstOriginalCount = 0;        // all references in the workbook when loaded
    int sstOriginalSheetRefs = 0;    // references from the active sheet when loaded
    int sstOriginalUnique = 0;

    // The active sheet.
    pugi::xml_document sheetDoc;
    QByteArray prefix;                      // namespace prefix of the sheet's elements
    QByteArray relPrefix;                   // prefix bound to the relationships namespace
    std::vector<std::unique_ptr<Row>> rows; // index = row - 1
    int maxMergeRows = 1;
    int maxLinkRows = 1;
    std::vector<detail::RangeBlock> condFormats;
    std::vector<detail::RangeBlock> validations;
    pugi::xml_node validationsNode;
    pugi::xml_node rowBreaks;
    struct ColStyle
    {
        int min, max, style;
    };
    std::vector<ColStyle> colStyles;
    std::vector<detail::Relationship> sheetRels;
    bool sheetRelsDirty = false;
    bool sheetDirty = false;
    int formulaMaxRow = 0; // rows at or above are read by formulas
    bool hasFormulas = false;
    QString refuseRowEdits; // why rows cannot be inserted or removed here, if so

    // Notes.
    QString commentsPart;
    QString vmlPart;
    bool notesDirty = false;
    bool hasNotes = false; // a note was loaded or added (counting them costs a pass)
    bool vmlHasOtherShapes = false;

    // Drawing anchors of the sheet and chart ranges that read it.
    QString drawingPart;
    pugi::xml_document drawingDoc;
    bool drawingDirty = false;
    std::vector<detail::Anchor> anchors;
    struct ChartPart
    {
        QString part;
        std::unique_ptr<pugi::xml_document> doc;
        std::vector<pugi::xml_node> formulas;
        bool dirty = false;
    };
    std::vector<ChartPart> charts;
    std::vector<pugi::xml_node> definedNames; // pcdata of names that refer to the sheet

    // Loading (Workbook.cpp).
    void load(const QString& file);
    void loadWorkbookStructure();
    void loadStrings();
    void loadSheet();
    void loadSheetData(pugi::xml_node sheetData);
    void loadNotes();
    void loadDrawing();
    void loadCharts();
    void scanOtherSheetsFormulas();

    // Saving (Workbook.cpp).
    QByteArray buildFile() const;
    QByteArray sheetXml(int* sstRefs) const;
    QByteArray sstXml(int sheetRefs) const;

    // Editing (SheetEdit.cpp).
    Row& rowAt(int row);
    const Row* rowIf(int row) const;
    detail::Cell& cellAt(int row, int col);
    const detail::Cell* cellIf(int row, int col) const;
    int lastUsedRow() const;
    int stringId(const QString& text);
    void checkRowEdit(const RowEdit& edit) const;
    void applyRowEdit(const RowEdit& edit);
    void insertCopies(int first, int last, int dest, int count);
    void deleteRows(int row, int count);
    QString addRelationship(const QString& type, const QString& target, bool external);

    // Notes (Notes.cpp).
    QByteArray commentsXml() const;
    QByteArray vmlXml(const QSet<int>& usedBlocks) const;
    int noteCount() const;
};

} // namespace xlsx
