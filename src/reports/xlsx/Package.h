#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <memory>
#include <vector>

class AtomicSaveFile;

namespace xlsx::detail {

struct Deflated;

// The parts of an Open Packaging zip, held in memory in their original order.
class Package
{
public:
    // Reads every entry; throws AppError for a missing, unreadable, non-zip or damaged file.
    void load(const QString& path);
    bool has(const QString& part) const;
    QByteArray read(const QString& part) const;
    // Replaces a part, or appends it when new.
    void put(const QString& part, QByteArray data);
    // The same for a part already compressed, which is stored as it is. Such a part cannot
    // be read back.
    void putDeflated(const QString& part, Deflated data);
    void remove(const QString& part);
    QStringList partNames() const;
    // The zip file, written into `file` part after part so that a large report is not held
    // a second time as a whole file: [Content_Types].xml first, no data descriptors, no
    // zip64, fixed times, every entry an ordinary file (0644). Throws AppError.
    void writeTo(AtomicSaveFile& file) const;

private:
    struct Entry
    {
        QString name;
        QByteArray data;
        bool removed = false;
        std::shared_ptr<const Deflated> deflated; // set instead of data
    };
    const Entry* find(const QString& part) const;
    std::vector<Entry> m_entries;
    QHash<QString, size_t> m_index; // lower-case part name -> entry
    QString m_path;
};

struct Relationship
{
    QString id;
    QString type;
    QString target; // as written
    QString part;   // resolved part name ("" for external targets)
    bool external = false;
};

// Part name of the relationships of `part` ("xl/_rels/workbook.xml.rels").
QString relsPartFor(const QString& part);
// Resolves a target written relative to `sourcePart`; "/x" is absolute.
QString resolvePartName(const QString& sourcePart, const QString& target);
// `part` written relative to the folder of `sourcePart`.
QString relativeTarget(const QString& sourcePart, const QString& part);
std::vector<Relationship> readRelationships(const Package& pkg, const QString& sourcePart);
QByteArray writeRelationships(const std::vector<Relationship>& rels);

namespace reltype {
inline constexpr char officeDocument[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr char worksheet[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr char sharedStrings[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr char styles[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr char theme[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr char calcChain[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";
inline constexpr char comments[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr char vmlDrawing[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
inline constexpr char drawing[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr char chart[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
inline constexpr char hyperlink[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
} // namespace reltype

// Small pugixml helpers shared by the workbook parts.
QByteArray saveXml(const pugi::xml_document& doc);
void parseXml(pugi::xml_document& doc, const QByteArray& data, const QString& part);
// Element name without its namespace prefix.
const char* localName(const pugi::xml_node& node);
bool isNamed(const pugi::xml_node& node, const char* local);
pugi::xml_node childNamed(const pugi::xml_node& parent, const char* local);
// The prefix ("x:" or "") of the element, for creating siblings in the same namespace.
QByteArray prefixOf(const pugi::xml_node& node);
QString qs(const char* utf8);
// The element (or its children) as XML text.
QByteArray printXml(const pugi::xml_node& node);
QByteArray printChildren(const pugi::xml_node& node);
// The r:id of an element, whatever prefix the relationships namespace has.
QString relIdOf(const pugi::xml_node& node);
// Position of a worksheet child in the order the schema requires; -1 when unknown.
int worksheetChildOrder(const char* local);
inline QByteArray u8(const QString& s)
{
    return s.toUtf8();
}

} // namespace xlsx::detail
