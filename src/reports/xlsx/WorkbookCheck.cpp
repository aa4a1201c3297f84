/*
 * Checks a saved .xlsx file for structural problems and returns them as a list of messages, empty
 * when nothing was found. checkWorkbook reads the file into memory and first scans its raw ZIP
 * central directory with zipLayout. It then extracts every entry through QuaZip into the Checker's
 * parts and names tables, keyed by lower-case name. Every later check reads only those tables:
 * content types, relationships, the workbook with its styles, shared strings and each sheet, and
 * finally VML ids across all parts. No check stops the run; each appends its messages to problems
 * and carries on, so one file can yield many messages.
 */
#include "reports/xlsx/WorkbookCheck.h"

#include "reports/xlsx/CellRef.h"
#include "reports/xlsx/Package.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cstring>

namespace xlsx {

using namespace detail;

namespace {

// Reads a little-endian 32-bit value at `at`. A read out of range gives 0, which matches none of
// the ZIP signatures it is compared with, so a truncated file or a bad offset shows up as a
// damaged structure instead of a read past the buffer.
quint32 le32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// 16-bit counterpart of le32, giving the same 0 when the two bytes do not fit in `b`.
quint16 le16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

// Linear search that returns the first relationship with this Id, or nullptr. The pointer is valid
// only while `rels` is neither changed nor destroyed.
const Relationship* findRel(const std::vector<Relationship>& rels, const QString& id)
{
    for (const Relationship& r : rels) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

// Holds the extracted package and the messages found so far; all check methods share these tables
// and only add to problems.
class Checker
{
public:
    // Messages in the order found; checkWorkbook returns this list.
    QStringList problems;
    // Keys are lower-case because part names in a package compare without regard to case; has and
    // read lower the name they are given so that it matches these keys.
    QHash<QString, QByteArray> parts; // lower-case name -> data
    // Keeps the spelling stored in the archive, for messages and for suffix tests.
    QHash<QString, QString> names;    // lower-case name -> name as stored

    void fail(const QString& what) { problems << what; }

    bool has(const QString& part) const { return parts.contains(part.toLower()); }
    QByteArray read(const QString& part) const { return parts.value(part.toLower()); }

    // A part that is missing reads as empty data and fails here like invalid XML, as does a
    // document with no root element. The failure is already recorded, so callers only need to test
    // the result.
    bool parse(pugi::xml_document& doc, const QString& part)
    {
        const QByteArray data = read(part);
        if (!doc.load_buffer(data.constData(), size_t(data.size()),
                             pugi::parse_default | pugi::parse_ws_pcdata_single) ||
            !doc.document_element()) {
            fail(QStringLiteral("%1: XML inválido").arg(part));
            return false;
        }
        return true;
    }

    void zipLayout(const QByteArray& file);
    void contentTypes();
    void relationships();
    void workbook();
    int stylesCount(const QString& stylesPart);
    void sheet(const QString& part, int xfCount, int sstCount);
    std::vector<Relationship> sheetRels(const QString& part);
    void elementOrder(const pugi::xml_node& root, const QString& part);
    void sheetRows(const pugi::xml_node& root, const QString& part, int xfCount, int sstCount);
    void mergedCells(const pugi::xml_node& root, const QString& part);
    void linksAndDrawing(const pugi::xml_node& root, const QString& part,
                         const std::vector<Relationship>& rels);
    void sheetNotes(const pugi::xml_node& root, const QString& part,
                    const std::vector<Relationship>& rels);
    void vmlIds();
};

// Checks layout details that QuaZip does not expose: zip64, data descriptors, compression other
// than stored (0) or deflate (8), odd or repeated entry names, and whether [Content_Types].xml is
// the first entry.
void Checker::zipLayout(const QByteArray& file)
{
    qsizetype eocd = -1;
    // The end-of-central-directory record is 22 bytes plus a comment of at most 65535 bytes, so
    // its signature is searched backwards from size-22 over that window only; the match nearest
    // the end is taken.
    for (qsizetype i = file.size() - 22; i >= 0 && i >= file.size() - 22 - 65535; --i) {
        if (le32(file, i) == 0x06054b50u) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0) {
        fail(QStringLiteral("zip: sem directório central"));
        return;
    }
    // A zip64 end-of-central-directory locator, when present, takes the 20 bytes just before the
    // ordinary record.
    if (eocd >= 20 && le32(file, eocd - 20) == 0x07064b50u)
        fail(QStringLiteral("zip: usa zip64"));
    // Offsets 10 and 16 of the record hold the total entry count and the start offset of the
    // central directory.
    const int entries = le16(file, eocd + 10);
    qsizetype at = qsizetype(le32(file, eocd + 16));
    QSet<QString> seen;
    for (int i = 0; i < entries; ++i) {
        // With a bad signature the next headers cannot be located, so the scan ends here.
        if (le32(file, at) != 0x02014b50u) {
            fail(QStringLiteral("zip: directório central danificado"));
            return;
        }
        const quint16 flags = le16(file, at + 8);
        const quint16 method = le16(file, at + 10);
        const quint16 nameLen = le16(file, at + 28);
        const quint16 extraLen = le16(file, at + 30);
        const quint16 commentLen = le16(file, at + 32);
        // Offset of this entry's local header, whose signature and flags are checked below.
        const qsizetype local = qsizetype(le32(file, at + 42));
        const QString name = QString::fromUtf8(file.mid(at + 46, nameLen));
        if (i == 0 && name != u"[Content_Types].xml")
            fail(QStringLiteral("zip: [Content_Types].xml não é a primeira entrada"));
        // General-purpose flag bit 3 means the sizes follow the data in a descriptor; it is tested
        // here and again in the local header.
        if (flags & 0x08)
            fail(QStringLiteral("zip: %1 usa descritor de dados").arg(name));
        if (method != 0 && method != 8)
            fail(QStringLiteral("zip: %1 usa compressão %2").arg(name).arg(method));
        // Walks the extra field as id/length blocks; id 0x0001 is the zip64 extended-information
        // block.
        for (qsizetype e = at + 46 + nameLen; e + 4 <= at + 46 + nameLen + extraLen;) {
            const quint16 id = le16(file, e);
            const quint16 len = le16(file, e + 2);
            if (id == 0x0001)
                fail(QStringLiteral("zip: %1 tem campos zip64").arg(name));
            e += 4 + len;
        }
        if (name.startsWith(u'/') || name.contains(u'\\'))
            fail(QStringLiteral("zip: nome de entrada inválido %1").arg(name));
        if (name.endsWith(u'/'))
            fail(QStringLiteral("zip: entrada de pasta %1").arg(name));
        // Repeats are compared in lower case, the same way the parts are stored later.
        if (seen.contains(name.toLower()))
            fail(QStringLiteral("zip: entrada repetida %1").arg(name));
        seen.insert(name.toLower());
        if (le32(file, local) != 0x04034b50u)
            fail(QStringLiteral("zip: cabeçalho local de %1 danificado").arg(name));
        else if (le16(file, local + 6) & 0x08)
            fail(QStringLiteral("zip: %1 usa descritor de dados").arg(name));
        // Each central header has 46 fixed bytes followed by the name, extra field and comment.
        // Example: nameLen 19 with no extra field or comment moves `at` on by 65.
        at += 46 + nameLen + extraLen + commentLen;
    }
}

// Every part except [Content_Types].xml itself must get a content type, either from an Override
// naming it or from a Default for its extension. Repeated extensions, repeated overrides and
// overrides naming absent parts are reported as well.
void Checker::contentTypes()
{
    pugi::xml_document doc;
    if (!has(QStringLiteral("[Content_Types].xml"))) {
        fail(QStringLiteral("falta [Content_Types].xml"));
        return;
    }
    if (!parse(doc, QStringLiteral("[Content_Types].xml")))
        return;
    QSet<QString> defaults;
    QSet<QString> overrides;
    for (pugi::xml_node n : doc.document_element().children()) {
        if (isNamed(n, "Default")) {
            const QString ext = qs(n.attribute("Extension").value()).toLower();
            if (defaults.contains(ext))
                fail(QStringLiteral("[Content_Types].xml: extensão %1 repetida").arg(ext));
            defaults.insert(ext);
        } else if (isNamed(n, "Override")) {
            QString part = qs(n.attribute("PartName").value());
            if (!part.startsWith(u'/'))
                fail(QStringLiteral("[Content_Types].xml: %1 sem / inicial").arg(part));
            // Drops the leading slash and lowers the name so it matches the keys in parts:
            // /xl/workbook.xml becomes xl/workbook.xml.
            part = part.mid(1).toLower();
            if (overrides.contains(part))
                fail(QStringLiteral("[Content_Types].xml: %1 repetida").arg(part));
            overrides.insert(part);
            if (!has(part))
                fail(QStringLiteral("[Content_Types].xml: %1 não existe").arg(part));
        }
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.key() == u"[content_types].xml")
            continue;
        // The extension is whatever follows the last dot of the lower-case name;
        // xl/media/image1.png gives png.
        const qsizetype dot = it.key().lastIndexOf(u'.');
        const QString ext = dot < 0 ? QString() : it.key().mid(dot + 1);
        if (!overrides.contains(it.key()) && !defaults.contains(ext))
            fail(QStringLiteral("%1 não tem tipo de conteúdo").arg(*it));
    }
}

// For each .rels part, works out the part it describes and checks that its Ids are unique and that
// every internal Target resolves to an existing part. Any calcChain relationship is rejected.
void Checker::relationships()
{
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const QString& name = *it;
        if (!name.endsWith(QStringLiteral(".rels"), Qt::CaseInsensitive))
            continue;
        // "a/_rels/b.xml.rels" describes "a/b.xml".
        const qsizetype rels = name.lastIndexOf(QStringLiteral("_rels/"));
        // "_rels/" is 6 characters and ".rels" is 5. For the package's own _rels/.rels, rels is 0
        // and source becomes empty, which is the package root, so targets there resolve from the
        // root.
        const QString source = name.left(rels) + name.mid(rels + 6).chopped(5);
        pugi::xml_document doc;
        if (!parse(doc, name))
            continue;
        QSet<QString> ids;
        for (pugi::xml_node r : doc.document_element().children()) {
            if (!isNamed(r, "Relationship"))
                continue;
            const QString id = qs(r.attribute("Id").value());
            if (ids.contains(id))
                fail(QStringLiteral("%1: Id %2 repetido").arg(name, id));
            ids.insert(id);
            // External targets lie outside the package and are not looked up.
            if (QByteArray(r.attribute("TargetMode").value()) == "External")
                continue;
            const QString target = resolvePartName(source, qs(r.attribute("Target").value()));
            if (!has(target))
                fail(QStringLiteral("%1: destino %2 não existe").arg(name, target));
            if (QByteArray(r.attribute("Type").value()).endsWith("/calcChain"))
                fail(QStringLiteral("%1: refere calcChain").arg(name));
        }
    }
    // Separately from the relationships, any part whose name contains calcChain is reported, even
    // when nothing refers to it.
    for (const QString& name : std::as_const(names)) {
        if (name.contains(QStringLiteral("calcChain"), Qt::CaseInsensitive))
            fail(QStringLiteral("%1: cadeia de cálculo presente").arg(name));
    }
}

// Checks the styles part and returns how many cell formats (cellXfs) it has, at least 1. A missing
// or unreadable styles part also gives 1, so only format 0 passes the later s= checks.
int Checker::stylesCount(const QString& stylesPart)
{
    pugi::xml_document doc;
    if (stylesPart.isEmpty() || !has(stylesPart) || !parse(doc, stylesPart))
        return 1;
    const pugi::xml_node root = doc.document_element();
    QHash<QByteArray, int> counts;
    // Counts the element children of each list and compares the result with the list's count
    // attribute, when there is one; a missing list counts 0.
    for (const char* list : {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs",
                             "cellStyles", "dxfs"}) {
        const pugi::xml_node l = childNamed(root, list);
        int n = 0;
        for (pugi::xml_node c : l.children())
            n += c.type() == pugi::node_element ? 1 : 0;
        counts.insert(list, n);
        if (l && l.attribute("count") && l.attribute("count").as_int() != n)
            fail(QStringLiteral("%1: %2 count=%3 mas tem %4")
                     .arg(stylesPart, qs(list))
                     .arg(l.attribute("count").as_int())
                     .arg(n));
    }
    // The first fill must be a patternFill of none and the second one of gray125; a fill without
    // patternType counts as none. The loop stops after fill 1.
    int f = 0;
    for (pugi::xml_node fill : childNamed(root, "fills").children()) {
        const pugi::xml_attribute pattern =
            childNamed(fill, "patternFill").attribute("patternType");
        const QByteArray type = pattern ? QByteArray(pattern.value()) : QByteArray("none");
        if ((f == 0 && type != "none") || (f == 1 && type != "gray125"))
            fail(QStringLiteral("%1: preenchimento %2 devia ser %3")
                     .arg(stylesPart)
                     .arg(f)
                     .arg(f == 0 ? u"none" : u"gray125"));
        if (++f > 1)
            break;
    }
    // Number formats below 164 are built in; ids of 164 and up must be declared in numFmts.
    QSet<int> numFmts;
    for (pugi::xml_node n : childNamed(root, "numFmts").children())
        numFmts.insert(n.attribute("numFmtId").as_int());
    int i = 0;
    for (pugi::xml_node xf : childNamed(root, "cellXfs").children()) {
        // Ids count from 0, so an id equal to the list's size is already out of range. A missing
        // attribute reads as 0.
        if (xf.attribute("fontId").as_int() >= counts.value("fonts"))
            fail(QStringLiteral("%1: formato %2 com tipo de letra inexistente")
                     .arg(stylesPart)
                     .arg(i));
        if (xf.attribute("fillId").as_int() >= counts.value("fills"))
            fail(QStringLiteral("%1: formato %2 com preenchimento inexistente")
                     .arg(stylesPart)
                     .arg(i));
        if (xf.attribute("borderId").as_int() >= counts.value("borders"))
            fail(QStringLiteral("%1: formato %2 com contorno inexistente").arg(stylesPart).arg(i));
        const int nf = xf.attribute("numFmtId").as_int();
        if (nf >= 164 && !numFmts.contains(nf))
            fail(QStringLiteral("%1: formato %2 com formato numérico %3 inexistente")
                     .arg(stylesPart)
                     .arg(i)
                     .arg(nf));
        ++i;
    }
    return std::max(1, counts.value("cellXfs"));
}

// Reads the sheet's relationships into Relationship records, where external ones get an empty
// part. A missing rels part gives an empty list; an invalid one does too, after parse reports it.
std::vector<Relationship> Checker::sheetRels(const QString& part)
{
    std::vector<Relationship> rels;
    const QString relsPart = relsPartFor(part);
    pugi::xml_document rd;
    if (has(relsPart) && parse(rd, relsPart)) {
        for (pugi::xml_node r : rd.document_element().children()) {
            Relationship rel;
            rel.id = qs(r.attribute("Id").value());
            rel.type = qs(r.attribute("Type").value());
            rel.external = QByteArray(r.attribute("TargetMode").value()) == "External";
            rel.part =
                rel.external ? QString() : resolvePartName(part, qs(r.attribute("Target").value()));
            rels.push_back(rel);
        }
    }
    return rels;
}

// worksheetChildOrder ranks the sheet's child elements. The ranks must not decrease, and an equal
// rank is allowed only for repeated conditionalFormatting elements. Elements it does not rank
// (negative) are skipped and do not change lastOrder.
void Checker::elementOrder(const pugi::xml_node& root, const QString& part)
{
    int lastOrder = -1;
    for (pugi::xml_node c : root.children()) {
        if (c.type() != pugi::node_element)
            continue;
        const int o = worksheetChildOrder(localName(c));
        if (o < 0)
            continue;
        if (o < lastOrder || (o == lastOrder && !isNamed(c, "conditionalFormatting")))
            fail(QStringLiteral("%1: elemento %2 fora de ordem").arg(part, qs(c.name())));
        lastOrder = o;
    }
}

// Rows need strictly increasing r within 1..MaxRow. In each row the cells need strictly increasing
// columns and a reference on that row. s indices must be below xfCount and shared-string indices
// below sstCount. The bounds of all cells are gathered to test the dimension element.
void Checker::sheetRows(const pugi::xml_node& root, const QString& part, int xfCount, int sstCount)
{
    int minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;
    int previousRow = 0;
    for (pugi::xml_node row : childNamed(root, "sheetData").children()) {
        if (!isNamed(row, "row"))
            continue;
        const int r = row.attribute("r").as_int();
        // A row without r reads as 0 and is reported here, since previousRow starts at 0.
        if (r <= previousRow || r > MaxRow)
            fail(QStringLiteral("%1: linha %2 fora de ordem ou de limites").arg(part).arg(r));
        previousRow = r;
        if (row.attribute("s") && row.attribute("s").as_int() >= xfCount)
            fail(QStringLiteral("%1: linha %2 com formato inexistente").arg(part).arg(r));
        int previousCol = 0;
        for (pugi::xml_node c : row.children()) {
            if (!isNamed(c, "c"))
                continue;
            int cr = 0, cc = 0;
            // A cell whose reference does not parse or names another row is reported and then left
            // out of the later checks and the bounds.
            if (!parseCellName(qs(c.attribute("r").value()), &cr, &cc) || cr != r) {
                fail(QStringLiteral("%1: célula %2 na linha %3")
                         .arg(part, qs(c.attribute("r").value()))
                         .arg(r));
                continue;
            }
            if (cc <= previousCol)
                fail(QStringLiteral("%1: célula %2 fora de ordem").arg(part, cellName(cr, cc)));
            previousCol = cc;
            if (c.attribute("s") && c.attribute("s").as_int() >= xfCount)
                fail(QStringLiteral("%1: célula %2 com formato %3 inexistente")
                         .arg(part, cellName(cr, cc))
                         .arg(c.attribute("s").as_int()));
            if (QByteArray(c.attribute("t").value()) == "s") {
                const pugi::xml_node v = childNamed(c, "v");
                // as_int(-1) makes an empty v report -1 instead of passing as index 0.
                const int idx = v.text().as_int(-1);
                if (!v || idx < 0 || idx >= sstCount)
                    fail(QStringLiteral("%1: célula %2 com texto partilhado %3 inexistente")
                             .arg(part, cellName(cr, cc))
                             .arg(idx));
            }
            // minRow is taken from the first counted cell and maxRow from the last. Columns need a
            // running min and max, because each row can start and end anywhere.
            if (minRow == 0)
                minRow = r;
            maxRow = r;
            minCol = minCol == 0 ? cc : std::min(minCol, cc);
            maxCol = std::max(maxCol, cc);
        }
    }
    // Tested only when the sheet has cells. Example: cells B2 and D5 need rows 2-5 and columns
    // 2-4, so A1:D5 passes and B2:C5 fails.
    if (const pugi::xml_node dim = childNamed(root, "dimension"); dim && minRow > 0) {
        const auto range = parseRange(qs(dim.attribute("ref").value()));
        if (!range || range->r1 > minRow || range->r2 < maxRow || range->c1 > minCol ||
            range->c2 < maxCol)
            fail(QStringLiteral("%1: dimensão %2 não cobre %3")
                     .arg(part, qs(dim.attribute("ref").value()),
                          rangeName({minRow, minCol, maxRow, maxCol})));
    }
}

// Each mergeCell ref must parse, span more than one cell and share no cell with an earlier ref.
// count, when present, must equal the number of mergeCell elements, including those that failed to
// parse.
void Checker::mergedCells(const pugi::xml_node& root, const QString& part)
{
    if (const pugi::xml_node merges = childNamed(root, "mergeCells")) {
        QHash<qint64, QString> covered;
        int n = 0;
        for (pugi::xml_node m : merges.children()) {
            if (!isNamed(m, "mergeCell"))
                continue;
            ++n;
            const QString ref = qs(m.attribute("ref").value());
            const auto range = parseRange(ref);
            if (!range) {
                fail(QStringLiteral("%1: células unidas %2 inválidas").arg(part, ref));
                continue;
            }
            if (range->r1 == range->r2 && range->c1 == range->c2)
                fail(QStringLiteral("%1: células unidas %2 só com uma célula").arg(part, ref));
            for (int r = range->r1; r <= range->r2; ++r) {
                for (int c = range->c1; c <= range->c2; ++c) {
                    // Columns run from 1 to MaxCol, so row*(MaxCol+1)+col gives each cell a
                    // distinct key.
                    const qint64 key = qint64(r) * (MaxCol + 1) + c;
                    const auto it = covered.constFind(key);
                    if (it != covered.cend()) {
                        fail(QStringLiteral("%1: células unidas %2 e %3 sobrepõem-se")
                                 .arg(part, *it, ref));
                        // Ends both loops for this range at its first overlap, so one overlapping
                        // pair gives a single message and the rest of the range is not recorded.
                        r = range->r2;
                        break;
                    }
                    covered.insert(key, ref);
                }
            }
        }
        if (merges.attribute("count") && merges.attribute("count").as_int() != n)
            fail(QStringLiteral("%1: mergeCells count errado").arg(part));
    }
}

// A hyperlink that carries a relationship id must find it in the sheet's rels; hyperlinks without
// one are skipped. A drawing element must name an existing relationship.
void Checker::linksAndDrawing(const pugi::xml_node& root, const QString& part,
                              const std::vector<Relationship>& rels)
{
    const auto rel = [&](const QString& id) { return findRel(rels, id); };
    for (pugi::xml_node h : childNamed(root, "hyperlinks").children()) {
        const QString id = relIdOf(h);
        if (!id.isEmpty() && !rel(id))
            fail(QStringLiteral("%1: ligação com relação %2 inexistente").arg(part, id));
    }
    if (const pugi::xml_node drawing = childNamed(root, "drawing")) {
        if (!rel(relIdOf(drawing)))
            fail(QStringLiteral("%1: desenho sem relação").arg(part));
    }
}

// A comments relationship needs a legacyDrawing that points to a vmlDrawing relationship. In the
// comments part, refs must be unique and valid, and authorId must be below the number of author
// elements. When there is a VML drawing, each note's cell also needs a shape anchored there.
void Checker::sheetNotes(const pugi::xml_node& root, const QString& part,
                         const std::vector<Relationship>& rels)
{
    const auto rel = [&](const QString& id) { return findRel(rels, id); };
    // Notes: comments part, VML drawing and legacyDrawing go together.
    const Relationship* comments = nullptr;
    const Relationship* vml = nullptr;
    for (const Relationship& r : rels) {
        // If several comments relationships exist, the last one is checked.
        if (r.type.endsWith(QStringLiteral("/comments")))
            comments = &r;
    }
    const pugi::xml_node legacy = childNamed(root, "legacyDrawing");
    if (legacy) {
        vml = rel(relIdOf(legacy));
        if (!vml || !vml->type.endsWith(QStringLiteral("/vmlDrawing")))
            fail(QStringLiteral("%1: legacyDrawing não aponta para um desenho VML").arg(part));
    }
    if (comments && !vml)
        fail(QStringLiteral("%1: notas sem desenho VML (legacyDrawing)").arg(part));
    if (comments && has(comments->part)) {
        pugi::xml_document cd;
        if (parse(cd, comments->part)) {
            int authors = 0;
            for (pugi::xml_node a : childNamed(cd.document_element(), "authors").children())
                authors += isNamed(a, "author") ? 1 : 0;
            QSet<QString> refs;
            // Cells that have a note shape in the drawing.
            QSet<QString> shapes;
            // Matches a Row element followed by a Column element, with any namespace prefix, as in
            // each note shape's anchor data; both count from 0.
            static const QRegularExpression anchor(
                QStringLiteral("<(?:[\\w.-]+:)?Row>\\s*(\\d+)\\s*</(?:[\\w.-]+:)?Row>\\s*"
                               "<(?:[\\w.-]+:)?Column>\\s*(\\d+)\\s*</"));
            if (vml) {
                const QString vmlText = QString::fromUtf8(read(vml->part));
                for (auto it = anchor.globalMatch(vmlText); it.hasNext();) {
                    const QRegularExpressionMatch m = it.next();
                    // Adds 1 to each to get the 1-based cell: Row 2 and Column 0 give the cell at
                    // row 3, column 1.
                    shapes.insert(cellName(m.captured(1).toInt() + 1, m.captured(2).toInt() + 1));
                }
            }
            for (pugi::xml_node c : childNamed(cd.document_element(), "commentList").children()) {
                const QString ref = qs(c.attribute("ref").value());
                if (refs.contains(ref))
                    fail(QStringLiteral("%1: nota repetida em %2").arg(comments->part, ref));
                refs.insert(ref);
                if (c.attribute("authorId").as_int() >= authors)
                    fail(QStringLiteral("%1: autor inexistente em %2").arg(comments->part, ref));
                int r = 0, col = 0;
                if (!parseCellName(ref, &r, &col)) {
                    fail(QStringLiteral("%1: referência %2 inválida").arg(comments->part, ref));
                    continue;
                }
                if (vml && !shapes.contains(cellName(r, col)))
                    fail(QStringLiteral("%1: nota %2 sem forma no desenho VML")
                             .arg(comments->part, ref));
            }
        }
    }
}

// Runs the per-sheet checks on one parsed worksheet. The relationships are read once and shared by
// the link, drawing and note checks.
void Checker::sheet(const QString& part, int xfCount, int sstCount)
{
    pugi::xml_document doc;
    if (!parse(doc, part))
        return;
    const pugi::xml_node root = doc.document_element();
    const std::vector<Relationship> rels = sheetRels(part);
    elementOrder(root, part);
    sheetRows(root, part, xfCount, sstCount);
    mergedCells(root, part);
    linksAndDrawing(root, part, rels);
    sheetNotes(root, part, rels);
}

// Across all VML parts of the package, each idmap block number and each shape id may be used only
// once. The maps remember which part used each one, so the message can name it.
void Checker::vmlIds()
{
    QHash<int, QString> blocks;
    QHash<QString, QString> shapes;
    // Any namespace prefix: generators differ.
    static const QRegularExpression idmap(
        QStringLiteral("<(?:[\\w.-]+:)?idmap\\s[^>]*\\bdata=\"([^\"]*)\""));
    static const QRegularExpression shapeId(
        QStringLiteral("<(?:[\\w.-]+:)?shape\\s[^>]*\\bid=\"([^\"]*)\""));
    for (const QString& name : std::as_const(names)) {
        if (!name.endsWith(QStringLiteral(".vml"), Qt::CaseInsensitive))
            continue;
        const QString text = QString::fromUtf8(read(name));
        for (auto it = idmap.globalMatch(text); it.hasNext();) {
            // data is a comma-separated list of block numbers, so "1,3" claims blocks 1 and 3;
            // empty items are skipped.
            for (const QString& v : it.next().captured(1).split(u',', Qt::SkipEmptyParts)) {
                const int b = v.trimmed().toInt();
                if (blocks.contains(b))
                    fail(QStringLiteral("%1: bloco idmap %2 já usado em %3")
                             .arg(name)
                             .arg(b)
                             .arg(blocks.value(b)));
                blocks.insert(b, name);
            }
        }
        for (auto it = shapeId.globalMatch(text); it.hasNext();) {
            const QString id = it.next().captured(1);
            if (shapes.contains(id))
                fail(QStringLiteral("%1: forma %2 já usada em %3").arg(name, id, shapes.value(id)));
            shapes.insert(id, name);
        }
    }
}

// Follows the package from its root: _rels/.rels leads to the officeDocument part, and that part's
// rels lead to the styles, shared strings and worksheet parts. Each sheet listed in the workbook's
// sheets element is then checked in that order, using the format and string counts found first.
void Checker::workbook()
{
    pugi::xml_document rootRels;
    const QString rootRelsPart = QStringLiteral("_rels/.rels");
    if (!has(rootRelsPart) || !parse(rootRels, rootRelsPart)) {
        fail(QStringLiteral("falta _rels/.rels"));
        return;
    }
    QString wbPart;
    for (pugi::xml_node r : rootRels.document_element().children()) {
        if (QByteArray(r.attribute("Type").value()).endsWith("/officeDocument"))
            wbPart = resolvePartName(QString(), qs(r.attribute("Target").value()));
    }
    pugi::xml_document wb;
    if (wbPart.isEmpty() || !has(wbPart) || !parse(wb, wbPart)) {
        fail(QStringLiteral("falta o livro (workbook.xml)"));
        return;
    }
    pugi::xml_document wbRels;
    const QString wbRelsPart = relsPartFor(wbPart);
    // Without workbook relationships there are no styles, strings or sheets to follow. A missing
    // rels part is not reported here; an unreadable one is reported by parse.
    if (!has(wbRelsPart) || !parse(wbRels, wbRelsPart))
        return;
    QString stylesPart, sstPart;
    QHash<QString, QString> sheetParts; // rel id -> part
    for (pugi::xml_node r : wbRels.document_element().children()) {
        const QByteArray type(r.attribute("Type").value());
        const QString target = resolvePartName(wbPart, qs(r.attribute("Target").value()));
        if (type.endsWith("/styles"))
            stylesPart = target;
        else if (type.endsWith("/sharedStrings"))
            sstPart = target;
        else if (type.endsWith("/worksheet"))
            sheetParts.insert(qs(r.attribute("Id").value()), target);
    }
    const int xfCount = stylesCount(stylesPart);
    // Stays 0 without a shared strings part, so every cell of type s is then reported.
    int sstCount = 0;
    if (!sstPart.isEmpty() && has(sstPart)) {
        pugi::xml_document sst;
        if (parse(sst, sstPart)) {
            for (pugi::xml_node si : sst.document_element().children())
                sstCount += isNamed(si, "si") ? 1 : 0;
            const pugi::xml_attribute unique = sst.document_element().attribute("uniqueCount");
            if (unique && unique.as_int() != sstCount)
                fail(QStringLiteral("%1: uniqueCount=%2 mas tem %3")
                         .arg(sstPart)
                         .arg(unique.as_int())
                         .arg(sstCount));
        }
    }
    for (pugi::xml_node s : childNamed(wb.document_element(), "sheets").children()) {
        // Sheets whose relationship id is unknown or whose part is absent are passed over here;
        // relationships() reports missing targets.
        const QString part = sheetParts.value(relIdOf(s));
        if (!part.isEmpty() && has(part))
            sheet(part, xfCount, sstCount);
    }
}

} // namespace

