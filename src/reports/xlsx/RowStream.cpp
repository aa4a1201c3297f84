// Rows added one after another at one place of the active sheet, written to a compressed
// piece of the sheet part as they are filled, and the shared strings made meanwhile.

#include "common/AppError.h"
#include "common/Logging.h"
#include "reports/xlsx/WorkbookImpl.h"
#include "reports/xlsx/XlsxText.h"

#include <algorithm>

namespace xlsx {

using namespace detail;

namespace {

// Distinct texts remembered at once while rows stream; a long list of read times would
// otherwise hold every one of them.
constexpr int RecentStringLimit = 65536;

// Joins a copied piece with the last copy of the same pattern piece when they touch.
void addCopy(std::vector<PatternPiece>& pieces, const PatternPiece& piece)
{
    // Scans from the newest piece backward, and only the first piece with the same block, index
    // and columns is tried. It is widened when the rows touch or overlap; otherwise the search
    // stops and the new piece is appended.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        if (it->blocks != piece.blocks || it->index != piece.index || it->rel.c1 != piece.rel.c1 ||
            it->rel.c2 != piece.rel.c2)
            continue;
        // Touching includes adjacency: a stored piece at offsets 0..2 and a new piece at 3..3 pass
        // both tests (3 <= 3, 3 >= -1) and become one piece at 0..3.
        if (piece.rel.r1 <= it->rel.r2 + 1 && piece.rel.r2 >= it->rel.r1 - 1) {
            it->rel.r1 = std::min(it->rel.r1, piece.rel.r1);
            it->rel.r2 = std::max(it->rel.r2, piece.rel.r2);
            return;
        }
        // An older piece of the same pattern is not considered once the newest one fails to touch,
        // so pieces are never joined across a gap.
        break;
    }
    pieces.push_back(piece);
}

} // namespace

// A zero minRow or minCol means nothing has been added yet, so the first value is taken as it is
// rather than through min. Columns are widened only when c1 is positive, so a row-only span leaves
// the column bounds alone.
void Cover::add(int r1, int r2, int c1, int c2)
{
    minRow = minRow == 0 ? r1 : std::min(minRow, r1);
    maxRow = std::max(maxRow, r2);
    if (c1 > 0) {
        minCol = minCol == 0 ? c1 : std::min(minCol, c1);
        maxCol = std::max(maxCol, c2);
    }
}

void Cover::add(const Cover& other)
{
    // An empty cover is skipped: passing its zero minRow on would make this cover's minRow zero,
    // which reads as empty again.
    if (other.minRow == 0)
        return;
    add(other.minRow, other.maxRow, other.minCol, other.maxCol);
}

// A sheet takes one block of rows. An open block, or a finished one (start > 0), refuses a second.
// The patterns must lie within 1..MaxRow, and the destination must lie strictly below the last
// pattern.
void Workbook::Impl::beginRows(int firstPattern, int lastPattern, int dest)
{
    if (stream.active || stream.start > 0)
        throw AppError(QStringLiteral("Erro interno: a folha \"%1\" já recebeu um bloco de "
                                      "linhas.")
                           .arg(sheetName));
    if (firstPattern < 1 || lastPattern < firstPattern || lastPattern > MaxRow)
        throw AppError(QStringLiteral("Linhas a copiar inválidas: %1 a %2.")
                           .arg(firstPattern)
                           .arg(lastPattern));
    if (dest <= lastPattern || dest > MaxRow)
        throw AppError(QStringLiteral("Linha de destino inválida: %1.").arg(dest));

    // Each non-empty pattern row is snapshotted; a null slot stands for an empty pattern and
    // yields an empty row later.
    RowBlock b;
    b.firstPattern = firstPattern;
    b.patternCount = lastPattern - firstPattern + 1;
    b.dest = dest;
    b.patterns.resize(size_t(b.patternCount));
    for (int r = firstPattern; r <= lastPattern; ++r) {
        const Row* row = rowIf(r);
        if (!row)
            continue;
        requireCopyable(*row, r, firstPattern, lastPattern);
        // Notes and links need their parts and relationships made per copy: such patterns
        // are copied in the row model.
        b.inModel = b.inModel || !row->notes.empty() || !row->links.empty();
        b.patterns[size_t(r - firstPattern)] = std::make_unique<Row>(*row);
    }
    // Conditional-format and validation pieces that cross the patterns, with rows kept as offsets
    // from firstPattern.
    b.patternPieces = rangePiecesIn(firstPattern, lastPattern);
    // Refuses at once what the insertion would refuse at the end.
    checkRowEdit({RowEdit::Kind::Insert, dest, 1});
    // The lowest row the sheet reaches before any streamed row, with merges counted as possibly
    // reaching maxMergeRows - 1 rows past the last used row, and never above dest - 1. Example:
    // last used row 20, maxMergeRows 3, dest 10 gives max(22, 9) = 22. addRow adds the streamed
    // count to this to stay within MaxRow.
    b.bottomBefore = std::max(lastUsedRow() + maxMergeRows - 1, dest - 1);
    // Only a block that bypasses the row model gets deflaters. The string spool starts once, at
    // the current count of shared strings, so spooled ids follow the existing ones, and it takes
    // the existing sst root's prefix.
    if (!b.inModel) {
        b.rowsOut = std::make_unique<Deflater>();
        b.mergesOut = std::make_unique<Deflater>();
        if (spool.base < 0) {
            spool.base = int(strings.size());
            if (sstExists)
                spool.prefix = prefixOf(sstDoc.document_element());
            spool.out = std::make_unique<Deflater>();
        }
    }
    b.active = true;
    stream = std::move(b);
}

