#pragma once

#include "reports/xlsx/FormatDef.h"

#include <QByteArray>
#include <QHash>

#include <pugixml.hpp>

#include <array>
#include <vector>

namespace xlsx::detail {

// styles.xml: reads cell formats and appends new ones without disturbing the indices that
// sheets and conditional formats already use.
class Styles
{
public:
    // `styles` may be empty (a minimal table is made); `theme` may be empty.
    void load(const QByteArray& styles, const QByteArray& theme);
    int xfCount() const { return int(m_xfNodes.size()); }
    FormatDef format(int xf) const;
    // Index of an identical format, or of a new one appended to the table.
    int add(const FormatDef& format);
    bool isDirty() const { return m_dirty; }
    QByteArray save() const;

    quint32 paletteRgb(int index) const; // 0xRRGGBB
    int nearestPaletteIndex(quint32 rgb) const;
    quint32 resolve(const XlsColor& color, quint32 fallback) const;

private:
    FontDef readFont(const pugi::xml_node& n) const;
    FillDef readFill(const pugi::xml_node& n) const;
    BorderDef readBorder(const pugi::xml_node& n) const;
    XlsColor readColor(const pugi::xml_node& n) const;
    QByteArray fontXml(const FontDef& f) const;
    QByteArray fillXml(const FillDef& f) const;
    QByteArray borderXml(const BorderDef& b) const;
    QByteArray colorXml(const char* element, const XlsColor& c) const;
    int numFmtFor(const FormatDef& format);
    int appendUnique(pugi::xml_node list, std::vector<pugi::xml_node>& nodes,
                     QHash<QByteArray, int>& keys, const QByteArray& xml);
    pugi::xml_node ensureList(const char* name);

    pugi::xml_document m_doc;
    QByteArray m_prefix;
    pugi::xml_node m_root;
    std::vector<pugi::xml_node> m_fontNodes, m_fillNodes, m_borderNodes, m_xfNodes;
    QHash<QByteArray, int> m_fontKeys, m_fillKeys, m_borderKeys, m_xfKeys;
    QHash<int, QString> m_numFmtCodes;
    QHash<QString, int> m_customNumFmts;
    int m_nextNumFmt = 164;
    std::array<quint32, 64> m_palette{};
    std::array<quint32, 12> m_theme{};
    bool m_dirty = false;
};

} // namespace xlsx::detail
