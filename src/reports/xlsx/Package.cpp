/*
 * Loads an .xlsx template into memory as a list of named parts, refusing files, entries or XML
 * that break size, name and encoding limits, and writes the parts back out as a zip. load checks
 * and inflates every entry into m_entries with a lower-case index in m_index. find, has, read,
 * put, putDeflated and remove then work through that index case-insensitively, and removed entries
 * only hide. writeTo puts [Content_Types].xml first, then the other parts in insertion order,
 * compressing any part that has no deflated copy yet. The free helpers map relationship parts and
 * targets and wrap pugixml parsing, printing and prefix-blind name matching.
 */
#include "reports/xlsx/Package.h"

#include "common/AppError.h"
#include "common/AtomicSave.h"
#include "reports/xlsx/Deflate.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xlsx::detail {

namespace {

// Templates are untrusted input. The real ones are some tens of kilobytes:
// these limits are hundreds of times above them and keep the memory of any
// template (its parts and the XML trees built from them) well under 1 GB.
constexpr qint64 MaxFileSize = qint64(16) * 1024 * 1024;
// Each inflated part may reach 16 MB, and all parts together 32 MB.
constexpr qint64 MaxPartSize = qint64(16) * 1024 * 1024;
constexpr qint64 MaxTotalSize = qint64(32) * 1024 * 1024;
// Checked against the zip's entry count before any part is read.
constexpr int MaxEntries = 1000;

const QString ContentTypesPart = QStringLiteral("[Content_Types].xml");

// Throws on anything that does not read as a zip with a content types part.
[[noreturn]] void damaged(const QString& path)
{
    throw AppError(
        QStringLiteral("O ficheiro \"%1\" está danificado ou não é um livro Excel (.xlsx).")
            .arg(path));
}

[[noreturn]] void refused(const QString& path, const QString& reason)
{
    throw AppError(QStringLiteral("O livro Excel \"%1\" foi recusado: %2.").arg(path, reason));
}

// Whole megabytes, rounded down: 16 * 1024 * 1024 gives "16".
QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

// The whole file, only when it is a regular file of a sensible size: a FIFO
// would block, a device never end.
QByteArray readTemplateFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps open from waiting when the path names a FIFO with no writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            throw AppError(QStringLiteral("O ficheiro \"%1\" não existe.").arg(path));
        throw AppError(QStringLiteral("Não foi possível ler o ficheiro \"%1\": %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    struct stat st;
    // fstat on the opened descriptor checks the very file that is then read, not whatever the path
    // names later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw AppError(
            QStringLiteral("Não foi possível ler o ficheiro \"%1\": não é um ficheiro normal.")
                .arg(path));
    if (st.st_size > MaxFileSize)
        refused(path, QStringLiteral("tem mais de %1 MB").arg(megabytes(MaxFileSize)));
    // The buffer is sized from fstat. The loop retries on EINTR, stops early at end of file, and
    // truncate drops the unused tail if the file shrank.
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw AppError(QStringLiteral("Não foi possível ler o ficheiro \"%1\": %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

// Part names are relative paths inside the package: nothing a reader could
// take as a place outside it.
bool safePartName(const QString& name)
{
    // Rejects empty, absolute and backslash names, and names with a NUL character.
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return false;
    // Any ".." segment is refused, so "a/../b" fails even though it stays inside.
    for (QStringView segment : QStringView(name).split(u'/'))
        if (segment == u"..")
            return false;
    return true;
}

enum class XmlEncoding
{
    NotXml,
    Utf8,
    Utf16Le,
    Utf16Be,
    Other
};

// Guesses the encoding from the first bytes: byte order marks, then the zero-byte pattern around
// '<', then UTF-8 with an optional mark and leading whitespace. Anything not starting with '<'
// counts as not XML.
XmlEncoding sniffXml(const QByteArray& data)
{
    // Past the end, at returns 0x100, which no byte can equal, so short data never matches a
    // pattern.
    const auto at = [&data](qsizetype i) { return i < data.size() ? quint8(data[i]) : 0x100; };
    if (at(0) == 0xFF && at(1) == 0xFE)
        return at(2) == 0 && at(3) == 0 ? XmlEncoding::Other : XmlEncoding::Utf16Le;
    if (at(0) == 0xFE && at(1) == 0xFF)
        return XmlEncoding::Utf16Be;
    // UTF-32, with or without its mark.
    if ((at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) ||
        (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<') ||
        (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0))
        return XmlEncoding::Other;
    // Without a mark, '<' followed by a zero byte is UTF-16 in little-endian order; the reverse is
    // big-endian.
    if (at(0) == '<' && at(1) == 0)
        return XmlEncoding::Utf16Le;
    if (at(0) == 0 && at(1) == '<')
        return XmlEncoding::Utf16Be;
    qsizetype i = (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) ? 3 : 0;
    while (i < data.size() &&
           (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return at(i) == '<' ? XmlEncoding::Utf8 : XmlEncoding::NotXml;
}

// An XML part may not declare a document type (entities expand without
// bound, and no spreadsheet part has one) nor an encoding it is not in.
void checkXmlPart(const QString& path, const QString& name, const QByteArray& data)
{
    const XmlEncoding encoding = sniffXml(data);
    // Parts that are not XML, such as images, are not checked.
    if (encoding == XmlEncoding::NotXml)
        return;
    if (encoding == XmlEncoding::Other)
        refused(path, QStringLiteral("a parte \"%1\" não está em UTF-8 nem UTF-16").arg(name));
    QString text;
    bool declaresType = false;
    if (encoding == XmlEncoding::Utf8) {
        // ASCII markup found in the bytes themselves: no copy of a large part.
        const QLatin1StringView bytes(data.constData(), data.size());
        // The search covers the whole part, case-insensitively.
        declaresType = bytes.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive) ||
                       bytes.contains(QLatin1String("<!ENTITY"), Qt::CaseInsensitive);
        // Only the start is decoded, since the declaration check reads at most 512 characters.
        text = QString::fromUtf8(data.left(1024));
    } else {
        QStringDecoder decoder(encoding == XmlEncoding::Utf16Le ? QStringConverter::Utf16LE
                                                                : QStringConverter::Utf16BE);
        // UTF-16 parts are decoded whole so the DTD search sees characters, not bytes.
        text = decoder.decode(data);
        declaresType = text.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive) ||
                       text.contains(QLatin1String("<!ENTITY"), Qt::CaseInsensitive);
    }
    if (declaresType)
        refused(path, QStringLiteral("a parte \"%1\" declara um DTD ou entidades").arg(name));
    // Matches only a declaration at the very start (after an optional mark and whitespace) that
    // names an encoding; no declaration, or none naming an encoding, is accepted.
    static const QRegularExpression declaration(
        QStringLiteral("^\\x{FEFF}?\\s*<\\?xml[^>]*?encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = declaration.match(QStringView(text).left(512));
    if (!m.hasMatch())
        return;
    const QString declared = m.captured(1).toLower();
    // A UTF-8 part must declare utf-8 or utf8. A UTF-16 part may declare any of the three UTF-16
    // names.
    const bool fits =
        encoding == XmlEncoding::Utf8
            ? declared == u"utf-8" || declared == u"utf8"
            : declared == u"utf-16" || declared == u"utf-16le" || declared == u"utf-16be";
    if (!fits)
        refused(path, QStringLiteral("a parte \"%1\" declara a codificação \"%2\", que não é "
                                     "a sua")
                          .arg(name, m.captured(1)));
}

// Collects pugixml output into a byte array.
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
    // State is reset first, so a failed load leaves no parts from an earlier one.
    m_entries.clear();
    m_index.clear();
    m_path = path;
    QByteArray bytes = readTemplateFile(path);

    // The zip is read from the same bytes that were size-checked, not from the file again.
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        damaged(path);
    if (zip.getEntriesCount() > MaxEntries)
        refused(path, QStringLiteral("tem mais de %1 partes").arg(MaxEntries));
    qint64 total = 0;
    // One 64 KB buffer is reused for every entry.
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 fi;
        if (!zip.getCurrentFileInfo(&fi))
            damaged(path);
        if (fi.name.endsWith(u'/'))
            continue; // folders are implied by the part names
        if (!safePartName(fi.name))
            refused(path,
                    QStringLiteral("a parte \"%1\" tem um nome que sai do livro").arg(fi.name));
        const auto tooBig = [&] {
            refused(path, QStringLiteral("a parte \"%1\" tem mais de %2 MB")
                              .arg(fi.name, megabytes(MaxPartSize)));
        };
        // The declared size is checked first; the loop below checks the bytes actually inflated.
        if (qint64(fi.uncompressedSize) > MaxPartSize)
            tooBig();
        if (total + qint64(fi.uncompressedSize) > MaxTotalSize)
            refused(path,
                    QStringLiteral("as partes têm mais de %1 MB").arg(megabytes(MaxTotalSize)));
        QuaZipFile zf(&zip);
        if (!zf.open(QIODevice::ReadOnly))
            damaged(path);
        // The sizes in the zip may lie: read no more than the limit allows.
        QByteArray data;
        data.reserve(qsizetype(fi.uncompressedSize));
        for (;;) {
            const qint64 n = zf.read(chunk.data(), chunk.size());
            if (n < 0)
                damaged(path);
            if (n == 0)
                break;
            if (data.size() + n > MaxPartSize)
                tooBig();
            if (total + data.size() + n > MaxTotalSize)
                refused(path,
                        QStringLiteral("as partes têm mais de %1 MB").arg(megabytes(MaxTotalSize)));
            data.append(chunk.constData(), qsizetype(n));
        }
        zf.close();
        // An inflated size that differs from the declared one counts as damage.
        if (zf.getZipError() != UNZ_OK || quint64(data.size()) != fi.uncompressedSize)
            damaged(path);
        total += data.size();
        checkXmlPart(path, fi.name, data);
        const QString& name = fi.name;
        // Keys are lower case, so "XL/Workbook.xml" and "xl/workbook.xml" collide and the file is
        // refused.
        const QString key = name.toLower();
        if (m_index.contains(key))
            damaged(path); // two entries of one name: which one a reader takes is undefined
        m_index.insert(key, m_entries.size());
        // The entry starts not removed and with no deflated copy; its index is its position in
        // m_entries.
        m_entries.push_back(Entry{name, std::move(data), false, {}});
    }
    if (zip.getZipError() != UNZ_OK)
        damaged(path);
    zip.close();
    // A package without [Content_Types].xml is refused even if every part passed.
    if (!has(ContentTypesPart))
        damaged(path);
}

// A removed entry looks the same as a missing one.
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

// A missing part reads as an empty array. A part handed over with putDeflated has no plain data
// left, so reading it throws.
QByteArray Package::read(const QString& part) const
{
    const Entry* e = find(part);
    if (e && e->deflated)
        throw AppError(QStringLiteral("Erro interno: a parte %1 já foi comprimida.").arg(part));
    return e ? e->data : QByteArray();
}

// An existing name, in any case, is replaced in place, keeping its first spelling and its position
// in the write order. Any deflated copy is dropped and the part comes back if it had been removed.
// New names are appended.
void Package::put(const QString& part, QByteArray data)
{
    const QString key = part.toLower();
    const auto it = m_index.constFind(key);
    if (it != m_index.cend()) {
        Entry& e = m_entries[*it];
        e.data = std::move(data);
        e.deflated.reset();
        e.removed = false;
        return;
    }
    m_index.insert(key, m_entries.size());
    m_entries.push_back(Entry{part, std::move(data), false, {}});
}

// Stores empty plain data through put, then attaches the compressed copy, which writeTo writes as
// it is.
void Package::putDeflated(const QString& part, Deflated data)
{
    // Without zip64 an entry holds less than 4 GB.
    if (quint64(data.size) > 0xFFFFFFFFull || quint64(data.compressedSize()) > 0xFFFFFFFFull)
        throw AppError(QStringLiteral("A parte %1 do livro Excel passaria de 4 GB.").arg(part));
    put(part, QByteArray());
    m_entries[m_index.value(part.toLower())].deflated =
        std::make_shared<const Deflated>(std::move(data));
}

// Only marks the part. The index keeps its slot, so a later put with that name revives the same
// entry.
void Package::remove(const QString& part)
{
    const auto it = m_index.constFind(part.toLower());
    if (it != m_index.cend())
        m_entries[*it].removed = true;
}

// Names in insertion order, skipping removed parts.
QStringList Package::partNames() const
{
    QStringList names;
    for (const Entry& e : m_entries) {
        if (!e.removed)
            names << e.name;
    }
    return names;
}

namespace {

// Little-endian, low byte first; put32 writes the low half first, so 0x12345678 comes out as 78 56
// 34 12.
void put16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

// Streams each local header and its compressed data to the file, while the central directory is
// built in memory and written after all the data, followed by the end record.
void Package::writeTo(AtomicSaveFile& file) const
{
    const Entry* types = find(ContentTypesPart);
    if (!types)
        throw AppError(QStringLiteral("Não foi possível compor o livro Excel em memória."));
    std::vector<const Entry*> order{types};
    for (const Entry& e : m_entries) {
        if (!e.removed && &e != types)
            order.push_back(&e);
    }
    // The end record counts entries in 16 bits.
    if (order.size() > 0xFFFF)
        throw AppError(QStringLiteral("O livro Excel teria partes a mais."));
    // 1980-01-01 00:00, as the in-memory writer: one input gives one output.
    constexpr quint32 DosTime = 0;
    // Day 1 in bits 0–4, month 1 in bits 5–8, year offset 0 in the bits above.
    constexpr quint32 DosDate = (1 << 5) | 1;
    QByteArray central;
    quint64 offset = 0;
    for (const Entry* e : order) {
        Deflated made;
        const Deflated* data = e->deflated.get();
        // Parts without a deflated copy are compressed now; made keeps the result alive for this
        // loop turn.
        if (!data) {
            made = Deflater::compress(e->data, true, Z_DEFAULT_COMPRESSION);
            data = &made;
        }
        const QByteArray name = e->name.toUtf8();
        const quint64 compressed = quint64(data->compressedSize());
        // Sizes and the offset are checked before the header is written, because all three are
        // stored in 32 bits.
        if (compressed > 0xFFFFFFFFull || quint64(data->size) > 0xFFFFFFFFull ||
            offset > 0xFFFFFFFFull)
            throw AppError(QStringLiteral("O livro Excel passaria de 4 GB."));
        // Names outside ASCII are flagged as UTF-8.
        bool ascii = true;
        for (char c : name)
            ascii = ascii && uchar(c) < 0x80;
        // Bit 11 of the general purpose flags marks the name as UTF-8.
        const quint32 flags = ascii ? 0 : 0x0800;
        // From "version needed" to the extra field's length, both headers say the same.
        const auto putShared = [&](QByteArray& out) {
            put16(out, 20);
            put16(out, flags);
            put16(out, Z_DEFLATED);
            put16(out, DosTime);
            put16(out, DosDate);
            // CRC and sizes are known before the data is written, so the local header needs no
            // data descriptor after it.
            put32(out, data->crc);
            put32(out, quint32(compressed));
            put32(out, quint32(data->size));
            put16(out, quint32(name.size()));
            put16(out, 0);
        };
        QByteArray local;
        put32(local, 0x04034b50);
        putShared(local);
        local += name;
        file.write(local);
        for (const QByteArray& chunk : data->chunks)
            file.write(chunk);

        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20); // made on Unix, so the mode below is read
        putShared(central);
        put16(central, 0);                      // no comment
        put16(central, 0);                      // disk 0
        put16(central, 0);                      // internal attributes
        put32(central, quint32(0100644) << 16); // an ordinary file, 0644
        put32(central, quint32(offset));
        central += name;
        // The next local header starts after this header, its name and the compressed bytes.
        offset += quint64(local.size()) + compressed;
    }
    if (offset > 0xFFFFFFFFull)
        throw AppError(QStringLiteral("O livro Excel passaria de 4 GB."));
    QByteArray end;
    put32(end, 0x06054b50);
    // Disk numbers are 0, the entry count appears twice, then the directory size, its offset and
    // an empty comment.
    put16(end, 0);
    put16(end, 0);
    put16(end, quint32(order.size()));
    put16(end, quint32(order.size()));
    put32(end, quint32(central.size()));
    put32(end, quint32(offset));
    put16(end, 0);
    file.write(central);
    file.write(end);
}

// "xl/worksheets/sheet1.xml" gives "xl/worksheets/_rels/sheet1.xml.rels"; a name with no slash
// gives "_rels/name.rels".
QString relsPartFor(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : part.left(slash + 1);
    return folder + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// A leading slash means the package root; otherwise the target is relative to the source part's
// folder. "." is skipped, and ".." above the root is dropped. From "xl/worksheets/sheet1.xml",
// "../comments1.xml" resolves to "xl/comments1.xml".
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

// The inverse of resolvePartName. The loop stops before the last element of to, so the file name
// is never counted as a shared folder. From "xl/worksheets/sheet1.xml",
// "xl/drawings/vmlDrawing1.vml" gives "../drawings/vmlDrawing1.vml".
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

// A source part with no rels part has no relationships. External targets keep an empty part, so
// lookups by part skip them.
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

// The declaration is added as a node; saveXml prints it as an ordinary child.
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

// parse_declaration keeps the declaration so it is written back. parse_doctype keeps a document
// type as a node so the loop below can find it. Running out of memory gets its own message, apart
// from malformed XML.
void parseXml(pugi::xml_document& doc, const QByteArray& data, const QString& part)
{
    const unsigned options = pugi::parse_default | pugi::parse_declaration |
                             pugi::parse_ws_pcdata_single | pugi::parse_doctype;
    const pugi::xml_parse_result res =
        doc.load_buffer(data.constData(), size_t(data.size()), options, pugi::encoding_auto);
    if (res.status == pugi::status_out_of_memory)
        throw AppError(
            QStringLiteral("Memória insuficiente para ler a parte \"%1\" do livro Excel.")
                .arg(part));
    if (!res || !doc.document_element())
        throw AppError(
            QStringLiteral("O livro Excel está danificado: a parte \"%1\" não é XML válido (%2).")
                .arg(part, QString::fromUtf8(res.description())));
    // Never written back: a document type can declare entities that expand
    // without bound in the reader of the report.
    for (pugi::xml_node n : doc.children())
        if (n.type() == pugi::node_doctype)
            throw AppError(
                QStringLiteral("O livro Excel foi recusado: a parte \"%1\" declara um DTD.")
                    .arg(part));
}

// Points into the node's own name, valid only as long as the node is: "x:row" gives "row".
const char* localName(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Only elements match, never text or declaration nodes.
bool isNamed(const pugi::xml_node& node, const char* local)
{
    return node.type() == pugi::node_element && std::strcmp(localName(node), local) == 0;
}

// Returns the first matching child, or a null node, which callers can still iterate or query.
pugi::xml_node childNamed(const pugi::xml_node& parent, const char* local)
{
    for (pugi::xml_node c : parent.children()) {
        if (isNamed(c, local))
            return c;
    }
    return {};
}

// The prefix includes its colon: "x:row" gives "x:", and an unprefixed name gives an empty array.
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

// Prints the children without the node's own tags.
QByteArray printChildren(const pugi::xml_node& node)
{
    ByteWriter w;
    for (pugi::xml_node c : node.children())
        c.print(w, "", pugi::format_raw);
    return w.out;
}

// Returns the first prefixed attribute whose local name is "id"; an unprefixed "id" does not
// count.
QString relIdOf(const pugi::xml_node& node)
{
    for (pugi::xml_attribute a : node.attributes()) {
        const char* colon = std::strchr(a.name(), ':');
        if (colon && std::strcmp(colon + 1, "id") == 0)
            return qs(a.value());
    }
    return {};
}

// Returns the element's position in this list of worksheet children, or -1 for a name not in it.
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
