/*
 * Opens an .xlsx package, finds the workbook's active sheet and moves its rows, cells, merged
 * areas and hyperlinks into an in-memory row model. Those parts of the sheet XML are replaced by
 * placeholder comments, and saving rebuilds them from the model and splices them back in. Loading
 * runs in a fixed order: the workbook structure sets the sheet name and parts, and the shared
 * strings come before the sheet so that cell indices can be checked against them. Saving works on
 * copies held in a SaveState, so the loaded workbook is left unchanged and can be saved again. The
 * public Workbook methods reach the loaded state through need(), which throws when no book is
 * open.
 */
#include "reports/xlsx/Workbook.h"

#include "common/AppError.h"
#include "common/AtomicSave.h"
#include "reports/xlsx/WorkbookImpl.h"
#include "reports/xlsx/XlsxText.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace xlsx {

using namespace detail;

namespace {

// Far above any real template; keeps a hostile one from filling the memory.
constexpr int MaxSharedStrings = 100000;

// loadSheet compares each xmlns declaration on the worksheet root with this URI to find the prefix
// used for relationship ids. If none matches, it declares xmlns:r.
const char RelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Content types written for the comments, VML drawing and shared strings parts when they are
// created on save.
const QString CommentsType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml");
const QString VmlType = QStringLiteral("application/vnd.openxmlformats-officedocument.vmlDrawing");
const QString SstType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");

// Placeholders left in the sheet's XML for the parts written from the row model.
const QByteArray MarkDimension = "rondas-xlsx-dimension-5b1f";
// Each marker is written as a whole XML comment, "<!--marker-->", and found again by exact text
// search. sheetXml fills dimension, rows, merges and links in that order, and saveSheet replaces
// the legacy marker.
const QByteArray MarkRows = "rondas-xlsx-rows-5b1f";
const QByteArray MarkMerges = "rondas-xlsx-merges-5b1f";
const QByteArray MarkLinks = "rondas-xlsx-links-5b1f";
const QByteArray MarkLegacy = "rondas-xlsx-legacy-5b1f";
// Where the compressed pieces of a row block and of the strings spooled go.
const QByteArray MarkBlockRows = "rondas-xlsx-block-rows-5b1f";
// The block markers are inserted by sheetXml and sstXml, and spliceDeflated replaces them with
// data that is already compressed.
const QByteArray MarkBlockMerges = "rondas-xlsx-block-merges-5b1f";
const QByteArray MarkSpooledStrings = "rondas-xlsx-strings-5b1f";

// Compresses `xml` with the pieces spliced in at their markers, which appear in this order.
Deflated spliceDeflated(const QByteArray& xml,
                        const std::vector<std::pair<QByteArray, const Deflated*>>& pieces,
                        const QString& part)
{
    // Example: xml "A<!--m1-->B<!--m2-->C" with pieces m1 and m2 gives compress(A), piece1,
    // compress(B), piece2, compress(C). The marker comments themselves are dropped.
    Deflated out;
    qsizetype pos = 0;
    for (const auto& [marker, piece] : pieces) {
        const QByteArray comment = "<!--" + marker + "-->";
        // The search starts after the previous marker, so a marker listed out of order is not
        // found and raises the internal error.
        const qsizetype at = xml.indexOf(comment, pos);
        if (at < 0)
            throw AppError(QStringLiteral("Erro interno ao compor a parte %1.").arg(part));
        out.append(Deflater::compress(QByteArrayView(xml).sliced(pos, at - pos), false));
        out.append(*piece);
        pos = at + comment.size();
    }
    // Only the text after the last marker is compressed with the second argument true. Every
    // earlier slice passes false.
    out.append(Deflater::compress(QByteArrayView(xml).sliced(pos), true));
    return out;
}

// Puts a placeholder comment where an element named `local` belongs.
void placeMarker(pugi::xml_node root, const char* local, const QByteArray& marker,
                 pugi::xml_node replacing = {})
{
    // The comment takes the exact position of the element it replaces, and the element is removed
    // because its content is rebuilt from the row model on save.
    if (replacing) {
        pugi::xml_node c = root.insert_child_before(pugi::node_comment, replacing);
        c.set_value(marker.constData());
        root.remove_child(replacing);
        return;
    }
    // With no element to replace, the comment goes before the first element child ranked later
    // than `local` by worksheetChildOrder. If no child is ranked later, it is appended at the end.
    const int order = worksheetChildOrder(local);
    pugi::xml_node before;
    for (pugi::xml_node c : root.children()) {
        if (c.type() != pugi::node_element)
            continue;
        const int o = worksheetChildOrder(localName(c));
        if (o > order) {
            before = c;
            break;
        }
    }
    pugi::xml_node c = before ? root.insert_child_before(pugi::node_comment, before)
                              : root.append_child(pugi::node_comment);
    c.set_value(marker.constData());
}

// Serialises the attributes as ` name="value"`, in their original order and escaped with xmlAttr.
// Names listed in `skip` are left out, so the caller can write those attributes itself. The names
// are compared exactly, prefix included.
QByteArray attrsExcept(const pugi::xml_node& node, std::initializer_list<const char*> skip)
{
    QByteArray out;
    for (pugi::xml_attribute a : node.attributes()) {
        bool skipped = false;
        for (const char* s : skip)
            skipped = skipped || std::strcmp(a.name(), s) == 0;
        if (!skipped)
            out += ' ' + QByteArray(a.name()) + "=\"" + xmlAttr(a.value()) + '"';
    }
    return out;
}

// Linear search that returns the first match. The pointer points into `rels`, so adding to that
// vector can leave it dangling.
const Relationship* relById(const std::vector<Relationship>& rels, const QString& id)
{
    for (const Relationship& r : rels) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

// The type is compared as Latin-1 text with exact case. The first relationship of that type wins.
const Relationship* relByType(const std::vector<Relationship>& rels, const char* type)
{
    for (const Relationship& r : rels) {
        if (r.type == QLatin1StringView(type))
            return &r;
    }
    return nullptr;
}

// Returns the smallest free rIdN: with rId1 and rId3 taken, it returns rId2.
QString nextRelId(const std::vector<Relationship>& rels)
{
    int n = 1;
    for (;;) {
        const QString id = QStringLiteral("rId%1").arg(n);
        if (!relById(rels, id))
            return id;
        ++n;
    }
}

// `pattern` holds a %1 that is filled with 1, 2, … until the name is not in the package. For
// example, if xl/comments1.xml exists, the result is xl/comments2.xml.
QString uniquePartName(const Package& pkg, const QString& pattern)
{
    for (int n = 1;; ++n) {
        const QString name = pattern.arg(n);
        if (!pkg.has(name))
            return name;
    }
}

// [Content_Types].xml helpers.
bool typeKnown(const pugi::xml_document& types, const QString& part)
{
    // An Override matches the part name with a leading slash, ignoring case. A Default matches the
    // lowercased extension taken after the last dot.
    const QByteArray name = '/' + part.toUtf8();
    const qsizetype dot = part.lastIndexOf(u'.');
    const QByteArray ext = dot < 0 ? QByteArray() : part.mid(dot + 1).toUtf8().toLower();
    for (pugi::xml_node n : types.document_element().children()) {
        if (isNamed(n, "Override") &&
            QByteArray(n.attribute("PartName").value()).compare(name, Qt::CaseInsensitive) == 0)
            return true;
        if (isNamed(n, "Default") && QByteArray(n.attribute("Extension").value()).toLower() == ext)
            return true;
    }
    return false;
}

// An existing Override for the part has its ContentType changed in place. Otherwise a new one is
// appended, using the root's prefix so that it stays in the same namespace as its siblings.
void setOverride(pugi::xml_document& types, const QString& part, const QString& type)
{
    const QByteArray name = '/' + part.toUtf8();
    pugi::xml_node root = types.document_element();
    for (pugi::xml_node n : root.children()) {
        if (isNamed(n, "Override") &&
            QByteArray(n.attribute("PartName").value()).compare(name, Qt::CaseInsensitive) == 0) {
            n.attribute("ContentType").set_value(u8(type).constData());
            return;
        }
    }
    pugi::xml_node n = root.append_child((prefixOf(root) + "Override").constData());
    n.append_attribute("PartName") = name.constData();
    n.append_attribute("ContentType") = u8(type).constData();
}

// Removes every matching Override, not just the first. The next sibling is taken before removal
// because the removed node can no longer lead on.
void removeOverride(pugi::xml_document& types, const QString& part)
{
    const QByteArray name = '/' + part.toUtf8();
    pugi::xml_node root = types.document_element();
    for (pugi::xml_node n = root.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (isNamed(n, "Override") &&
            QByteArray(n.attribute("PartName").value()).compare(name, Qt::CaseInsensitive) == 0)
            root.remove_child(n);
        n = next;
    }
}

// The package side is lowercased before the comparison but `ext` is not, so callers pass it in
// lowercase.
void ensureDefault(pugi::xml_document& types, const char* ext, const QString& type)
{
    pugi::xml_node root = types.document_element();
    for (pugi::xml_node n : root.children()) {
        if (isNamed(n, "Default") &&
            QByteArray(n.attribute("Extension").value()).toLower() == QByteArray(ext))
            return;
    }
    // Defaults come before overrides.
    pugi::xml_node first = root.first_child();
    pugi::xml_node n =
        first ? root.insert_child_before((prefixOf(root) + "Default").constData(), first)
              : root.append_child((prefixOf(root) + "Default").constData());
    n.append_attribute("Extension") = ext;
    n.append_attribute("ContentType") = u8(type).constData();
}

// Shape id blocks claimed by a VML drawing (o:idmap data="1,2").
QSet<int> idmapBlocks(const QByteArray& vml)
{
    QSet<int> blocks;
    qsizetype at = vml.indexOf("idmap");
    while (at >= 0) {
        const qsizetype d = vml.indexOf("data=\"", at);
        const qsizetype end = d < 0 ? -1 : vml.indexOf('"', d + 6);
        if (d < 0 || end < 0)
            break;
        for (const QByteArray& v : vml.mid(d + 6, end - d - 6).split(','))
            blocks.insert(v.trimmed().toInt());
        at = vml.indexOf("idmap", end);
    }
    return blocks;
}

// Used for any package that lacks the workbook part or its sheets, whatever the specific cause.
[[noreturn]] void notWorkbook(const QString& path)
{
    throw AppError(QStringLiteral("O ficheiro \"%1\" não é um livro Excel (.xlsx).").arg(path));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Loading

void Workbook::Impl::load(const QString& file)
{
    // path is set first because every error message from the later steps quotes it.
    path = file;
    pkg.load(file);
    // The content types are parsed at load but only written on save if something marked them
    // dirty.
    parseXml(contentTypes, pkg.read(QStringLiteral("[Content_Types].xml")),
             QStringLiteral("[Content_Types].xml"));
    loadWorkbookStructure();
    // Must run before loadSheet: loadSheetData checks each shared-string index against `strings`.
    loadStrings();
    loadSheet();
    loadNotes();
    loadDrawing();
    loadCharts();
    // Needs sheetName and sheetPart from loadWorkbookStructure, and raises the formulaMaxRow
    // already set by loadSheetData.
    scanOtherSheetsFormulas();
}

void Workbook::Impl::loadWorkbookStructure()
{
    const std::vector<Relationship> rootRels = readRelationships(pkg, QString());
    // The root relationships must name an officeDocument part that is present in the package.
    // Otherwise the file is rejected as not a workbook.
    const Relationship* office = relByType(rootRels, reltype::officeDocument);
    if (!office || !pkg.has(office->part))
        notWorkbook(path);
    workbookPart = office->part;
    parseXml(workbookDoc, pkg.read(workbookPart), workbookPart);
    const pugi::xml_node wb = workbookDoc.document_element();
    if (!isNamed(wb, "workbook"))
        notWorkbook(path);
    workbookRels = readRelationships(pkg, workbookPart);

    // With no bookViews or no activeTab attribute, the first sheet is the active one.
    int activeTab = 0;
    pugi::xml_attribute activeTabAttribute;
    if (pugi::xml_node views = childNamed(wb, "bookViews")) {
        activeTabAttribute = childNamed(views, "workbookView").attribute("activeTab");
        activeTab = activeTabAttribute.as_int(0);
    }
    // Only `sheet` children count. Their position, not any id, is what activeTab indexes.
    std::vector<pugi::xml_node> sheets;
    for (pugi::xml_node s : childNamed(wb, "sheets").children()) {
        if (isNamed(s, "sheet"))
            sheets.push_back(s);
    }
    if (sheets.empty())
        notWorkbook(path);
    // Spreadsheet programs refuse a book whose active sheet does not exist.
    if (activeTab < 0 || activeTab >= int(sheets.size()))
        throw AppError(QStringLiteral("O livro Excel \"%1\" está danificado: a folha activa (%2) "
                                      "não existe.")
                           .arg(path, qs(activeTabAttribute.value())));
    sheetIndex = activeTab;
    const pugi::xml_node sheet = sheets[size_t(activeTab)];
    sheetName = qs(sheet.attribute("name").value());
    // The sheet's relationship must be internal and its part present. A missing, external or
    // absent target is reported as damage.
    const Relationship* rel = relById(workbookRels, relIdOf(sheet));
    if (!rel || rel->external || !pkg.has(rel->part))
        throw AppError(QStringLiteral("O livro Excel \"%1\" está danificado: falta a folha \"%2\".")
                           .arg(path, sheetName));
    if (rel->type != QLatin1StringView(reltype::worksheet))
        throw AppError(
            QStringLiteral("A folha activa do livro \"%1\" não é uma folha de cálculo.").arg(path));
    sheetPart = rel->part;

    // Without a styles relationship, stylesPart stays empty, styles.load builds a minimal table,
    // and saveStyles later creates xl/styles.xml with its relationship and override.
    if (const Relationship* st = relByType(workbookRels, reltype::styles))
        stylesPart = st->part;
    QByteArray theme;
    if (const Relationship* th = relByType(workbookRels, reltype::theme))
        theme = pkg.read(th->part);
    styles.load(stylesPart.isEmpty() ? QByteArray() : pkg.read(stylesPart), theme);

    // Names that refer to cells of the active sheet (print area, titles...).
    for (pugi::xml_node n : childNamed(wb, "definedNames").children()) {
        if (!isNamed(n, "definedName"))
            continue;
        const QString text = qs(n.text().get());
        bool refers = false;
        // The callback only sets `refers`; the rewritten text is discarded. This keeps only the
        // defined names that mention cells of the active sheet.
        rewriteFormulaRefs(text, sheetName, false, [&](const FormulaRef&) {
            refers = true;
            return std::optional<QString>();
        });
        if (refers)
            definedNames.push_back(n);
    }
}

void Workbook::Impl::loadStrings()
{
    const Relationship* rel = relByType(workbookRels, reltype::sharedStrings);
    // With no shared strings part, the name xl/sharedStrings.xml is chosen if it is free, else the
    // first free xl/sharedStringsN.xml. sstExists stays false, so saving adds the relationship and
    // override.
    if (!rel || !pkg.has(rel->part)) {
        sstPart = uniquePartName(pkg, QStringLiteral("xl/sharedStrings%1.xml"));
        if (!pkg.has(QStringLiteral("xl/sharedStrings.xml")))
            sstPart = QStringLiteral("xl/sharedStrings.xml");
        return;
    }
    sstPart = rel->part;
    sstExists = true;
    parseXml(sstDoc, pkg.read(sstPart), sstPart);
    const pugi::xml_node root = sstDoc.document_element();
    for (pugi::xml_node si : root.children()) {
        if (!isNamed(si, "si"))
            continue;
        // Checked before each entry is added, so a table with 100001 entries throws on its last
        // one and at most MaxSharedStrings are kept.
        if (strings.size() >= size_t(MaxSharedStrings))
            throw AppError(QStringLiteral("O livro Excel \"%1\" foi recusado: tem mais de %2 "
                                          "textos partilhados.")
                               .arg(path)
                               .arg(MaxSharedStrings));
        QString text;
        bool plain = true;
        // A rich-text entry is flattened by joining the `t` of each run. It is marked non-plain.
        for (pugi::xml_node c : si.children()) {
            if (isNamed(c, "t")) {
                text += qs(c.text().get());
            } else if (isNamed(c, "r")) {
                plain = false;
                text += qs(childNamed(c, "t").text().get());
            }
        }
        text = unescapeCellText(text);
        const int index = int(strings.size());
        // Rich entries and repeats of a text stay in `strings` to keep every index valid, but only
        // the first plain occurrence is indexed. New plain text is therefore never mapped onto a
        // formatted entry.
        if (plain && !stringIndex.contains(text))
            stringIndex.insert(text, index);
        strings.push_back(text);
    }
    // sstXml writes only the entries from this index onward. A missing count attribute is stored
    // as -1.
    sstOriginalUnique = int(strings.size());
    sstOriginalCount = root.attribute("count").as_int(-1);
}

void Workbook::Impl::loadSheet()
{
    parseXml(sheetDoc, pkg.read(sheetPart), sheetPart);
    pugi::xml_node root = sheetDoc.document_element();
    if (!isNamed(root, "worksheet"))
        throw AppError(
            QStringLiteral("A folha activa do livro \"%1\" não é uma folha de cálculo.").arg(path));
    // Every element written back into the sheet reuses this prefix, so it matches the template's
    // namespace form.
    prefix = prefixOf(root);
    for (pugi::xml_attribute a : root.attributes()) {
        const QByteArray name(a.name());
        if (name.startsWith("xmlns:") && QByteArray(a.value()) == RelNs)
            relPrefix = name.mid(6) + ':';
    }
    if (relPrefix.isEmpty()) {
        root.append_attribute("xmlns:r") = RelNs;
        relPrefix = "r:";
    }
    sheetRels = readRelationships(pkg, sheetPart);

    // An element with a sqref (colour rule, validation, ignored error) and the formulas
    // under it that may refer to cells of this sheet.
    const auto rangeBlock = [&](pugi::xml_node node) {
        RangeBlock b;
        b.node = node;
        const auto pieces = parseSqref(qs(node.attribute("sqref").value()));
        if (!pieces)
            throw AppError(QStringLiteral("O livro Excel \"%1\" tem intervalos inválidos (%2).")
                               .arg(path, qs(node.attribute("sqref").value())));
        b.pieces = *pieces;
        std::vector<pugi::xml_node> stack{node};
        while (!stack.empty()) {
            const pugi::xml_node n = stack.back();
            stack.pop_back();
            for (pugi::xml_node f : n.children()) {
                if (isNamed(f, "formula") || isNamed(f, "formula1") || isNamed(f, "formula2"))
                    b.formulas.push_back(f);
                else if (f.type() == pugi::node_element)
                    stack.push_back(f);
            }
        }
        return b;
    };
    pugi::xml_node sheetData, dimension, mergeCells, hyperlinks, legacy;
    std::vector<pugi::xml_node> emptied;
    for (pugi::xml_node c : root.children()) {
        if (c.type() != pugi::node_element)
            continue;
        const QByteArray local(localName(c));
        if (local == "sheetData") {
            sheetData = c;
        } else if (local == "dimension") {
            dimension = c;
        } else if (local == "mergeCells") {
            mergeCells = c;
        } else if (local == "hyperlinks") {
            hyperlinks = c;
        } else if (local == "legacyDrawing") {
            legacy = c;
        } else if (local == "cols") {
            for (pugi::xml_node col : c.children()) {
                if (isNamed(col, "col") && col.attribute("style"))
                    colStyles.push_back({col.attribute("min").as_int(),
                                         col.attribute("max").as_int(),
                                         col.attribute("style").as_int()});
            }
        } else if (local == "conditionalFormatting") {
            condFormats.push_back(rangeBlock(c));
        } else if (local == "dataValidations" || local == "ignoredErrors") {
            // The dataValidations element itself is kept, while each dataValidation and
            // ignoredError child becomes its own range block.
            if (local == "dataValidations")
                validationsNode = c;
            for (pugi::xml_node v : c.children()) {
                if (isNamed(v, "dataValidation") || isNamed(v, "ignoredError"))
                    validations.push_back(rangeBlock(v));
            }
        } else if (local == "rowBreaks") {
            rowBreaks = c;
        } else if (local == "autoFilter" || local == "sortState") {
            refuseRowEdits = QStringLiteral("a folha tem filtros automáticos");
        } else if (local == "tableParts") {
            // An empty tableParts element refers to no table, so it does not block edits.
            if (c.first_child())
                refuseRowEdits = QStringLiteral("a folha tem tabelas");
        } else if (local == "protectedRanges" || local == "scenarios" || local == "cellWatches" ||
                   local == "dataConsolidate") {
            refuseRowEdits = QStringLiteral("a folha tem intervalos protegidos ou cenários");
        } else if (local == "oleObjects" || local == "controls") {
            refuseRowEdits = QStringLiteral("a folha tem objectos incorporados ou controlos");
        } else if (local == "extLst") {
            // The extension list is checked as text: a name is found only when written with a
            // prefix, as ":name".
            const QByteArray text = printXml(c);
            for (const char* ext : {"conditionalFormatting", "dataValidation", "sparklineGroup",
                                    "slicerList", "protectedRange", "ignoredError", "table"}) {
                if (text.contains(QByteArray(":") + ext))
                    refuseRowEdits = QStringLiteral("a folha tem extensões que referem linhas");
            }
        }
    }
    if (!sheetData)
        throw AppError(QStringLiteral("O livro Excel \"%1\" está danificado: a folha activa não "
                                      "tem dados.")
                           .arg(path));
    // The rows move into the model first. The element is then emptied and holds only the rows
    // marker, which sheetXml fills back in.
    loadSheetData(sheetData);
    while (pugi::xml_node c = sheetData.first_child())
        sheetData.remove_child(c);
    sheetData.append_child(pugi::node_comment).set_value(MarkRows.constData());

    // Each merge is stored on its top row with its column span and height. For example, B3:D5 goes
    // on row 3 as columns 2–4 over 3 rows. maxMergeRows keeps the tallest merge.
    if (mergeCells) {
        for (pugi::xml_node m : mergeCells.children()) {
            if (!isNamed(m, "mergeCell"))
                continue;
            const auto r = parseRange(qs(m.attribute("ref").value()));
            if (!r)
                throw AppError(
                    QStringLiteral("O livro Excel \"%1\" tem células unidas inválidas.").arg(path));
            rowAt(r->r1).merges.push_back({r->c1, r->c2, r->r2 - r->r1 + 1});
            maxMergeRows = std::max(maxMergeRows, r->r2 - r->r1 + 1);
        }
    }
    if (hyperlinks) {
        for (pugi::xml_node h : hyperlinks.children()) {
            if (!isNamed(h, "hyperlink"))
                continue;
            const auto r = parseRange(qs(h.attribute("ref").value()));
            if (!r)
                continue; // a link without a cell shows nowhere
            Link link;
            link.c1 = r->c1;
            link.c2 = r->c2;
            link.rows = r->r2 - r->r1 + 1;
            link.relId = relIdOf(h);
            // Every attribute is kept except ref and, when the link has a relationship id, the one
            // ending in ":id". linksXml writes that id again with the sheet's own relPrefix.
            for (pugi::xml_attribute a : h.attributes()) {
                const QByteArray name(a.name());
                if (name != "ref" && !(name.endsWith(":id") && !link.relId.isEmpty()))
                    link.attrs += ' ' + name + "=\"" + xmlAttr(a.value()) + '"';
            }
            rowAt(r->r1).links.push_back(link);
            maxLinkRows = std::max(maxLinkRows, link.rows);
        }
    }

    // Markers in schema order, so that each lands where its element belongs.
    placeMarker(root, "dimension", MarkDimension, dimension);
    placeMarker(root, "mergeCells", MarkMerges, mergeCells);
    placeMarker(root, "hyperlinks", MarkLinks, hyperlinks);
    if (legacy) {
        // Kept as written unless the notes are rewritten.
        vmlPart.clear();
        if (const Relationship* r = relById(sheetRels, relIdOf(legacy)))
            vmlPart = r->part;
    }
    placeMarker(root, "legacyDrawing", MarkLegacy, legacy);
}

void Workbook::Impl::loadSheetData(pugi::xml_node sheetData)
{
    int previousRow = 0;
    for (pugi::xml_node rowNode : sheetData.children()) {
        if (!isNamed(rowNode, "row"))
            continue;
        // A row without r follows the previous one: after row 2, it becomes row 3. Rows must
        // strictly increase and stay within MaxRow.
        const int r = rowNode.attribute("r").as_int(previousRow + 1);
        if (r <= previousRow || r > MaxRow)
            throw AppError(QStringLiteral("O livro Excel \"%1\" está danificado: linha %2 fora "
                                          "de ordem.")
                               .arg(path)
                               .arg(r));
        previousRow = r;
        Row& row = rowAt(r);
        row.present = true;
        // spans is dropped because it describes the cells as loaded; r is regenerated by rowXml.
        row.attrs = attrsExcept(rowNode, {"r", "spans"});
        int previousCol = 0;
        for (pugi::xml_node c : rowNode.children()) {
            if (!isNamed(c, "c"))
                continue;
            Cell cell;
            // A cell reference must name the same row. A cell without one takes the next column
            // after the previous cell.
            if (pugi::xml_attribute ref = c.attribute("r")) {
                int cr = 0;
                if (!parseCellName(qs(ref.value()), &cr, &cell.col) || cr != r)
                    throw AppError(QStringLiteral("O livro Excel \"%1\" está danificado: célula "
                                                  "%2 inválida.")
                                       .arg(path, qs(ref.value())));
            } else {
                cell.col = previousCol + 1;
            }
            if (cell.col <= previousCol)
                throw AppError(QStringLiteral("O livro Excel \"%1\" está danificado: células da "
                                              "linha %2 fora de ordem.")
                                   .arg(path)
                                   .arg(r));
            previousCol = cell.col;
            // -1 means no s attribute; rowXml writes s only for values of 0 or more.
            cell.style = c.attribute("s") ? c.attribute("s").as_int() : -1;
            cell.type = c.attribute("t").value();
            cell.attrs = attrsExcept(c, {"r", "s", "t"});
            for (pugi::xml_node child : c.children()) {
                // The children are kept as printed XML, so values, formulas and inline strings are
                // written back verbatim unless they are edited.
                cell.inner += printXml(child);
                if (isNamed(child, "f")) {
                    cell.formula = true;
                    hasFormulas = true;
                    // formulaMaxRow grows to the formula's own row, the highest row of this sheet
                    // it refers to, and the end of its shared or array range. For example,
                    // ref="C4:C9" lifts it to at least 9.
                    formulaMaxRow = std::max(formulaMaxRow, r);
                    formulaMaxRow = std::max(
                        formulaMaxRow, maxFormulaRow(qs(child.text().get()), sheetName, true));
                    if (const auto range = parseRange(qs(child.attribute("ref").value())))
                        formulaMaxRow = std::max(formulaMaxRow, range->r2);
                }
            }
            if (cell.type == "s") {
                // An index past the shared texts makes the book unreadable.
                bool ok = true;
                qlonglong index = 0;
                if (const pugi::xml_node v = childNamed(c, "v"))
                    index = QByteArray(v.text().get()).trimmed().toLongLong(&ok);
                // A shared-string cell without a v element passes, with index 0. A non-numeric,
                // negative or too large index throws. For example, with 5 texts, v=5 is rejected.
                if (!ok || index < 0 || (index >= qlonglong(strings.size()) && childNamed(c, "v")))
                    throw AppError(QStringLiteral("O livro Excel \"%1\" está danificado: a célula "
                                                  "%2 refere um texto partilhado que não existe.")
                                       .arg(path, cellName(r, cell.col)));
                // Counted even without a v element; sstXml uses this to work out the updated total
                // count.
                ++sstOriginalSheetRefs;
            }
            row.cells.push_back(std::move(cell));
        }
    }
}

void Workbook::Impl::loadDrawing()
{
    const pugi::xml_node root = sheetDoc.document_element();
    // Only the first drawing element is followed. A missing, external or absent drawing part
    // leaves no anchors tracked.
    const pugi::xml_node drawing = childNamed(root, "drawing");
    if (!drawing)
        return;
    const Relationship* rel = relById(sheetRels, relIdOf(drawing));
    if (!rel || rel->external || !pkg.has(rel->part))
        return;
    drawingPart = rel->part;
    parseXml(drawingDoc, pkg.read(drawingPart), drawingPart);
    // Absolute anchors are skipped. Only a two-cell anchor not marked editAs="oneCell" resizes
    // with its rows, and a one-cell anchor keeps no `to` position. Anchors without a from/row node
    // are ignored.
    const auto addAnchor = [&](pugi::xml_node a) {
        const bool two = isNamed(a, "twoCellAnchor");
        if (!two && !isNamed(a, "oneCellAnchor"))
            return;
        const QByteArray editAs(a.attribute("editAs").value());
        if (editAs == "absolute")
            return; // stays where it is, like in Excel
        Anchor an;
        an.twoCell = two;
        an.resize = two && editAs != "oneCell";
        const pugi::xml_node from = childNamed(a, "from");
        an.fromRow = childNamed(from, "row");
        an.fromOff = childNamed(from, "rowOff");
        if (two) {
            const pugi::xml_node to = childNamed(a, "to");
            an.toRow = childNamed(to, "row");
            an.toOff = childNamed(to, "rowOff");
        }
        if (an.fromRow)
            anchors.push_back(an);
    };
    for (pugi::xml_node a : drawingDoc.document_element().children()) {
        // Anchors wrapped in AlternateContent are looked for two levels down, in the children of
        // each choice or fallback.
        if (isNamed(a, "AlternateContent")) {
            for (pugi::xml_node alt : a.children()) {
                for (pugi::xml_node inner : alt.children())
                    addAnchor(inner);
            }
        } else {
            addAnchor(a);
        }
    }
}

void Workbook::Impl::loadCharts()
{
    const QByteArray quoted = u8(sheetName);
    // Every part under xl/charts/ ending in .xml is checked, ignoring case. A text search for
    // chartSpace skips anything else before parsing.
    for (const QString& part : pkg.partNames()) {
        if (!part.startsWith(QStringLiteral("xl/charts/"), Qt::CaseInsensitive) ||
            !part.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
            continue;
        const QByteArray data = pkg.read(part);
        if (!data.contains("<c:chartSpace") && !data.contains("chartSpace"))
            continue;
        ChartPart chart;
        chart.part = part;
        chart.doc = std::make_unique<pugi::xml_document>();
        parseXml(*chart.doc, data, part);
        std::vector<pugi::xml_node> stack{chart.doc->document_element()};
        while (!stack.empty()) {
            pugi::xml_node n = stack.back();
            stack.pop_back();
            for (pugi::xml_node c : n.children()) {
                if (c.type() != pugi::node_element)
                    continue;
                // A formula is kept only when maxFormulaRow finds a row of this sheet in it.
                // Charts without such formulas are not tracked and are never rewritten.
                if (isNamed(c, "f")) {
                    if (maxFormulaRow(qs(c.text().get()), sheetName, false) > 0)
                        chart.formulas.push_back(c);
                } else {
                    stack.push_back(c);
                }
            }
        }
        if (!chart.formulas.empty())
            charts.push_back(std::move(chart));
    }
}

void Workbook::Impl::scanOtherSheetsFormulas()
{
    // A formula on another sheet that reads rows of this one would read the wrong rows
    // after an insertion: such rows are treated like rows read by formulas here.
    const QByteArray name = u8(sheetName);
    for (const Relationship& rel : workbookRels) {
        if (rel.type != QLatin1StringView(reltype::worksheet) || rel.part == sheetPart ||
            !pkg.has(rel.part))
            continue;
        const QByteArray data = pkg.read(rel.part);
        // Cheap text tests avoid parsing sheets that have no formulas, or that never name this
        // sheet either as written or XML-escaped.
        if (!data.contains("<f") && !data.contains(":f"))
            continue;
        if (!data.contains(name) && !data.contains(xmlText(sheetName)))
            continue;
        pugi::xml_document doc;
        parseXml(doc, data, rel.part);
        const pugi::xml_node sd = childNamed(doc.document_element(), "sheetData");
        // Only f elements found as cell children under sheetData are read.
        for (pugi::xml_node r : sd.children()) {
            for (pugi::xml_node c : r.children()) {
                const pugi::xml_node f = childNamed(c, "f");
                if (f)
                    formulaMaxRow = std::max(formulaMaxRow,
                                             maxFormulaRow(qs(f.text().get()), sheetName, false));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Saving

void Workbook::Impl::mergesXml(QByteArray& out, const Row& row, int r, Cover& cover,
                               int& count) const
{
    // Each merge writes one mergeCell covering rows r to r+rows-1. For example, a 3-row merge
    // stored on row 3 covers rows 3–5. It also widens the cover used for the dimension.
    for (const Merge& m : row.merges) {
        out.append('<').append(prefix).append("mergeCell ref=\"").append(columnBytes(m.c1));
        out.append(QByteArray::number(r)).append(':').append(columnBytes(m.c2));
        out.append(QByteArray::number(r + m.rows - 1)).append("\"/>");
        ++count;
        cover.add(r, r + m.rows - 1, m.c1, m.c2);
    }
}

void Workbook::Impl::linksXml(QByteArray& out, const Row& row, int r) const
{
    for (const Link& l : row.links) {
        // The relationship id is written with the sheet's relPrefix, which loadSheet guaranteed
        // exists.
        out += '<' + prefix + "hyperlink ref=\"" + u8(rangeName({r, l.c1, r + l.rows - 1, l.c2})) +
               '"';
        if (!l.relId.isEmpty())
            out += ' ' + relPrefix + "id=\"" + xmlAttr(l.relId) + '"';
        out += l.attrs + "/>";
    }
}

void Workbook::Impl::rowXml(QByteArray& out, const Row& row, int r, Cover& cover,
                            int& sstRefs) const
{
    // Rows that exist only in the model, such as holders of merges or links with no row element,
    // produce no row element.
    if (!row.present)
        return;
    // Written piece by piece into `out`: a report's bulk rows pass here one by one.
    const QByteArray& p = prefix;
    char number[16];
    // snprintf into a stack buffer avoids allocating a string per row and cell.
    const int numberSize = std::snprintf(number, sizeof number, "%d", r);
    const QByteArrayView rText(number, numberSize);
    // Column 0 records the row in the cover even when it is empty; sheetXml clamps columns to at
    // least 1.
    cover.add(r, r, 0, 0);
    out.append('<').append(p).append("row r=\"").append(rText).append('"').append(row.attrs);
    if (row.cells.empty()) {
        out.append("/>");
        return;
    }
    out.append('>');
    for (const Cell& c : row.cells) {
        out.append('<').append(p).append("c r=\"").append(columnBytes(c.col)).append(rText);
        out.append('"');
        if (c.style >= 0) {
            char style[16];
            const int styleSize = std::snprintf(style, sizeof style, "%d", c.style);
            out.append(" s=\"").append(QByteArrayView(style, styleSize)).append('"');
        }
        if (!c.type.isEmpty())
            out.append(" t=\"").append(c.type).append('"');
        out.append(c.attrs);
        QByteArray inner = c.inner;
        // Only after a sheet change: the first prefixed <v>…</v> and any empty <v/> are removed.
        // For example, "<f>A1+1</f><v>3</v>" becomes "<f>A1+1</f>".
        if (c.formula && sheetDirty) {
            // A stale cached result would be shown by readers that do not recalculate.
            const QByteArray vOpen = '<' + p + "v>";
            const QByteArray vClose = "</" + p + "v>";
            const qsizetype a = inner.indexOf(vOpen);
            if (a >= 0) {
                const qsizetype b = inner.indexOf(vClose, a);
                if (b >= 0)
                    inner.remove(a, b + vClose.size() - a);
            }
            inner.replace('<' + p + "v/>", QByteArray());
        }
        if (inner.isEmpty())
            out.append("/>");
        else
            out.append('>').append(inner).append("</").append(p).append("c>");
        // Counts this sheet's shared-string references for the sst count attribute.
        if (c.type == "s")
            ++sstRefs;
        cover.add(r, r, c.col, c.col);
    }
    out.append("</").append(p).append("row>");
}

QByteArray Workbook::Impl::sheetXml(int* sstRefs) const
{
    // Rows. The dimension covers rows, cells and merged areas: openpyxl's read-only mode
    // reads no further than it says.
    QByteArray rowsXml;
    rowsXml.reserve(qsizetype(rows.size()) * 64);
    QByteArray merges;
    int mergeCount = 0;
    QByteArray links;
    Cover cover;
    int refs = 0;
    const bool streamed = stream.streaming() && stream.count > 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Slot i of rows holds row i+1. The block marker is inserted before the null check, so it
        // is placed even when row stream.start has no entry.
        const int r = int(i) + 1;
        if (streamed && r == stream.start)
            rowsXml += "<!--" + MarkBlockRows + "-->";
        const Row* row = rows[i].get();
        if (!row)
            continue;
        mergesXml(merges, *row, r, cover, mergeCount);
        linksXml(links, *row, r);
        rowXml(rowsXml, *row, r, cover, refs);
    }
    if (streamed) {
        // The streamed block's extent, string references and merges are added here, because their
        // XML is only present in compressed form.
        cover.add(stream.cover);
        refs += stream.stringRefs;
        if (stream.mergeCount > 0) {
            merges += "<!--" + MarkBlockMerges + "-->";
            mergeCount += stream.mergeCount;
        }
    }
    *sstRefs = refs;

    const QByteArray& p = prefix;
    // An empty cover (minRow 0) gives "A1". Otherwise the range runs from the lowest to the
    // highest row and column seen. For example, rows 2–7 with cells in columns 1–3 give the range
    // from row 2 column 1 to row 7 column 3.
    const QByteArray dimension =
        '<' + p + "dimension ref=\"" +
        (cover.minRow == 0 ? QByteArray("A1")
                           : u8(rangeName({cover.minRow, std::max(1, cover.minCol), cover.maxRow,
                                           std::max(1, cover.maxCol)}))) +
        "\"/>";
    // With no merges or links, the element is omitted entirely rather than written empty.
    const QByteArray mergesElement = mergeCount == 0 ? QByteArray()
                                                     : '<' + p + "mergeCells count=\"" +
                                                           QByteArray::number(mergeCount) + "\">" +
                                                           merges + "</" + p + "mergeCells>";
    const QByteArray linksElement =
        links.isEmpty() ? QByteArray() : '<' + p + "hyperlinks>" + links + "</" + p + "hyperlinks>";

    const QByteArray doc = saveXml(sheetDoc);
    QByteArray out;
    out.reserve(doc.size() + rowsXml.size() + merges.size() + links.size() + 256);
    qsizetype pos = 0;
    // Copies the document text up to each marker, then the content, then moves past the marker.
    // This is why the four markers must appear in this order.
    const auto splice = [&](const QByteArray& marker, const QByteArray& content) {
        const QByteArray comment = "<!--" + marker + "-->";
        const qsizetype at = doc.indexOf(comment, pos);
        if (at < 0)
            throw AppError(QStringLiteral("Erro interno ao compor a folha \"%1\".").arg(sheetName));
        out += QByteArrayView(doc).sliced(pos, at - pos);
        out += content;
        pos = at + comment.size();
    };
    splice(MarkDimension, dimension);
    splice(MarkRows, rowsXml);
    splice(MarkMerges, mergesElement);
    splice(MarkLinks, linksElement);
    // The legacy drawing marker is filled by the caller.
    out += QByteArrayView(doc).sliced(pos);
    return out;
}

QByteArray Workbook::Impl::sstXml(int sheetRefs) const
{
    pugi::xml_document doc;
    if (sstExists) {
        // reset copies sstDoc, so the loaded table is not changed and the entries are appended
        // again on each save.
        doc.reset(sstDoc);
    } else {
        pugi::xml_node decl = doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        decl.append_attribute("standalone") = "yes";
        doc.append_child("sst").append_attribute("xmlns") =
            "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    }
    pugi::xml_node root = doc.document_element();
    const QByteArray p = prefixOf(root);
    const QByteArray siName = p + "si";
    const QByteArray tName = p + "t";
    // New entries go after the existing ones and before any extension list.
    pugi::xml_node ext = childNamed(root, "extLst");
    for (size_t i = size_t(sstOriginalUnique); i < strings.size(); ++i) {
        // New entries follow the existing ones and go before any extLst, in index order, so their
        // position matches the index given by stringId.
        pugi::xml_node si = ext ? root.insert_child_before(siName.constData(), ext)
                                : root.append_child(siName.constData());
        pugi::xml_node t = si.append_child(tName.constData());
        const QString stored = escapeCellText(strings[i]);
        // needsPreserve decides whether the stored text needs xml:space="preserve".
        if (needsPreserve(stored))
            t.append_attribute("xml:space") = "preserve";
        t.append_child(pugi::node_pcdata).set_value(u8(stored).constData());
    }
    if (spool.count > 0) {
        // The spooled entries follow, in the order of their indices.
        pugi::xml_node mark = ext ? root.insert_child_before(pugi::node_comment, ext)
                                  : root.append_child(pugi::node_comment);
        mark.set_value(MarkSpooledStrings.constData());
    }
    int count = sheetRefs;
    // Other sheets' references are kept by taking this sheet's original references out of the old
    // total and adding the current ones. For example, 50 − 20 + 35 = 65. The result is clamped at
    // 0. Without an original count, only this sheet's references are counted.
    if (sstExists && sstOriginalCount >= 0)
        count = std::max(0, sstOriginalCount - sstOriginalSheetRefs + sheetRefs);
    if (root.attribute("count"))
        root.attribute("count") = count;
    else
        root.append_attribute("count") = count;
    if (root.attribute("uniqueCount"))
        root.attribute("uniqueCount") = unsigned(strings.size()) + unsigned(spool.count);
    else
        root.append_attribute("uniqueCount") = unsigned(strings.size()) + unsigned(spool.count);
    return saveXml(doc);
}

Deflated Workbook::Impl::sstPartData(int sheetRefs) const
{
    // A copy of the spool's compressed output replaces the MarkSpooledStrings comment that sstXml
    // placed.
    const Deflated spooled = spool.out->finishedCopy(false);
    return spliceDeflated(sstXml(sheetRefs), {{MarkSpooledStrings, &spooled}}, sstPart);
}

// What a save changes, on copies: the workbook stays as loaded, so it can be saved again.
struct Workbook::Impl::SaveState
{
    Package out;
    pugi::xml_document types;
    bool typesDirty = false;
    std::vector<Relationship> wbRels;
    bool wbRelsDirty = false;
    std::vector<Relationship> shRels;
    bool shRelsDirty = false;
    pugi::xml_document wb;
    bool wbDirty = false;
};

namespace {

// Adds a relationship of `type` from `source` to `part`; returns its id.
QString addRelationshipTo(std::vector<Relationship>& rels, const char* type, const QString& source,
                          const QString& part)
{
    // The target is made relative to `source` so that it resolves from that part's folder.
    Relationship r;
    r.id = nextRelId(rels);
    r.type = QString::fromLatin1(type);
    r.target = relativeTarget(source, part);
    r.part = part;
    rels.push_back(r);
    return r.id;
}

} // namespace

QByteArray Workbook::Impl::legacyDrawingXml(SaveState& st) const
{
    // Shape ids of notes must not collide with other sheets' VML drawings; a template
    // whose drawings share a block is mended when its notes are written anyway.
    QSet<int> used;
    // Collects the shape-id blocks claimed by every other VML part, ignoring case in the
    // comparison with vmlPart.
    for (const QString& part : st.out.partNames()) {
        if (part.endsWith(QStringLiteral(".vml"), Qt::CaseInsensitive) &&
            part.compare(vmlPart, Qt::CaseInsensitive) != 0)
            used.unite(idmapBlocks(st.out.read(part)));
    }
    // Notes are rewritten when they changed, or when this sheet's VML claims a block that another
    // drawing also uses.
    const bool rewriteNotes =
        notesDirty || (!vmlPart.isEmpty() && idmapBlocks(st.out.read(vmlPart)).intersects(used));
    if (!rewriteNotes) {
        // When nothing is rewritten, the element is written again pointing at the existing VML
        // relationship. If no such relationship is found, it is left out.
        if (!vmlPart.isEmpty()) {
            for (const Relationship& r : st.shRels) {
                if (r.part == vmlPart && r.type == QLatin1StringView(reltype::vmlDrawing))
                    return '<' + prefix + "legacyDrawing " + relPrefix + "id=\"" + u8(r.id) +
                           "\"/>";
            }
        }
        return {};
    }
    const int notes = noteCount();
    QString comments = commentsPart;
    QString vml = vmlPart;
    // Remove the old parts and their relationships; new ones are added below.
    for (auto it = st.shRels.begin(); it != st.shRels.end();) {
        if (it->type == QLatin1StringView(reltype::comments) ||
            it->type == QLatin1StringView(reltype::vmlDrawing)) {
            it = st.shRels.erase(it);
            st.shRelsDirty = true;
        } else {
            ++it;
        }
    }
    for (const QString& part : {comments, vml}) {
        if (!part.isEmpty()) {
            st.out.remove(part);
            removeOverride(st.types, part);
            st.typesDirty = true;
        }
    }
    // With no notes left, nothing is written back and the sheet loses its legacyDrawing element.
    if (notes == 0)
        return {};
    // The old part names are reused when there were parts before; otherwise free names are chosen.
    if (comments.isEmpty())
        comments = uniquePartName(st.out, QStringLiteral("xl/comments%1.xml"));
    if (vml.isEmpty())
        vml = uniquePartName(st.out, QStringLiteral("xl/drawings/vmlDrawing%1.vml"));
    st.out.put(comments, commentsXml());
    // vmlXml receives the blocks taken by the other drawings so that it can choose a free one.
    st.out.put(vml, vmlXml(used));
    setOverride(st.types, comments, CommentsType);
    // VML is usually typed by extension, so a Default for .vml is added only when no existing
    // entry covers the part.
    if (!typeKnown(st.types, vml))
        ensureDefault(st.types, "vml", VmlType);
    st.typesDirty = true;
    addRelationshipTo(st.shRels, reltype::comments, sheetPart, comments);
    const QString vmlId = addRelationshipTo(st.shRels, reltype::vmlDrawing, sheetPart, vml);
    st.shRelsDirty = true;
    return '<' + prefix + "legacyDrawing " + relPrefix + "id=\"" + u8(vmlId) + "\"/>";
}

void Workbook::Impl::saveSheet(SaveState& st) const
{
    int refs = 0;
    QByteArray sheet = sheetXml(&refs);
    // Notes: rewritten whenever they or their rows changed.
    sheet.replace("<!--" + MarkLegacy + "-->", legacyDrawingXml(st));
    // When streamed rows exist, the rows and, if any, the merges are spliced in already
    // compressed, and the sheet is stored as compressed data.
    if (stream.streaming() && stream.count > 0) {
        std::vector<std::pair<QByteArray, const Deflated*>> pieces{
            {MarkBlockRows, &stream.rowsXml}};
        if (stream.mergeCount > 0)
            pieces.push_back({MarkBlockMerges, &stream.mergesXml});
        st.out.putDeflated(sheetPart, spliceDeflated(sheet, pieces, sheetPart));
    } else {
        st.out.put(sheetPart, sheet);
    }

    // Shared strings.
    if (spool.count > 0)
        st.out.putDeflated(sstPart, sstPartData(refs));
    else if (!strings.empty() || sstExists)
        st.out.put(sstPart, sstXml(refs));
    // The relationship and override are added only when the shared strings part is new to the
    // package.
    if ((!strings.empty() || spool.count > 0) && !sstExists) {
        addRelationshipTo(st.wbRels, reltype::sharedStrings, workbookPart, sstPart);
        st.wbRelsDirty = true;
        setOverride(st.types, sstPart, SstType);
        st.typesDirty = true;
    }

    // A calculation chain lists formula cells by position; Excel repairs a stale one.
    for (auto it = st.wbRels.begin(); it != st.wbRels.end();) {
        if (it->type == QLatin1StringView(reltype::calcChain)) {
            st.out.remove(it->part);
            removeOverride(st.types, it->part);
            st.typesDirty = true;
            it = st.wbRels.erase(it);
            st.wbRelsDirty = true;
        } else {
            ++it;
        }
    }
    if (hasFormulas)
        requestFullCalc(st);
}

void Workbook::Impl::requestFullCalc(SaveState& st) const
{
    pugi::xml_node root = st.wb.document_element();
    pugi::xml_node calc = childNamed(root, "calcPr");
    // When missing, calcPr is placed before the first element that comes after it in workbook
    // order, or at the end.
    if (!calc) {
        // calcPr follows definedNames; before oleSize and the rest.
        pugi::xml_node before;
        for (pugi::xml_node c : root.children()) {
            const QByteArray n(localName(c));
            if (c.type() == pugi::node_element &&
                (n == "oleSize" || n == "customWorkbookViews" || n == "pivotCaches" ||
                 n == "smartTagPr" || n == "smartTagTypes" || n == "webPublishing" ||
                 n == "fileRecoveryPr" || n == "webPublishObjects" || n == "extLst")) {
                before = c;
                break;
            }
        }
        const QByteArray name = prefixOf(root) + "calcPr";
        calc = before ? root.insert_child_before(name.constData(), before)
                      : root.append_child(name.constData());
    }
    // fullCalcOnLoad="1" makes the program opening the file recalculate, which stands in for the
    // cached values rowXml removed.
    if (calc.attribute("fullCalcOnLoad"))
        calc.attribute("fullCalcOnLoad") = "1";
    else
        calc.append_attribute("fullCalcOnLoad") = "1";
    st.wbDirty = true;
}

void Workbook::Impl::saveStyles(SaveState& st) const
{
    QString part = stylesPart;
    if (part.isEmpty()) {
        // Used only when the workbook had no styles relationship at load.
        part = QStringLiteral("xl/styles.xml");
        addRelationshipTo(st.wbRels, reltype::styles, workbookPart, part);
        st.wbRelsDirty = true;
        setOverride(st.types, part,
                    QStringLiteral("application/vnd.openxmlformats-officedocument."
                                   "spreadsheetml.styles+xml"));
        st.typesDirty = true;
    }
    st.out.put(part, styles.save());
}

Package Workbook::Impl::buildPackage() const
{
    // Every change goes to copies of the package, content types, relationships and workbook, so
    // the Impl stays as loaded.
    SaveState st;
    st.out = pkg;
    st.types.reset(contentTypes);
    st.typesDirty = contentTypesDirty;
    st.wbRels = workbookRels;
    st.wbRelsDirty = workbookRelsDirty;
    st.shRels = sheetRels;
    st.shRelsDirty = sheetRelsDirty;
    st.wb.reset(workbookDoc);
    st.wbDirty = workbookDirty;

    // The sheet and notes are written first because they can change the relationships, content
    // types and workbook. Those are written last.
    if (sheetDirty || notesDirty)
        saveSheet(st);
    if (styles.isDirty())
        saveStyles(st);
    if (drawingDirty)
        st.out.put(drawingPart, saveXml(drawingDoc));
    for (const ChartPart& c : charts) {
        if (c.dirty)
            st.out.put(c.part, saveXml(*c.doc));
    }
    if (st.wbDirty)
        st.out.put(workbookPart, saveXml(st.wb));
    if (st.wbRelsDirty)
        st.out.put(relsPartFor(workbookPart), writeRelationships(st.wbRels));
    if (st.shRelsDirty) {
        // A sheet left without relationships has its .rels part removed, rather than being written
        // empty.
        if (st.shRels.empty())
            st.out.remove(relsPartFor(sheetPart));
        else
            st.out.put(relsPartFor(sheetPart), writeRelationships(st.shRels));
    }
    if (st.typesDirty)
        st.out.put(QStringLiteral("[Content_Types].xml"), saveXml(st.types));
    return std::move(st.out);
}

// ---------------------------------------------------------------------------------------
// Public interface

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

namespace {

// Every public call goes through here, so each throws the same error when no book is open.
Workbook::Impl& need(const std::unique_ptr<Workbook::Impl>& d)
{
    if (!d)
        throw AppError(QStringLiteral("Não há nenhum livro Excel aberto."));
    return *d;
}

void checkCell(int row, int col)
{
    // Rows run from 1 to MaxRow and columns from 1 to MaxCol, inclusive.
    if (row < 1 || row > MaxRow)
        throw AppError(QStringLiteral("Linha %1 fora da folha.").arg(row));
    if (col < 1 || col > MaxCol)
        throw AppError(QStringLiteral("Coluna %1 fora da folha.").arg(col));
}

} // namespace

void Workbook::OpenFile(const QString& path)
{
    // Reset first and assigned only after load succeeds. A failed open leaves no workbook open,
    // not the previous one.
    d.reset();
    auto impl = std::make_unique<Impl>();
    impl->load(path);
    d = std::move(impl);
}

bool Workbook::isOpen() const
{
    return d != nullptr;
}

void Workbook::CloseFile()
{
    d.reset();
}

void Workbook::Save(const QString& path)
{
    Impl& w = need(d);
    // An unfinished streamed block is closed before building, so its rows are part of the package.
    if (w.stream.active)
        w.endRows();
    const Package package = w.buildPackage();
    // Written part after part: a large report is not held a second time as one file.
    AtomicSaveFile file(path);
    file.open();
    package.writeTo(file);
    file.commit();
}

QString Workbook::activeSheetName() const
{
    return need(d).sheetName;
}

int Workbook::lastRow() const
{
    return need(d).lastUsedRow();
}

void Workbook::setCellValue(int row, int col, const QString& text)
{
    Impl& w = need(d);
    checkCell(row, col);
    // The length is checked before anything else changes, so an oversize text leaves the cell
    // untouched.
    if (text.size() > MaxCellText)
        throw AppError(QStringLiteral("O texto da célula %1 tem mais de %2 caracteres.")
                           .arg(cellName(row, col))
                           .arg(MaxCellText));
    w.requireEditable(row);
    // The bulk rows' texts go to the spooled strings, the others stay readable.
    const bool streamed = w.stream.active && w.stream.streaming() && row >= w.stream.dest;
    // An empty text gives -1 and clears the cell's value, keeping its style.
    const int id = text.isEmpty() ? -1 : streamed ? w.streamedStringId(text) : w.stringId(text);
    // The text of a streamed cell is also kept in currentTexts under its id.
    if (streamed && id >= 0)
        w.stream.currentTexts.insert(id, text);
    Cell& c = w.cellAt(row, col);
    // Old attributes and the formula flag are cleared, so a formula cell becomes a plain value.
    c.attrs.clear();
    c.formula = false;
    if (id < 0) {
        c.type.clear();
        c.inner.clear();
    } else {
        c.type = "s";
        // For example, text stored at index 7 becomes t="s" with <v>7</v>.
        c.inner = '<' + w.prefix + "v>" + QByteArray::number(id) + "</" + w.prefix + "v>";
    }
    w.sheetDirty = true;
}

void Workbook::setCellValue(int row, int col, qint64 value)
{
    Impl& w = need(d);
    checkCell(row, col);
    Cell& c = w.cellAt(row, col);
    c.attrs.clear();
    c.formula = false;
    c.type.clear();
    // The number is written in decimal with no type attribute, which readers take as numeric.
    c.inner = '<' + w.prefix + "v>" + QByteArray::number(value) + "</" + w.prefix + "v>";
    w.sheetDirty = true;
}

QVariant Workbook::cellValue(int row, int col) const
{
    const Impl& w = need(d);
    checkCell(row, col);
    w.requireEditable(row);
    const Cell* c = w.cellIf(row, col);
    if (!c || c->inner.isEmpty())
        return {};
    // The stored inner XML is parsed as a fragment. If it does not parse, the cell reads as empty.
    pugi::xml_document frag;
    if (!frag.load_buffer(c->inner.constData(), size_t(c->inner.size()),
                          pugi::parse_default | pugi::parse_fragment |
                              pugi::parse_ws_pcdata_single))
        return {};
    const pugi::xml_node v = childNamed(frag, "v");
    const QString text = qs(v.text().get());
    if (c->type == "s") {
        // A shared index with no stored text gives an empty QVariant.
        const QString stored = w.stringText(text.toInt());
        return stored.isNull() ? QVariant() : QVariant(stored);
    }
    if (c->type == "inlineStr") {
        QString s;
        for (pugi::xml_node n : childNamed(frag, "is").children()) {
            if (isNamed(n, "t"))
                s += qs(n.text().get());
            else if (isNamed(n, "r"))
                s += qs(childNamed(n, "t").text().get());
        }
        return unescapeCellText(s);
    }
    if (!v)
        return {};
    if (c->type == "str" || c->type == "e")
        return unescapeCellText(text);
    // Only "1" reads as true.
    if (c->type == "b")
        return text == u"1";
    // Untyped values are tried as integer, then as double, then returned as text. For example,
    // "12" gives 12, "3.5" gives 3.5 and "x" gives "x".
    bool ok = false;
    const qint64 i = text.toLongLong(&ok);
    if (ok)
        return i;
    const double x = text.toDouble(&ok);
    return ok ? QVariant(x) : QVariant(text);
}

void Workbook::InsertAndCopyRows(int firstRow, int lastRow, int destRow, int count)
{
    need(d).insertCopies(firstRow, lastRow, destRow, count);
}

void Workbook::DeleteRows(int row, int count)
{
    need(d).deleteRows(row, count);
}

void Workbook::BeginRows(int firstPattern, int lastPattern, int destRow)
{
    need(d).beginRows(firstPattern, lastPattern, destRow);
}

int Workbook::AddRow(int patternRow)
{
    return need(d).addRow(patternRow);
}

void Workbook::EndRows()
{
    need(d).endRows();
}

int Workbook::cellFormat(int row, int col) const
{
    const Impl& w = need(d);
    checkCell(row, col);
    w.requireEditable(row);
    // The cell's own style wins. Next comes the row's s when the row has customFormat="1", then a
    // column style covering col, and finally format 0.
    if (const Cell* c = w.cellIf(row, col); c && c->style >= 0)
        return c->style;
    if (const Row* r = w.rowIf(row); r && r->present && r->attrs.contains("customFormat=\"1\"")) {
        // The row attributes are searched as text. For example, ` s="4" customFormat="1"` gives 4.
        const qsizetype at = r->attrs.indexOf(" s=\"");
        if (at >= 0)
            return r->attrs.mid(at + 4, r->attrs.indexOf('"', at + 4) - at - 4).toInt();
    }
    for (const Impl::ColStyle& cs : w.colStyles) {
        if (col >= cs.min && col <= cs.max)
            return cs.style;
    }
    return 0;
}

FormatDef Workbook::GetCellFormatDef(int row, int col) const
{
    // Uses cellFormat, so the same order of precedence and the same editability check apply.
    return need(d).styles.format(cellFormat(row, col));
}

int Workbook::formatCount() const
{
    return need(d).styles.xfCount();
}

int Workbook::NearestColorIndex(int red, int green, int blue) const
{
    // Each channel is clamped to 0–255 and packed as 0xRRGGBB. For example, (300, -5, 16) gives
    // 0xFF0010.
    const auto clamp = [](int v) { return quint32(std::clamp(v, 0, 255)); };
    return need(d).styles.nearestPaletteIndex((clamp(red) << 16) | (clamp(green) << 8) |
                                              clamp(blue));
}

int Workbook::colorIndex(const XlsColor& color) const
{
    const Impl& w = need(d);
    // An indexed colour from 8 to 63 with no tint is returned as it stands. Anything else is
    // resolved to RGB, using black as the fallback, and mapped to the nearest palette entry.
    if (color.kind == XlsColor::Kind::Indexed && color.tint == 0.0 && color.index >= 8 &&
        color.index < 64)
        return color.index;
    return w.styles.nearestPaletteIndex(w.styles.resolve(color, 0x000000));
}

quint32 Workbook::paletteColor(int index) const
{
    return need(d).styles.paletteRgb(index);
}

int Workbook::AddFormat(const FormatDef& format)
{
    return need(d).styles.add(format);
}

void Workbook::setCellFormat(int row, int col, int formatIndex)
{
    Impl& w = need(d);
    checkCell(row, col);
    // Only indices already in the style table, from 0 to xfCount()-1, are accepted.
    if (formatIndex < 0 || formatIndex >= w.styles.xfCount())
        throw AppError(QStringLiteral("Formato %1 inexistente no livro.").arg(formatIndex));
    w.cellAt(row, col).style = formatIndex;
    w.sheetDirty = true;
}

} // namespace xlsx
