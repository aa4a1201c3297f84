// Row insertion and removal on the active sheet, and the cell/row accessors.

#include "common/AppError.h"
#include "reports/xlsx/WorkbookImpl.h"

#include <algorithm>

namespace xlsx {

using namespace detail;

namespace {

// Portuguese phrase for one row or a range of rows, used in error messages.
QString rowsText(int first, int last)
{
    return first == last ? QStringLiteral("a linha %1").arg(first)
                         : QStringLiteral("as linhas %1 a %2").arg(first).arg(last);
}

void setIntText(pugi::xml_node n, int v)
{
    n.text().set(v);
}

} // namespace

// Adds `piece` to `pieces`, joining it with a piece it touches so that repeated copies of
// one pattern row stay a single range.
bool detail::addPiece(std::vector<CellRange>& pieces, const CellRange& piece)
{
    // Only pieces spanning the same columns can join. A piece already inside one changes nothing
    // and returns false, so callers skip rewriting sqref. Otherwise the first touching piece is
    // widened (rows 5..7 plus 8..8 give 5..8), or the piece is appended.
    for (CellRange& p : pieces) {
        if (p.c1 != piece.c1 || p.c2 != piece.c2)
            continue;
        if (piece.r1 >= p.r1 && piece.r2 <= p.r2)
            return false;
        if (piece.r1 <= p.r2 + 1 && piece.r2 >= p.r1 - 1) {
            p.r1 = std::min(p.r1, piece.r1);
            p.r2 = std::max(p.r2, piece.r2);
            return true;
        }
    }
    pieces.push_back(piece);
    return true;
}

Row& Workbook::Impl::rowAt(int row)
{
    // During streaming, requireEditable has already refused every row at or below dest except the
    // current one, so the current row is returned for it.
    if (stream.streaming()) {
        requireEditable(row);
        if (stream.active && row >= stream.dest)
            return *stream.current;
    }
    // Rows are 1-based; the vector grows to hold the row, and an empty slot gets a new Row on
    // demand.
    if (size_t(row) > rows.size())
        rows.resize(size_t(row));
    std::unique_ptr<Row>& slot = rows[size_t(row) - 1];
    if (!slot)
        slot = std::make_unique<Row>();
    return *slot;
}

const Row* Workbook::Impl::rowIf(int row) const
{
    // During an open stream, only the current row exists at or below dest; the other streamed rows
    // read as absent.
    if (stream.active && stream.streaming() && row >= stream.dest)
        return stream.current && row == stream.dest + stream.count - 1 ? stream.current.get()
                                                                       : nullptr;
    if (row < 1 || size_t(row) > rows.size())
        return nullptr;
    return rows[size_t(row) - 1].get();
}

Cell& Workbook::Impl::cellAt(int row, int col)
{
    Row& r = rowAt(row);
    r.present = true;
    // Cells are kept sorted by column; the binary search finds the match or the place that keeps
    // the order on insertion.
    auto it = std::lower_bound(r.cells.begin(), r.cells.end(), col,
                               [](const Cell& c, int v) { return c.col < v; });
    if (it != r.cells.end() && it->col == col)
        return *it;
    Cell c;
    c.col = col;
    return *r.cells.insert(it, std::move(c));
}

const Cell* Workbook::Impl::cellIf(int row, int col) const
{
    const Row* r = rowIf(row);
    if (!r)
        return nullptr;
    auto it = std::lower_bound(r->cells.begin(), r->cells.end(), col,
                               [](const Cell& c, int v) { return c.col < v; });
    return it != r->cells.end() && it->col == col ? &*it : nullptr;
}

int Workbook::Impl::lastUsedRow() const
{
    size_t n = rows.size();
    // Trailing null slots are not counted as used.
    while (n > 0 && !rows[n - 1])
        --n;
    // The rows of a block written to the file are empty in the model.
    if (stream.streaming() && !stream.active)
        return std::max(int(n), stream.end());
    return int(n);
}

int Workbook::Impl::stringId(const QString& text)
{
    const auto it = stringIndex.constFind(text);
    if (it != stringIndex.cend())
        return *it;
    // Once spooling has begun, new strings are spooled rather than appended to strings, and
    // indexed so that the same text reuses its id.
    if (spool.base >= 0) {
        // Once strings are spooled, later ones follow them; a model cell's text is kept
        // for reading.
        const int id = spoolString(text);
        spool.kept.insert(id, text);
        stringIndex.insert(text, id);
        return id;
    }
    const int id = int(strings.size());
    strings.push_back(text);
    stringIndex.insert(text, id);
    return id;
}

QString Workbook::Impl::addRelationship(const QString& type, const QString& target, bool external)
{
    // Tries ids from one past the relationship count upward until one is free. Example: rId1 and
    // rId3 present give n = 3, which is taken, so rId4.
    int n = int(sheetRels.size()) + 1;
    QString id;
    for (;;) {
        id = QStringLiteral("rId%1").arg(n);
        bool taken = false;
        for (const Relationship& r : sheetRels)
            taken = taken || r.id == id;
        if (!taken)
            break;
        ++n;
    }
    Relationship rel;
    rel.id = id;
    rel.type = type;
    rel.target = target;
    rel.external = external;
    if (!external)
        rel.part = resolvePartName(sheetPart, target);
    sheetRels.push_back(rel);
    sheetRelsDirty = true;
    return id;
}

void Workbook::Impl::checkRowEdit(const RowEdit& edit) const
{
    const bool insert = edit.kind == RowEdit::Kind::Insert;
    const QString what =
        insert ? QStringLiteral("inserir linhas") : QStringLiteral("apagar linhas");
    // Each refusal throws an AppError naming the operation, the sheet and the reason.
    const auto refuse = [&](const QString& why) {
        throw AppError(
            QStringLiteral("Não é possível %1 na folha \"%2\": %3.").arg(what, sheetName, why));
    };
    if (!refuseRowEdits.isEmpty())
        refuse(refuseRowEdits);
    // A raw stream in progress blocks every edit, and a finished one blocks edits at or above its
    // last row, whose rows can no longer move.
    if (stream.active && !stream.inModel)
        refuse(QStringLiteral("há linhas a ser escritas a partir da linha %1").arg(stream.dest));
    if (stream.streaming() && edit.at <= stream.end())
        refuse(QStringLiteral("as linhas %1 a %2 já foram escritas")
                   .arg(stream.start)
                   .arg(stream.end()));
    // Edits at or above formulaMaxRow are refused rather than having their formulas rewritten.
    if (edit.at <= formulaMaxRow)
        refuse(QStringLiteral("há fórmulas que usam a linha %1 ou as seguintes").arg(edit.at));
    // An insertion touches only its first row; a deletion spans at..at + count - 1.
    const int last = insert ? edit.at : edit.at + edit.count - 1;

    if (insert) {
        const int used = lastUsedRow();
        // Computed in 64 bits so a large count cannot overflow. Example: used 100, maxMergeRows 1,
        // at 50, count 10 give max(100, 49) + 10 = 110.
        const qint64 bottom = qint64(std::max(used + maxMergeRows - 1, edit.at - 1)) + edit.count;
        if (bottom > MaxRow || qint64(edit.at) + edit.count - 1 > MaxRow)
            refuse(QStringLiteral("a folha passaria de %1 linhas").arg(MaxRow));
        // Only rows within maxMergeRows - 1 above can hold a merge reaching the insertion row; one
        // that does would be split.
        for (int r = std::max(1, edit.at - maxMergeRows + 1); r < edit.at; ++r) {
            const Row* row = rowIf(r);
            if (!row)
                continue;
            for (const Merge& m : row->merges) {
                if (r + m.rows - 1 >= edit.at)
                    refuse(QStringLiteral("a linha %1 fica dentro das células unidas %2")
                               .arg(edit.at)
                               .arg(rangeName({r, m.c1, r + m.rows - 1, m.c2})));
            }
        }
        for (const Anchor& a : anchors) {
            // Drawing rows are zero-based, hence the +1. Only anchors reaching the insertion row
            // move and can fall off the sheet.
            const int bottomRow = (a.twoCell ? a.toRow : a.fromRow).text().as_int() + 1;
            if (bottomRow >= edit.at && qint64(bottomRow) + edit.count > MaxRow)
                refuse(QStringLiteral("um gráfico ou imagem passaria do fim da folha"));
        }
        return;
    }

    if (last > MaxRow)
        refuse(QStringLiteral("a linha %1 fica fora da folha").arg(last));
    // rowIf returns null past the vector, so the scan stops at its end.
    const int scanTo = std::min(last, int(rows.size()));
    for (int r = std::max(1, edit.at - maxMergeRows + 1); r <= scanTo; ++r) {
        const Row* row = rowIf(r);
        if (!row)
            continue;
        for (const Merge& m : row->merges) {
            const int bottom = r + m.rows - 1;
            // A merge is cut if it starts above the range and reaches into it, or starts inside
            // and continues below; merges wholly inside go with the rows.
            const bool above = r < edit.at && bottom >= edit.at;
            const bool below = r >= edit.at && bottom > last;
            if (above || below)
                refuse(QStringLiteral("%1 cortaria as células unidas %2")
                           .arg(rowsText(edit.at, last), rangeName({r, m.c1, bottom, m.c2})));
        }
    }
    for (const Anchor& a : anchors) {
        const int top = a.fromRow.text().as_int() + 1;
        int bottom = top;
        if (a.twoCell) {
            // A two-cell anchor's end row counts as covered only with a positive offset into it.
            bottom = a.toRow.text().as_int() + (a.toOff.text().as_llong() > 0 ? 1 : 0);
            bottom = std::max(bottom, top);
        }
        if (!(bottom < edit.at || top > last))
            refuse(QStringLiteral("%1 têm um gráfico ou imagem").arg(rowsText(edit.at, last)));
    }
    for (const ChartPart& c : charts) {
        for (const pugi::xml_node& f : c.formulas) {
            // The rewrite is used only as a scan: the callback always returns nullopt, and
            // whole-column references are ignored.
            rewriteFormulaRefs(qs(f.text().get()), sheetName, false,
                               [&](const FormulaRef& ref) -> std::optional<QString> {
                                   if (ref.kind == FormulaRef::Kind::Columns)
                                       return std::nullopt;
                                   const int r1 = std::min(ref.row1, ref.row2);
                                   const int r2 = std::max(ref.row1, ref.row2);
                                   if (!(r2 < edit.at || r1 > last))
                                       refuse(QStringLiteral("%1 têm dados de um gráfico")
                                                  .arg(rowsText(edit.at, last)));
                                   return std::nullopt;
                               });
        }
    }
}

void Workbook::Impl::moveRows(const RowEdit& edit)
{
    const bool insert = edit.kind == RowEdit::Kind::Insert;
    const int n = edit.count;
    const int last = edit.at + n - 1;

    if (insert) {
        // Links from rows above that reach the insertion row stretch by n; maxLinkRows grows so
        // later scans reach them.
        for (int r = std::max(1, edit.at - maxLinkRows + 1); r < edit.at; ++r) {
            if (Row* row = r <= int(rows.size()) ? rows[size_t(r) - 1].get() : nullptr) {
                for (Link& l : row->links) {
                    if (r + l.rows - 1 >= edit.at) {
                        l.rows += n;
                        maxLinkRows = std::max(maxLinkRows, l.rows);
                    }
                }
            }
        }
        const size_t at = size_t(edit.at) - 1;
        // Inserting at or past the vector's end needs no slots; otherwise n null slots open at the
        // insertion point.
        if (at < rows.size()) {
            const size_t old = rows.size();
            rows.resize(old + size_t(n));
            std::move_backward(rows.begin() + qsizetype(at), rows.begin() + qsizetype(old),
                               rows.end());
        }
    } else {
        for (int r = std::max(1, edit.at - maxLinkRows + 1); r < edit.at; ++r) {
            if (Row* row = r <= int(rows.size()) ? rows[size_t(r) - 1].get() : nullptr) {
                for (Link& l : row->links) {
                    const int bottom = r + l.rows - 1;
                    if (bottom >= edit.at)
                        l.rows = (bottom > last ? bottom - n : edit.at - 1) - r + 1;
                }
            }
        }
        const size_t from = size_t(edit.at) - 1;
        if (from < rows.size()) {
            const size_t to = std::min(rows.size(), size_t(last));
            rows.erase(rows.begin() + qsizetype(from), rows.begin() + qsizetype(to));
        }
    }
}

void Workbook::Impl::shiftRangeBlocks(const RowEdit& edit)
{
    // Conditional formats, validations and ignored errors.
    const auto shiftBlocks = [&](std::vector<RangeBlock>& blocks) {
        // Pieces are shifted through shiftRowSpan, which yields nothing for a piece that vanishes.
        for (auto it = blocks.begin(); it != blocks.end();) {
            std::vector<CellRange> kept;
            for (const CellRange& p : it->pieces) {
                if (const auto span = shiftRowSpan(p.r1, p.r2, edit))
                    kept.push_back({span->first, p.c1, span->second, p.c2});
            }
            // A block with no pieces left leaves the XML. Its parent goes too unless that parent
            // is the worksheet or still holds a dataValidation or ignoredError; validationsNode is
            // cleared first so it does not refer to a removed node.
            if (kept.empty()) {
                pugi::xml_node parent = it->node.parent();
                parent.remove_child(it->node);
                if (!isNamed(parent, "worksheet") && !childNamed(parent, "dataValidation") &&
                    !childNamed(parent, "ignoredError")) {
                    if (parent == validationsNode)
                        validationsNode = pugi::xml_node();
                    parent.parent().remove_child(parent);
                }
                it = blocks.erase(it);
                continue;
            }
            it->pieces = std::move(kept);
            it->node.attribute("sqref").set_value(u8(sqrefText(it->pieces)).constData());
            for (pugi::xml_node f : it->formulas) {
                const QString old = qs(f.text().get());
                const QString shifted = shiftFormula(old, sheetName, true, edit);
                if (shifted != old)
                    f.text().set(u8(shifted).constData());
            }
            ++it;
        }
    };
    shiftBlocks(condFormats);
    shiftBlocks(validations);
    // The validations count is rewritten only where the attribute already exists.
    if (validationsNode) {
        int count = 0;
        for (pugi::xml_node v : validationsNode.children())
            count += isNamed(v, "dataValidation") ? 1 : 0;
        if (validationsNode.attribute("count"))
            validationsNode.attribute("count") = count;
    }
}

void Workbook::Impl::shiftNamesAndCharts(const RowEdit& edit)
{
    // Changed names mark the workbook, and changed chart formulas mark their chart, for saving.
    for (pugi::xml_node& name : definedNames) {
        const QString old = qs(name.text().get());
        const QString shifted = shiftFormula(old, sheetName, false, edit);
        if (shifted != old) {
            name.text().set(u8(shifted).constData());
            workbookDirty = true;
        }
    }

    for (ChartPart& c : charts) {
        for (pugi::xml_node& f : c.formulas) {
            const QString old = qs(f.text().get());
            const QString shifted = shiftFormula(old, sheetName, false, edit);
            if (shifted != old) {
                f.text().set(u8(shifted).constData());
                c.dirty = true;
            }
        }
    }
}

void Workbook::Impl::shiftAnchors(const RowEdit& edit)
{
    const bool insert = edit.kind == RowEdit::Kind::Insert;
    const int n = edit.count;
    const int last = edit.at + n - 1;
    for (Anchor& a : anchors) {
        const int top = a.fromRow.text().as_int() + 1;
        // On insertion, anchors starting at or below the row move down whole. Resizing two-cell
        // anchors above it stretch when their end falls below the row, or on it with a positive
        // offset.
        if (insert) {
            if (top >= edit.at) {
                setIntText(a.fromRow, a.fromRow.text().as_int() + n);
                if (a.twoCell)
                    setIntText(a.toRow, a.toRow.text().as_int() + n);
                drawingDirty = true;
            } else if (a.twoCell && a.resize) {
                const int bottom = a.toRow.text().as_int() + 1;
                if (bottom > edit.at || (bottom == edit.at && a.toOff.text().as_llong() > 0)) {
                    setIntText(a.toRow, a.toRow.text().as_int() + n);
                    drawingDirty = true;
                }
            }
        } else if (top > last) {
            setIntText(a.fromRow, a.fromRow.text().as_int() - n);
            if (a.twoCell)
                setIntText(a.toRow, a.toRow.text().as_int() - n);
            drawingDirty = true;
        }
    }
}

void Workbook::Impl::shiftRowBreaks(const RowEdit& edit)
{
    const bool insert = edit.kind == RowEdit::Kind::Insert;
    const int n = edit.count;
    const int last = edit.at + n - 1;
    if (rowBreaks) {
        for (pugi::xml_node b = rowBreaks.first_child(); b;) {
            // The next sibling is taken before a possible removal.
            pugi::xml_node next = b.next_sibling();
            if (isNamed(b, "brk")) {
                const int id = b.attribute("id").as_int();
                if (insert && id >= edit.at) {
                    // Breaks pushed past MaxRow are dropped.
                    if (id + n > MaxRow)
                        rowBreaks.remove_child(b);
                    else
                        b.attribute("id") = id + n;
                } else if (!insert && id >= edit.at && id <= last) {
                    rowBreaks.remove_child(b);
                } else if (!insert && id > last) {
                    b.attribute("id") = id - n;
                }
            }
            b = next;
        }
        // Both counts are recomputed and written only where the attributes exist.
        int count = 0, manual = 0;
        for (pugi::xml_node b : rowBreaks.children()) {
            if (isNamed(b, "brk")) {
                ++count;
                manual += b.attribute("man").as_bool() ? 1 : 0;
            }
        }
        if (rowBreaks.attribute("count"))
            rowBreaks.attribute("count") = count;
        if (rowBreaks.attribute("manualBreakCount"))
            rowBreaks.attribute("manualBreakCount") = manual;
    }
}

void Workbook::Impl::applyRowEdit(const RowEdit& edit)
{
    // checkRowEdit must have passed first; the row slots move, then every feature keyed to rows.
    moveRows(edit);
    shiftRangeBlocks(edit);
    shiftNamesAndCharts(edit);
    shiftAnchors(edit);
    shiftRowBreaks(edit);
    sheetDirty = true;
    if (!commentsPart.isEmpty() || hasNotes)
        notesDirty = true;
}

std::vector<PatternPiece> Workbook::Impl::rangePiecesIn(int first, int last)
{
    std::vector<PatternPiece> out;
    // Each piece is clipped to first..last and kept as offsets from first. Example: rows 3..10
    // with first 5 and last 7 give 0..2. The pointer and index hold only while the block vectors
    // lose no entries.
    for (std::vector<RangeBlock>* blocks : {&condFormats, &validations}) {
        for (size_t i = 0; i < blocks->size(); ++i) {
            for (const CellRange& p : (*blocks)[i].pieces) {
                const int lo = std::max(p.r1, first);
                const int hi = std::min(p.r2, last);
                if (lo <= hi)
                    out.push_back({blocks, i, {lo - first, p.c1, hi - first, p.c2}});
            }
        }
    }
    return out;
}

void Workbook::Impl::requireCopyable(const Row& row, int r, int first, int last) const
{
    for (const Cell& c : row.cells) {
        // Rows with formulas cannot be copied, and neither can merges that run past the last
        // pattern row.
        if (c.formula)
            throw AppError(QStringLiteral("Não é possível copiar %1 da folha \"%2\": têm "
                                          "fórmulas.")
                               .arg(rowsText(first, last), sheetName));
    }
    for (const Merge& m : row.merges) {
        if (r + m.rows - 1 > last)
            throw AppError(QStringLiteral("Não é possível copiar %1 da folha \"%2\": as "
                                          "células unidas %3 continuam abaixo delas.")
                               .arg(rowsText(first, last), sheetName,
                                    rangeName({r, m.c1, r + m.rows - 1, m.c2})));
    }
}

void Workbook::Impl::insertCopies(int first, int last, int dest, int count)
{
    if (count < 0)
        throw AppError(QStringLiteral("Número de cópias inválido: %1.").arg(count));
    if (first < 1 || last < first || last > MaxRow)
        throw AppError(QStringLiteral("Linhas a copiar inválidas: %1 a %2.").arg(first).arg(last));
    if (dest < 1 || dest > MaxRow)
        throw AppError(QStringLiteral("Linha de destino inválida: %1.").arg(dest));
    // A zero count returns after the arguments are checked, without touching the sheet.
    if (count == 0)
        return;
    const int block = last - first + 1;
    const qint64 total = qint64(block) * count;
    if (total > MaxRow)
        throw AppError(QStringLiteral("Não é possível inserir linhas na folha \"%1\": a folha "
                                      "passaria de %2 linhas.")
                           .arg(sheetName)
                           .arg(MaxRow));

    // The rows are snapshotted before the insertion moves them, since dest may lie above the
    // patterns.
    std::vector<std::unique_ptr<Row>> snapshot;
    snapshot.resize(size_t(block));
    bool copiesNotes = false;
    for (int r = first; r <= last; ++r) {
        const Row* row = rowIf(r);
        if (!row)
            continue;
        requireCopyable(*row, r, first, last);
        auto copy = std::make_unique<Row>(*row);
        for (Link& l : copy->links)
            l.rows = std::min(l.rows, last - r + 1);
        copiesNotes = copiesNotes || !copy->notes.empty();
        snapshot[size_t(r - first)] = std::move(copy);
    }
    const std::vector<PatternPiece> pieceCopies = rangePiecesIn(first, last);

    const RowEdit edit{RowEdit::Kind::Insert, dest, int(total)};
    checkRowEdit(edit);
    // Blocks may be dropped by the edit only when deleting; the indices stay valid here.
    applyRowEdit(edit);

    const size_t needed = size_t(dest) - 1 + size_t(total);
    if (rows.size() < needed)
        rows.resize(needed);
    for (int k = 0; k < count; ++k) {
        for (int j = 0; j < block; ++j) {
            const Row* src = snapshot[size_t(j)].get();
            if (!src)
                continue;
            auto copy = std::make_unique<Row>(*src);
            for (Link& l : copy->links) {
                // Each copied link gets its own new relationship to the same target, so no two
                // rows share an id.
                if (l.relId.isEmpty())
                    continue;
                for (const Relationship& rel : sheetRels) {
                    if (rel.id == l.relId) {
                        l.relId = addRelationship(rel.type, rel.target, rel.external);
                        break;
                    }
                }
            }
            // Example: dest 10, block 3, k 1, j 2 give slot 9 + 3 + 2 = 14, which is row 15.
            rows[size_t(dest) - 1 + size_t(k) * size_t(block) + size_t(j)] = std::move(copy);
        }
        for (const PatternPiece& pc : pieceCopies) {
            const int base = dest + k * block;
            RangeBlock& b = (*pc.blocks)[pc.index];
            if (addPiece(b.pieces, {base + pc.rel.r1, pc.rel.c1, base + pc.rel.r2, pc.rel.c2}))
                b.node.attribute("sqref").set_value(u8(sqrefText(b.pieces)).constData());
        }
    }
    if (copiesNotes)
        notesDirty = true;
    sheetDirty = true;
}

void Workbook::Impl::deleteRows(int row, int count)
{
    if (count < 0)
        throw AppError(QStringLiteral("Número de linhas a apagar inválido: %1.").arg(count));
    if (row < 1 || row > MaxRow)
        throw AppError(QStringLiteral("Linha a apagar inválida: %1.").arg(row));
    if (count == 0)
        return;
    // The last deleted row must lie on the sheet; the check is done in 64 bits so a large count
    // cannot overflow.
    if (qint64(row) + count - 1 > MaxRow)
        throw AppError(QStringLiteral("Não é possível apagar linhas na folha \"%1\": a linha %2 "
                                      "fica fora da folha.")
                           .arg(sheetName)
                           .arg(qint64(row) + count - 1));
    const RowEdit edit{RowEdit::Kind::Delete, row, count};
    checkRowEdit(edit);
    applyRowEdit(edit);
}

} // namespace xlsx