int Workbook::Impl::addRow(int pattern)
{
    if (!stream.active)
        throw AppError(QStringLiteral("Erro interno: não há nenhum bloco de linhas aberto."));
    if (pattern < stream.firstPattern || pattern >= stream.firstPattern + stream.patternCount)
        throw AppError(QStringLiteral("Linha modelo inválida: %1.").arg(pattern));
    // In-model blocks insert each copy straight into the row model at the next row below dest and
    // return that row.
    if (stream.inModel) {
        const int row = stream.dest + stream.count;
        insertCopies(pattern, pattern, row, 1);
        ++stream.count;
        return row;
    }
    // Example: with bottomBefore 22 and three rows streamed, the fourth needs 22 + 3 + 1 = 26
    // rows.
    if (stream.bottomBefore + stream.count + 1 > MaxRow)
        throw AppError(QStringLiteral("Não é possível inserir linhas na folha \"%1\": a folha "
                                      "passaria de %2 linhas.")
                           .arg(sheetName)
                           .arg(MaxRow));
    // The previous row is written out before the next is made, so at most one streamed row is held
    // in memory.
    writeCurrentRow();
    const Row* src = stream.patterns[size_t(pattern - stream.firstPattern)].get();
    stream.current = src ? std::make_unique<Row>(*src) : std::make_unique<Row>();
    // Every pattern piece covering this pattern's offset gets a one-row copy at the new row's
    // offset from dest; addCopy folds consecutive copies into one range.
    const int j = pattern - stream.firstPattern;
    for (const PatternPiece& p : stream.patternPieces) {
        if (p.rel.r1 <= j && j <= p.rel.r2)
            addCopy(stream.pieces,
                    {p.blocks, p.index, {stream.count, p.rel.c1, stream.count, p.rel.c2}});
    }
    ++stream.count;
    return stream.dest + stream.count - 1;
}

void Workbook::Impl::writeCurrentRow()
{
    // Nothing is pending before the first addRow or right after a row was written.
    if (!stream.current)
        return;
    // Numbered as the row ends up: the patterns above it are taken out at the end.
    const int r = stream.dest - stream.patternCount + stream.count - 1;
    rowXml(stream.rowsOut->buffer(), *stream.current, r, stream.cover, stream.stringRefs);
    stream.rowsOut->written();
    // Merges go to their own compressed stream, and only for rows that have any.
    if (!stream.current->merges.empty()) {
        mergesXml(stream.mergesOut->buffer(), *stream.current, r, stream.cover, stream.mergeCount);
        stream.mergesOut->written();
    }
    // The current row's texts are dropped with it, so stringText no longer finds them.
    stream.current.reset();
    stream.currentTexts.clear();
}

