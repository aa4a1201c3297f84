#pragma once

// Internal model of an open workbook: the active sheet is held as rows in a vector indexed
// by row number, and everything anchored to a row (cells, merges, links, notes) lives in
// that row, so inserting or removing rows moves it without renumbering. What is not
// anchored to one row (conditional formats, validations, names, drawings, charts, page
// breaks) is shifted at each edit; templates hold few of those.

#include "reports/xlsx/CellRef.h"
#include "reports/xlsx/Deflate.h"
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

// The area a sheet's rows and merged cells cover, for its dimension element.
struct Cover
{
    int minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;
    void add(int r1, int r2, int c1, int c2);
    void add(const Cover& other);
};

// A piece of a conditional format or validation range on a pattern row, copied with it.
struct PatternPiece
{
    std::vector<RangeBlock>* blocks;
    size_t index;
    CellRange rel; // rows relative to the first pattern row
};

// Adds `piece` to `pieces`, joining it with a piece it touches so that repeated copies of
// one pattern row stay a single range. False when `pieces` already covered it.
bool addPiece(std::vector<CellRange>& pieces, const CellRange& piece);

// Rows added one after another at one place (BeginRows .. EndRows). Each row goes to a
// compressed piece of the sheet part once the next one starts; only their count, the
// covered area and the compressed text stay in memory. Patterns with notes or links are
// copied in the row model instead, as InsertAndCopyRows does.
struct RowBlock
{
    bool active = false; // between BeginRows and EndRows
    bool inModel = false;
    int firstPattern = 0;
    int patternCount = 0;
    int dest = 0;            // where the rows go in, numbered as before EndRows
    int count = 0;           // rows added
    int start = 0;           // first row of the block once it is in place (EndRows), else 0
    qint64 bottomBefore = 0; // last row used below the insertion point, before any row
    std::vector<std::unique_ptr<Row>> patterns;
    std::vector<PatternPiece> patternPieces;
    std::vector<PatternPiece> pieces; // copies made, rows relative to `dest`
    std::unique_ptr<Row> current;     // the row being filled (dest + count - 1)
    QHash<int, QString> currentTexts; // its spooled strings, readable until it is written
    std::unique_ptr<Deflater> rowsOut;
    std::unique_ptr<Deflater> mergesOut;
    Deflated rowsXml;
    Deflated mergesXml;
    int mergeCount = 0;
    int stringRefs = 0;
    Cover cover; // in final row numbers

    bool streaming() const { return (active || start > 0) && !inModel; }
    int end() const { return start + count - 1; }
};

// Shared strings made after a row block began: written at once to a compressed piece of
// the strings part, so that a long list of distinct texts is not held. Repeated texts are
// found in a bounded table that is emptied when full: a text seen again later is stored
// once more, which readers accept, while memory stays bounded.
struct StringSpool
{
    int base = -1; // index of the first spooled string; -1 before any block
    int count = 0;
    QByteArray prefix; // namespace prefix of the strings part's elements
    std::unique_ptr<Deflater> out;
    QHash<QString, int> recent;
    QHash<int, QString> kept; // texts of model cells, which can still be read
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

    // Rows streamed at one place, and the strings made meanwhile (RowStream.cpp).
    detail::RowBlock stream;
    detail::StringSpool spool;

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
    struct SaveState;
    detail::Package buildPackage() const;
    void saveSheet(SaveState& st) const;
    QByteArray legacyDrawingXml(SaveState& st) const;
    void requestFullCalc(SaveState& st) const;
    void saveStyles(SaveState& st) const;
    QByteArray sheetXml(int* sstRefs) const;
    QByteArray sstXml(int sheetRefs) const;
    // The part as stored: the spooled pieces spliced in at their markers.
    detail::Deflated sstPartData(int sheetRefs) const;
    // One row's <row> element and its merged cells and links, as the sheet holds them.
    void rowXml(QByteArray& out, const Row& row, int r, detail::Cover& cover, int& sstRefs) const;
    void mergesXml(QByteArray& out, const Row& row, int r, detail::Cover& cover, int& count) const;
    void linksXml(QByteArray& out, const Row& row, int r) const;

    // Editing (SheetEdit.cpp).
    Row& rowAt(int row);
    const Row* rowIf(int row) const;
    detail::Cell& cellAt(int row, int col);
    const detail::Cell* cellIf(int row, int col) const;
    int lastUsedRow() const;
    int stringId(const QString& text);
    QString stringText(int id) const;

    // Row blocks (RowStream.cpp).
    void beginRows(int firstPattern, int lastPattern, int dest);
    int addRow(int pattern);
    void endRows();
    void writeCurrentRow();
    // Whether `row` is one already written to the block's compressed rows.
    bool rowStreamed(int row) const;
    // Throws unless cells of `row` can be changed now.
    void requireEditable(int row) const;
    int streamedStringId(const QString& text);
    int spoolString(const QString& text);
    void checkRowEdit(const RowEdit& edit) const;
    void applyRowEdit(const RowEdit& edit);
    void moveRows(const RowEdit& edit);
    void shiftRangeBlocks(const RowEdit& edit);
    void shiftNamesAndCharts(const RowEdit& edit);
    void shiftAnchors(const RowEdit& edit);
    void shiftRowBreaks(const RowEdit& edit);
    void insertCopies(int first, int last, int dest, int count);
    // Throws unless row `r` of the patterns first..last can be copied: no formulas, no
    // merged cells running below the patterns.
    void requireCopyable(const Row& row, int r, int first, int last) const;
    // The parts of conditional-format and validation ranges on rows first..last, their
    // rows relative to `first`: what each copy of those rows takes along.
    std::vector<detail::PatternPiece> rangePiecesIn(int first, int last);
    void deleteRows(int row, int count);
    QString addRelationship(const QString& type, const QString& target, bool external);

    // Notes (Notes.cpp).
    QByteArray commentsXml() const;
    QByteArray vmlXml(const QSet<int>& usedBlocks) const;
    int noteCount() const;
};

} // namespace xlsx
