#include "reports/xlsx/Package.h"

#include "common/AppError.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

#include <cstring>

namespace xlsx::detail {

namespace {

// A workbook template is a few megabytes at most; this only stops zip bombs.
constexpr qint64 MaxPartSize = qint64(512) * 1024 * 1024;
constexpr qint64 MaxTotalSize = qint64(1024) * 1024 * 1024;

const QString ContentTypesPart = QStringLiteral("[Content_Types].xml");

[[noreturn]] void damaged(const QString& path)
{
    throw AppError(
        QStringLiteral("O ficheiro \"%1\" está danificado ou não é um livro Excel (.xlsx).")
            .arg(path));
}

struct ByteWriter : pugi::xml_writer
{
    QByteArray out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), qsizetype(size));
    }
};

} // namespace

void Package::load(const QString& path)
{
    m_entries.clear();
    m_index.clear();
    m_path = path;
    const QFileInfo info(path);
    if (!info.exists())
        throw AppError(QStringLiteral("O ficheiro \"%1\" não existe.").arg(path));
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Não foi possível ler o ficheiro \"%1\": %2")
                           .arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    file.close();

    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        damaged(path);
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 fi;
        if (!zip.getCurrentFileInfo(&fi))
            damaged(path);
        if (fi.name.endsWith(u'/'))
            continue; // folders are implied by the part names
        if (qint64(fi.uncompressedSize) > MaxPartSize)
            damaged(path);
        QuaZipFile zf(&zip);
        if (!zf.open(QIODevice::ReadOnly))
            damaged(path);
        QByteArray data = zf.readAll();
        zf.close();
        if (zf.getZipError() != UNZ_OK || quint64(data.size()) != fi.uncompressedSize)
            damaged(path);
        total += data.size();
        if (total > MaxTotalSize)
            damaged(path);
        QString name = fi.name;
        if (name.startsWith(u'/'))
            name.remove(0, 1);
        const QString key = name.toLower();
        if (m_index.contains(key))
            damaged(path); // two entries of one name: which one a reader takes is undefined
        m_index.insert(key, m_entries.size());
        m_entries.push_back(Entry{name, std::move(data), false});
    }
    if (zip.getZipError() != UNZ_OK)
        damaged(path);
    zip.close();
    if (!has(ContentTypesPart))
        damaged(path);
}

const Package::Entry* Package::find(const QString& part) const
{
    const auto it = m_index.constFind(part.toLower());
    if (it == m_index.cend() || m_entries[*it].removed)
        return nullptr;
    return &m_entries[*it];
}

bool Package::has(const QString& part) const
{
    return find(part) != nullptr;
}

QByteArray Package::read(const QString& part) const
{
    const Entry* e = find(part);
    return e ? e->data : QByteArray();
}

void Package::put(const QString& part, QByteArray data)
{
    const QString key = part.toLower();
    const auto it = m_index.constFind(key);
    if (it != m_index.cend()) {
        Entry& e = m_entries[*it];
        e.data = std::move(data);
        e.removed = false;
        return;
    }
    m_index.insert(key, m_entries.size());
    m_entries.push_back(Entry{part, std::move(data), false});
}

void Package::remove(const QString& part)
{
    const auto it = m_index.constFind(part.toLower());
    if (it != m_index.cend())
        m_entries[*it].removed = true;
}

QStringList Package::partNames() const
{
    QStringList names;
    for (const Entry& e : m_entries) {
        if (!e.removed)
            names << e.name;
    }
    return names;
}

QByteArray Package::write() const
{
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    zip.setZip64Enabled(false);
    zip.setDataDescriptorWritingEnabled(false);
    const auto fail = [] {
        throw AppError(QStringLiteral("Não foi possível compor o livro Excel em memória."));
    };
    if (!zip.open(QuaZip::mdCreate))
        fail();
    // Fixed times keep the output of one input identical from run to run.
    const QDateTime stamp(QDate(1980, 1, 1), QTime(0, 0));
    auto add = [&](const Entry& e) {
        QuaZipNewInfo info(e.name);
        info.dateTime = stamp;
        // An ordinary file (0644) for whoever unzips the workbook, not mode 0.
        info.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                            QFile::ReadOther);
        QuaZipFile zf(&zip);
        if (!zf.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION))
            fail();
        if (zf.write(e.data) != e.data.size())
            fail();
        zf.close();
        if (zf.getZipError() != ZIP_OK)
            fail();
    };
    const Entry* types = find(ContentTypesPart);
    if (!types)
        fail();
    add(*types);
    for (const Entry& e : m_entries) {
        if (!e.removed && &e != types)
            add(e);
    }
    zip.close();
    if (zip.getZipError() != ZIP_OK)
        fail();
    return out;
}

QString relsPartFor(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : part.left(slash + 1);
    return folder + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QString resolvePartName(const QString& sourcePart, const QString& target)
{
    QString t = target;
    QStringList parts;
    if (t.startsWith(u'/')) {
        t.remove(0, 1);
    } else {
        const qsizetype slash = sourcePart.lastIndexOf(u'/');
        if (slash >= 0)
            parts = sourcePart.left(slash).split(u'/', Qt::SkipEmptyParts);
    }
    for (const QString& piece : t.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != u".") {
            parts << piece;
        }
    }
    return parts.join(u'/');
}