void Workbook::Impl::endRows()
{
    if (!stream.active)
        throw AppError(QStringLiteral("Erro interno: não há nenhum bloco de linhas aberto."));
    // In-model copies are already in place; only the patterns are removed, and start records where
    // the first copy ends up.
    if (stream.inModel) {
        stream.active = false;
        deleteRows(stream.firstPattern, stream.patternCount);
        stream.start = stream.dest - stream.patternCount;
        return;
    }
    writeCurrentRow();
    stream.rowsXml = stream.rowsOut->finish(false);
    stream.mergesXml = stream.mergesOut->finish(false);
    stream.rowsOut.reset();
    stream.mergesOut.reset();
    stream.active = false;
    // The insertion shifts everything below dest and all dependent features; the block's own slots
    // are created but left null, since their content lives in rowsXml.
    if (stream.count > 0) {
        // The rows below move down past the block, which stays empty in the row model.
        const RowEdit edit{RowEdit::Kind::Insert, stream.dest, stream.count};
        checkRowEdit(edit);
        applyRowEdit(edit);
        const size_t needed = size_t(stream.dest) - 1 + size_t(stream.count);
        if (rows.size() < needed)
            rows.resize(needed);
        // Pattern pieces become absolute rows below dest here; the deleteRows that follows shifts
        // them up with everything else.
        for (const PatternPiece& p : stream.pieces) {
            RangeBlock& b = (*p.blocks)[p.index];
            if (addPiece(b.pieces,
                         {stream.dest + p.rel.r1, p.rel.c1, stream.dest + p.rel.r2, p.rel.c2}))
                b.node.attribute("sqref").set_value(u8(sqrefText(b.pieces)).constData());
        }
    }
    stream.pieces.clear();
    stream.patterns.clear();
    // The patterns go; the block's rows were numbered for that. From here on the rows up to
    // the block's last cannot move.
    deleteRows(stream.firstPattern, stream.patternCount);
    sheetDirty = true;
    // With nothing streamed the block is reset whole, so start is zero and a later beginRows is
    // accepted.
    if (stream.count == 0) {
        // Nothing was written out: the sheet is as free as before.
        stream = RowBlock();
        return;
    }
    stream.start = stream.dest - stream.patternCount;
    qCDebug(lcReports).nospace() << "sheet \"" << sheetName << "\": " << stream.count
                                 << " rows streamed from row " << stream.start << ", "
                                 << stream.rowsXml.size << " bytes of rows deflated to "
                                 << stream.rowsXml.compressedSize() << ", " << spool.count
                                 << " strings spooled";
}

bool Workbook::Impl::rowStreamed(int row) const
{
    // While a block is open, rows from dest up to, but not including, the current row are already
    // written; after endRows the streamed rows are start..end().
    if (!stream.streaming())
        return false;
    if (stream.active)
        return row >= stream.dest && row < stream.dest + stream.count - 1;
    return row >= stream.start && row <= stream.end();
}

void Workbook::Impl::requireEditable(int row) const
{
    if (!stream.streaming())
        return;
    // While open, rows above dest and the current (last added) row may change; every other row at
    // or below dest refuses.
    if (stream.active) {
        if (row < stream.dest || (stream.current && row == stream.dest + stream.count - 1))
            return;
        throw AppError(QStringLiteral("Erro interno: a linha %1 da folha \"%2\" não pode ser "
                                      "alterada enquanto se escrevem as linhas seguintes.")
                           .arg(row)
                           .arg(sheetName));
    }
    if (rowStreamed(row))
        throw AppError(QStringLiteral("Erro interno: a linha %1 da folha \"%2\" já foi escrita.")
                           .arg(row)
                           .arg(sheetName));
}

int Workbook::Impl::streamedStringId(const QString& text)
{
    // Existing and model strings first, then the bounded recent spool cache, then a new spooled
    // entry.
    if (const auto it = stringIndex.constFind(text); it != stringIndex.cend())
        return *it;
    if (const auto it = spool.recent.constFind(text); it != spool.recent.cend())
        return *it;
    const int id = spoolString(text);
    // The cache is emptied whole at its limit, so a text seen again after that is spooled once
    // more under a new id.
    if (spool.recent.size() >= RecentStringLimit)
        spool.recent.clear();
    spool.recent.insert(text, id);
    return id;
}

int Workbook::Impl::spoolString(const QString& text)
{
    // Ids continue from the model's strings: base plus the number spooled so far.
    const int id = spool.base + spool.count;
    const QString stored = escapeCellText(text);
    const QByteArray& p = spool.prefix;
    // Example: with prefix "x:" the entry is written as an x:si element wrapping an x:t element,
    // matching the existing sst's namespace prefix.
    QByteArray xml = '<' + p + "si><" + p + 't';
    if (needsPreserve(stored))
        xml += " xml:space=\"preserve\"";
    xml += '>' + xmlText(stored) + "</" + p + "t></" + p + "si>";
    spool.out->write(xml);
    ++spool.count;
    return id;
}

QString Workbook::Impl::stringText(int id) const
{
    // Model strings, then the current streamed row's texts, then spooled texts kept for reading;
    // an unknown id gives an empty QString.
    if (id >= 0 && size_t(id) < strings.size())
        return strings[size_t(id)];
    if (const auto it = stream.currentTexts.constFind(id); it != stream.currentTexts.cend())
        return *it;
    return spool.kept.value(id);
}

} // namespace xlsx
