// Cell notes: the comments part and the VML drawing that Excel needs to show them.

#include "common/AppError.h"
#include "reports/xlsx/WorkbookImpl.h"
#include "reports/xlsx/XlsxText.h"

#include <QRegularExpression>

#include <algorithm>

namespace xlsx {

using namespace detail;

namespace {

const QString NoteAuthor = QStringLiteral("Rondas");

// The comments part is rewritten with the main namespace as default.
void dropPrefixes(pugi::xml_node node)
{
    // Walks element children only, renaming each prefixed element to its local name so that "x:r"
    // becomes "r", then recursing into it. Text nodes and attributes are left as they are. The
    // change is made in the parsed tree, so it must run before the text is printed.
    for (pugi::xml_node c : node.children()) {
        if (c.type() != pugi::node_element)
            continue;
        const QByteArray local(localName(c));
        if (local != c.name())
            c.set_name(local.constData());
        dropPrefixes(c);
    }
}

// Wraps the escaped text in a single t element. xml:space="preserve" is added only when
// needsPreserve asks for it for the stored form.
QByteArray noteTextXml(const QString& text)
{
    const QString stored = escapeCellText(text);
    return QByteArray("<t") + (needsPreserve(stored) ? " xml:space=\"preserve\"" : "") + '>' +
           xmlText(stored) + "</t>";
}

// VML is written with any namespace prefix ("x:Row", "ns2:Row"...): tags are found by
// their local name.
QRegularExpression tagPattern(const char* local)
{
    // Group 1 is the opening tag, group 2 the text between the tags (no markup allowed), group 3
    // the closing tag. The prefixes of the two tags are matched independently. For "Row",
    // "<x:Row>3</x:Row>" gives group 2 = "3".
    return QRegularExpression(QStringLiteral("(<(?:[\\w.-]+:)?%1>)([^<]*)(</(?:[\\w.-]+:)?%1>)")
                                  .arg(QLatin1StringView(local)));
}

// Replaces the text of the first matching tag only, and returns the shape unchanged when the tag
// is absent. The round trip through QString keeps the capture offsets, which are in UTF-16 units,
// valid for the replace.
QByteArray replaceTag(const QByteArray& shape, const char* local, const QByteArray& value)
{
    QString text = QString::fromUtf8(shape);
    const QRegularExpressionMatch m = tagPattern(local).match(text);
    if (!m.hasMatch())
        return shape;
    text.replace(m.capturedStart(2), m.capturedLength(2), QString::fromUtf8(value));
    return text.toUtf8();
}

// Returns the trimmed text of the first matching tag, or an empty array when there is none; toInt
// then reports failure through its ok flag.
QByteArray tagValue(const QByteArray& shape, const char* local)
{
    const QRegularExpressionMatch m = tagPattern(local).match(QString::fromUtf8(shape));
    return m.hasMatch() ? m.captured(2).trimmed().toUtf8() : QByteArray();
}

} // namespace

// Fills each row's note list from the comments part, then attaches the VML shape of each note. For
// comments, every matching relationship overwrites commentsPart, so the last one wins; for VML,
// only the first is kept.
void Workbook::Impl::loadNotes()
{
    for (const Relationship& r : sheetRels) {
        if (r.type == QLatin1StringView(reltype::comments) && !r.external && pkg.has(r.part))
            commentsPart = r.part;
        if (vmlPart.isEmpty() && r.type == QLatin1StringView(reltype::vmlDrawing) && !r.external &&
            pkg.has(r.part))
            vmlPart = r.part;
    }
    // Authors are referred to by position, so their order in the part must be kept.
    if (!commentsPart.isEmpty()) {
        pugi::xml_document doc;
        parseXml(doc, pkg.read(commentsPart), commentsPart);
        const pugi::xml_node root = doc.document_element();
        QStringList authors;
        for (pugi::xml_node a : childNamed(root, "authors").children()) {
            if (isNamed(a, "author"))
                authors << qs(a.text().get());
        }
        for (pugi::xml_node c : childNamed(root, "commentList").children()) {
            if (!isNamed(c, "comment"))
                continue;
            // Comments whose ref does not parse as a cell name are dropped.
            int r = 0, col = 0;
            if (!parseCellName(qs(c.attribute("ref").value()), &r, &col))
                continue;
            Note note;
            note.col = col;
            // A missing authorId gives -1; that, or an index past the list, leaves the author
            // empty.
            const int author = c.attribute("authorId").as_int(-1);
            note.author = author >= 0 && author < authors.size() ? authors[author] : QString();
            pugi::xml_node text = childNamed(c, "text");
            // Prefixes are removed so the text can sit under the default-namespace root that
            // commentsXml writes.
            dropPrefixes(text);
            note.textXml = printChildren(text);
            // Each row's notes stay sorted by column. A second comment for the same cell replaces
            // the first. With columns 2 and 5 present, column 3 is inserted before 5.
            std::vector<Note>& notes = rowAt(r).notes;
            auto it = std::find_if(notes.begin(), notes.end(),
                                   [&](const Note& n) { return n.col >= col; });
            if (it != notes.end() && it->col == col)
                *it = note;
            else
                notes.insert(it, note);
            hasNotes = true;
        }
    }
    if (vmlPart.isEmpty())
        return;
    const QString vml = QString::fromUtf8(pkg.read(vmlPart));
    // Group 1 captures the prefix. The following whitespace, '>' or '/' keeps "shapetype" and
    // "shapelayout" from matching.
    static const QRegularExpression shapeOpen(QStringLiteral("<((?:[\\w.-]+:)?)shape[\\s>/]"));
    for (auto it = shapeOpen.globalMatch(vml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The close tag must use the same prefix as the open tag. A shape with no close tag ends
        // the scan and counts as another shape, so edits are refused rather than risked.
        const QString close = QStringLiteral("</") + m.captured(1) + QStringLiteral("shape>");
        const qsizetype end = vml.indexOf(close, m.capturedStart());
        if (end < 0) {
            vmlHasOtherShapes = true;
            break;
        }
        const QByteArray shape =
            vml.mid(m.capturedStart(), end + close.size() - m.capturedStart()).toUtf8();
        // Non-note shapes set the flag, but the loop goes on so that later note shapes still find
        // their notes.
        if (!shape.contains("ObjectType=\"Note\"")) {
            vmlHasOtherShapes = true;
            continue;
        }
        bool okRow = false, okCol = false;
        // Row and Column are zero-based in the VML, while note columns are 1-based, hence col0 + 1
        // below. A shape without a readable position is dropped.
        const int row0 = tagValue(shape, "Row").toInt(&okRow);
        const int col0 = tagValue(shape, "Column").toInt(&okCol);
        if (!okRow || !okCol)
            continue;
        // rows[i] holds sheet row i + 1, the same indexing that commentsXml uses. A shape whose
        // row or column has no note is not kept, so it is not written back.
        if (size_t(row0) < rows.size() && rows[size_t(row0)]) {
            for (Note& n : rows[size_t(row0)]->notes) {
                if (n.col == col0 + 1) {
                    n.shape = shape;
                    // shapeRow is the row the shape came from; vmlXml shifts the anchor by the
                    // distance to the row it is written at.
                    n.shapeRow = row0;
                }
            }
        }
    }
    // Other shapes (form controls) live in the same drawing and would be lost when the
    // notes are rewritten.
    if (vmlHasOtherShapes)
        refuseRowEdits = QStringLiteral("a folha tem controlos de formulário");
}

// Total of notes over all allocated rows; vmlXml uses it to size the shape id blocks.
int Workbook::Impl::noteCount() const
{
    int n = 0;
    for (const auto& r : rows) {
        if (r)
            n += int(r->notes.size());
    }
    return n;
}

// Writes every note in row order, then column order. Authors are deduplicated in first-seen order,
// and authorId is the position in that list. Notes by A, B, A give authors A, B and ids 0, 1, 0.
// textXml is inserted as it is, because it is already XML.
QByteArray Workbook::Impl::commentsXml() const
{
    QStringList authors;
    QByteArray list;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i])
            continue;
        for (const Note& n : rows[i]->notes) {
            qsizetype author = authors.indexOf(n.author);
            if (author < 0) {
                authors << n.author;
                author = authors.size() - 1;
            }
            list += "<comment ref=\"" + u8(cellName(int(i) + 1, n.col)) + "\" authorId=\"" +
                    QByteArray::number(author) + "\"><text>" + n.textXml + "</text></comment>";
        }
    }
    QByteArray out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors>";
    for (const QString& a : authors)
        out += "<author>" + xmlText(a) + "</author>";
    return out + "</authors><commentList>" + list + "</commentList></comments>";
}