QString relativeTarget(const QString& sourcePart, const QString& part)
{
    const qsizetype slash = sourcePart.lastIndexOf(u'/');
    const QStringList from =
        slash < 0 ? QStringList() : sourcePart.left(slash).split(u'/', Qt::SkipEmptyParts);
    const QStringList to = part.split(u'/', Qt::SkipEmptyParts);
    qsizetype common = 0;
    while (common < from.size() && common < to.size() - 1 && from[common] == to[common])
        ++common;
    QStringList out;
    for (qsizetype i = common; i < from.size(); ++i)
        out << QStringLiteral("..");
    for (qsizetype i = common; i < to.size(); ++i)
        out << to[i];
    return out.join(u'/');
}

std::vector<Relationship> readRelationships(const Package& pkg, const QString& sourcePart)
{
    std::vector<Relationship> rels;
    const QString relsPart = relsPartFor(sourcePart);
    if (!pkg.has(relsPart))
        return rels;
    pugi::xml_document doc;
    parseXml(doc, pkg.read(relsPart), relsPart);
    for (pugi::xml_node r : doc.document_element().children()) {
        if (!isNamed(r, "Relationship"))
            continue;
        Relationship rel;
        rel.id = qs(r.attribute("Id").value());
        rel.type = qs(r.attribute("Type").value());
        rel.target = qs(r.attribute("Target").value());
        rel.external =
            QLatin1StringView(r.attribute("TargetMode").value()) == QLatin1StringView("External");
        if (!rel.external)
            rel.part = resolvePartName(sourcePart, rel.target);
        rels.push_back(rel);
    }
    return rels;
}

QByteArray writeRelationships(const std::vector<Relationship>& rels)
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    pugi::xml_node root = doc.append_child("Relationships");
    root.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/relationships";
    for (const Relationship& rel : rels) {
        pugi::xml_node r = root.append_child("Relationship");
        r.append_attribute("Id") = u8(rel.id).constData();
        r.append_attribute("Type") = u8(rel.type).constData();
        r.append_attribute("Target") = u8(rel.target).constData();
        if (rel.external)
            r.append_attribute("TargetMode") = "External";
    }
    return saveXml(doc);
}

QByteArray saveXml(const pugi::xml_document& doc)
{
    ByteWriter w;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // The declaration node, when the part had one, was printed above; a part without one
    // gets none, as it came.
    return w.out;
}

void parseXml(pugi::xml_document& doc, const QByteArray& data, const QString& part)
{
    const unsigned options = pugi::parse_default | pugi::parse_declaration |
                             pugi::parse_ws_pcdata_single | pugi::parse_doctype;
    const pugi::xml_parse_result res =
        doc.load_buffer(data.constData(), size_t(data.size()), options, pugi::encoding_auto);
    if (!res || !doc.document_element())
        throw AppError(
            QStringLiteral("O livro Excel está danificado: a parte \"%1\" não é XML válido (%2).")
                .arg(part, QString::fromUtf8(res.description())));
}

const char* localName(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isNamed(const pugi::xml_node& node, const char* local)
{
    return node.type() == pugi::node_element && std::strcmp(localName(node), local) == 0;
}

pugi::xml_node childNamed(const pugi::xml_node& parent, const char* local)
{
    for (pugi::xml_node c : parent.children()) {
        if (isNamed(c, local))
            return c;
    }
    return {};
}

QByteArray prefixOf(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? QByteArray(name, qsizetype(colon - name + 1)) : QByteArray();
}

QString qs(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray printXml(const pugi::xml_node& node)
{
    ByteWriter w;
    node.print(w, "", pugi::format_raw);
    return w.out;
}

QByteArray printChildren(const pugi::xml_node& node)
{
    ByteWriter w;
    for (pugi::xml_node c : node.children())
        c.print(w, "", pugi::format_raw);
    return w.out;
}

QString relIdOf(const pugi::xml_node& node)
{
    for (pugi::xml_attribute a : node.attributes()) {
        const char* colon = std::strchr(a.name(), ':');
        if (colon && std::strcmp(colon + 1, "id") == 0)
            return qs(a.value());
    }
    return {};
}

int worksheetChildOrder(const char* local)
{
    static const char* const order[] = {"sheetPr",
                                        "dimension",
                                        "sheetViews",
                                        "sheetFormatPr",
                                        "cols",
                                        "sheetData",
                                        "sheetCalcPr",
                                        "sheetProtection",
                                        "protectedRanges",
                                        "scenarios",
                                        "autoFilter",
                                        "sortState",
                                        "dataConsolidate",
                                        "customSheetViews",
                                        "mergeCells",
                                        "phoneticPr",
                                        "conditionalFormatting",
                                        "dataValidations",
                                        "hyperlinks",
                                        "printOptions",
                                        "pageMargins",
                                        "pageSetup",
                                        "headerFooter",
                                        "rowBreaks",
                                        "colBreaks",
                                        "customProperties",
                                        "cellWatches",
                                        "ignoredErrors",
                                        "smartTags",
                                        "drawing",
                                        "legacyDrawing",
                                        "legacyDrawingHF",
                                        "drawingHF",
                                        "picture",
                                        "oleObjects",
                                        "controls",
                                        "webPublishItems",
                                        "tableParts",
                                        "extLst"};
    for (int i = 0; i < int(std::size(order)); ++i) {
        if (std::strcmp(order[i], local) == 0)
            return i;
    }
    return -1;
}

} // namespace xlsx::detail