// Returns every problem found, or one message alone if the file cannot be opened; an empty list
// means no check failed.
QStringList checkWorkbook(const QString& path)
{
    Checker ck;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("não foi possível ler %1").arg(path)};
    QByteArray bytes = f.readAll();
    // zipLayout runs on the raw bytes before extraction, because QuaZip hides the layout details
    // it checks.
    ck.zipLayout(bytes);
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return ck.problems << QStringLiteral("zip ilegível");
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        QuaZipFile zf(&zip);
        if (!zf.open(QIODevice::ReadOnly)) {
            ck.fail(QStringLiteral("zip: %1 ilegível").arg(name));
            continue;
        }
        const QByteArray data = zf.readAll();
        zf.close();
        // Reports a failure found when the entry is closed after reading.
        if (zf.getZipError() != UNZ_OK)
            ck.fail(QStringLiteral("zip: %1 danificado").arg(name));
        // Damaged entries are still kept so the later checks can look at them. Names that differ
        // only in case overwrite each other here; zipLayout has already reported them as repeats.
        ck.parts.insert(name.toLower(), data);
        ck.names.insert(name.toLower(), name);
    }
    // Every XML and .rels part is parsed once, so invalid XML is reported even for parts that no
    // later check visits.
    for (const QString& name : std::as_const(ck.names)) {
        if (name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive) ||
            name.endsWith(QStringLiteral(".rels"), Qt::CaseInsensitive)) {
            pugi::xml_document doc;
            ck.parse(doc, name);
        }
    }
    // These checks need parts and names already filled. contentTypes, relationships and vmlIds
    // scan the whole package, while workbook follows it from the root.
    ck.contentTypes();
    ck.relationships();
    ck.workbook();
    ck.vmlIds();
    return ck.problems;
}

} // namespace xlsx