// Reserves a run of consecutive shape id blocks that does not clash with usedBlocks, then writes
// one shape per note in the same order commentsXml uses. For 1500 notes, blocks = 2; 1024 notes
// also give 2. With usedBlocks {1, 2} and one block needed, first becomes 3 and idmap data is "3".
QByteArray Workbook::Impl::vmlXml(const QSet<int>& usedBlocks) const
{
    const int notes = noteCount();
    // Shape ids come in blocks of 1024; the block numbers must be unique in the workbook.
    const int blocks = notes / 1024 + 1;
    int first = 1;
    for (;;) {
        bool free = true;
        for (int b = first; b < first + blocks; ++b)
            free = free && !usedBlocks.contains(b);
        if (free)
            break;
        ++first;
    }
    QByteArray data;
    for (int b = first; b < first + blocks; ++b)
        data += (data.isEmpty() ? "" : ",") + QByteArray::number(b);

    QByteArray out = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                     "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                     "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
                     "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"" +
                     data +
                     "\"/></o:shapelayout>"
                     "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
                     "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/>"
                     "<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";
    // Ids run on from the block start. Block 3 gives _x0000_s3073, 3074 and so on, one for each
    // note.
    int id = first * 1024 + 1;
    // The \b keeps idAttr from matching inside "o:spid", because "p" and "i" are both word
    // characters.
    static const QRegularExpression idAttr(QStringLiteral("\\bid=\"[^\"]*\""));
    static const QRegularExpression spidAttr(QStringLiteral("\\bo:spid=\"[^\"]*\""));
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i])
            continue;
        const int row0 = int(i);
        for (const Note& n : rows[i]->notes) {
            const QByteArray shapeId = "_x0000_s" + QByteArray::number(id++);
            const int col0 = n.col - 1;
            if (!n.shape.isEmpty()) {
                // The template's own note keeps its look; only its place and id change.
                const qsizetype tagEnd = n.shape.indexOf('>');
                QString open = QString::fromUtf8(n.shape.left(tagEnd));
                open.replace(idAttr, QStringLiteral("id=\"%1\"").arg(QString::fromLatin1(shapeId)));
                open.replace(spidAttr,
                             QStringLiteral("o:spid=\"%1\"").arg(QString::fromLatin1(shapeId)));
                QByteArray shape = open.toUtf8() + n.shape.mid(tagEnd);
                shape = replaceTag(shape, "Row", QByteArray::number(row0));
                shape = replaceTag(shape, "Column", QByteArray::number(col0));
                // Anchor fields 2 and 6 are the top and bottom rows. Both are shifted by how far
                // the note moved, and clamped at 0. Anchor "1, 15, 2, 10, 3, 15, 6, 4" with
                // shapeRow 3 written at row0 5 gets delta 2 and becomes "1, 15, 4, 10, 3, 15, 8,
                // 4".
                const QList<QByteArray> anchor = tagValue(shape, "Anchor").split(',');
                if (anchor.size() == 8) {
                    const int delta = row0 - n.shapeRow;
                    QByteArrayList fields;
                    for (int k = 0; k < 8; ++k) {
                        int v = anchor[k].trimmed().toInt();
                        if (k == 2 || k == 6)
                            v = std::max(0, v + delta);
                        fields << QByteArray::number(v);
                    }
                    shape = replaceTag(shape, "Anchor", fields.join(", "));
                }
                out += shape;
                continue;
            }
            // A new note's box starts one row above its cell (row 0 stays at 0), runs from the
            // next column to three columns along, and is four rows tall. A note at C5 (col0 2,
            // row0 4) gets "3, 15, 3, 10, 5, 15, 7, 4".
            const int top = row0 == 0 ? 0 : row0 - 1;
            const QByteArray anchor =
                QByteArray::number(col0 + 1) + ", 15, " + QByteArray::number(top) + ", 10, " +
                QByteArray::number(col0 + 3) + ", 15, " + QByteArray::number(top + 4) + ", 4";
            // id has already been incremented, so the z-index is the note's 1-based position among
            // all notes written.
            out += "<v:shape id=\"" + shapeId +
                   "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;"
                   "margin-top:1.5pt;width:108pt;height:59.25pt;z-index:" +
                   QByteArray::number(id - first * 1024 - 1) +
                   ";visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\">"
                   "<v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" obscured=\"t\"/>"
                   "<v:path o:connecttype=\"none\"/><v:textbox style=\"mso-direction-alt:auto\">"
                   "<div style=\"text-align:left\"></div></v:textbox>"
                   "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/>"
                   "<x:Anchor>" +
                   anchor + "</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>" +
                   QByteArray::number(row0) + "</x:Row><x:Column>" + QByteArray::number(col0) +
                   "</x:Column></x:ClientData></v:shape>";
        }
    }
    return out + "</xml>";
}

// Checks run in order: open workbook, cell range, form controls on the sheet, text length, then
// whether the row is editable. An existing note at the cell keeps its author and shape and only
// gets new text. A new note takes NoteAuthor and no shape, so vmlXml gives it the default box.
void Workbook::SetCellComment(int row, int col, const QString& text)
{
    if (!d)
        throw AppError(QStringLiteral("Não há nenhum livro Excel aberto."));
    if (row < 1 || row > MaxRow || col < 1 || col > MaxCol)
        throw AppError(
            QStringLiteral("Célula fora da folha: linha %1, coluna %2.").arg(row).arg(col));
    if (d->vmlHasOtherShapes)
        throw AppError(QStringLiteral("Não é possível acrescentar notas à folha \"%1\": tem "
                                      "controlos de formulário.")
                           .arg(d->sheetName));
    // The limit applies to the text as given, before escaping.
    if (text.size() > MaxCellText)
        throw AppError(QStringLiteral("O texto da nota da célula %1 tem mais de %2 caracteres.")
                           .arg(cellName(row, col))
                           .arg(MaxCellText));
    d->requireEditable(row);
    // A note needs its shape written with the others; a row being streamed has none.
    if (d->stream.active && d->stream.streaming() && row >= d->stream.dest)
        throw AppError(QStringLiteral("Erro interno: a linha %1 da folha \"%2\" é escrita sem "
                                      "notas.")
                           .arg(row)
                           .arg(d->sheetName));
    std::vector<Note>& notes = d->rowAt(row).notes;
    auto it = std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return n.col >= col; });
    if (it != notes.end() && it->col == col) {
        it->textXml = noteTextXml(text);
    } else {
        Note n;
        n.col = col;
        n.author = NoteAuthor;
        n.textXml = noteTextXml(text);
        notes.insert(it, std::move(n));
    }
    d->notesDirty = true;
    d->hasNotes = true;
}

// Rebuilds plain text from the stored XML: top-level t elements, plus the first t of each r run.
// Run formatting is dropped. The result is empty when the row or note does not exist.
// requireEditable is checked even though this only reads.
QString Workbook::cellComment(int row, int col) const
{
    if (!d)
        throw AppError(QStringLiteral("Não há nenhum livro Excel aberto."));
    d->requireEditable(row);
    const Row* r = d->rowIf(row);
    if (!r)
        return {};
    for (const Note& n : r->notes) {
        if (n.col != col)
            continue;
        pugi::xml_document frag;
        frag.load_buffer(n.textXml.constData(), size_t(n.textXml.size()),
                         pugi::parse_default | pugi::parse_fragment | pugi::parse_ws_pcdata_single);
        QString s;
        for (pugi::xml_node c : frag.children()) {
            if (isNamed(c, "t"))
                s += qs(c.text().get());
            else if (isNamed(c, "r"))
                s += qs(childNamed(c, "t").text().get());
        }
        return unescapeCellText(s);
    }
    return {};
}

} // namespace xlsx
