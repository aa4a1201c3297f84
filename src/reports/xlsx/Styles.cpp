/*
 * Reads a workbook's stylesheet and theme, turns cell formats into plain definitions, and adds new
 * formats to the stylesheet while reusing ones that already match. load must run first: it parses
 * the XML into m_doc, seeds the palette and theme colours, and builds lookup tables. Fonts, fills
 * and borders are keyed by their canonical XML, and cell formats by xfKey. format and the read*
 * helpers rebuild definitions from the cached node vectors. add serializes a FormatDef through
 * numFmtFor, fontXml, fillXml and borderXml, appends only pieces that have no matching key, and
 * sets m_dirty. resolve, paletteRgb and nearestPaletteIndex map colour references to RGB, and save
 * writes the document back.
 */
#include "reports/xlsx/Styles.h"

#include "common/AppError.h"
#include "reports/xlsx/Package.h"
#include "reports/xlsx/XlsxText.h"

#include <QColor>

#include <cstring>
#include <limits>

namespace xlsx::detail {

namespace {

// The default palette of the binary and Open XML formats; 0-7 repeat 8-15.
constexpr std::array<quint32, 64> DefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Office theme, for workbooks that carry none. Order: lt1 dk1 lt2 dk2 accent1-6 hlink folHlink.
constexpr std::array<quint32, 12> DefaultTheme = {
    0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
    0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080,
};

// Maps a built-in number format id to its format code, or to an empty string for ids without a
// built-in code here; numFmtFor relies on that empty result to skip such ids.
const char* builtinNumFmt(int id)
{
    switch (id) {
    case 0:
        return "General";
    case 1:
        return "0";
    case 2:
        return "0.00";
    case 3:
        return "#,##0";
    case 4:
        return "#,##0.00";
    case 9:
        return "0%";
    case 10:
        return "0.00%";
    case 11:
        return "0.00E+00";
    case 12:
        return "# ?/?";
    case 13:
        return "# ?"
               "?/?"
               "?";
    case 14:
        return "mm-dd-yy";
    case 15:
        return "d-mmm-yy";
    case 16:
        return "d-mmm";
    case 17:
        return "mmm-yy";
    case 18:
        return "h:mm AM/PM";
    case 19:
        return "h:mm:ss AM/PM";
    case 20:
        return "h:mm";
    case 21:
        return "h:mm:ss";
    case 22:
        return "m/d/yy h:mm";
    case 37:
        return "#,##0 ;(#,##0)";
    case 38:
        return "#,##0 ;[Red](#,##0)";
    case 39:
        return "#,##0.00;(#,##0.00)";
    case 40:
        return "#,##0.00;[Red](#,##0.00)";
    case 45:
        return "mm:ss";
    case 46:
        return "[h]:mm:ss";
    case 47:
        return "mmss.0";
    case 48:
        return "##0.0E+0";
    case 49:
        return "@";
    default:
        return "";
    }
}

const char MinimalStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/>"
    "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// Order of the children of styleSheet, to insert a missing list where it belongs.
const char* const StyleOrder[] = {"numFmts",      "fonts",   "fills",      "borders",
                                  "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                  "tableStyles",  "colors",  "extLst"};

// Gives a stylesheet child's position in StyleOrder; an unknown name gets the array size (11), so
// it sorts after every known list.
int orderOf(const char* local)
{
    for (int i = 0; i < int(std::size(StyleOrder)); ++i) {
        if (std::strcmp(StyleOrder[i], local) == 0)
            return i;
    }
    return int(std::size(StyleOrder));
}

// A flag element is on when present with no val, or with any val other than "0" or "false"; an
// absent element is off.
bool flagOn(const pugi::xml_node& n)
{
    if (!n)
        return false;
    const pugi::xml_attribute v = n.attribute("val");
    if (!v)
        return true;
    const QByteArray s(v.value());
    return s != "0" && s != "false";
}

// Stricter than flagOn: only "1" or "true" count as true, any other text is false, and only a
// missing attribute yields the fallback.
bool boolAttr(const pugi::xml_node& n, const char* name, bool fallback)
{
    const pugi::xml_attribute a = n.attribute(name);
    if (!a)
        return fallback;
    const QByteArray s(a.value());
    return s == "1" || s == "true";
}

// Fifteen significant digits with shortest form, so 11 gives "11" and 10.5 gives "10.5", keeping
// font keys stable across reads and writes.
QByteArray num(double v)
{
    return QByteArray::number(v, 'g', 15);
}

// Uppercase and zero-padded to eight digits, e.g. 0xFF0000 becomes "00FF0000", so equal colours
// always serialize to the same key text.
QByteArray hexArgb(quint32 argb)
{
    return QByteArray::number(argb, 16).toUpper().rightJustified(8, '0');
}

// Tint moves HSL lightness: a negative tint scales it down, a positive one moves it toward 1. With
// l = 0.5, tint 0.4 gives 0.5*0.6+0.4 = 0.7 and tint -0.25 gives 0.375.
quint32 applyTint(quint32 rgb, double tint)
{
    if (tint == 0.0)
        return rgb;
    QColor c = QColor::fromRgb(QRgb(rgb));
    float h, s, l;
    c.getHslF(&h, &s, &l);
    if (tint < 0)
        l = l * float(1.0 + tint);
    else
        l = l * float(1.0 - tint) + float(tint);
    // Qt reports hue -1 for achromatic colours, so it is raised to 0 before setting; lightness is
    // clamped to the valid 0-1 range.
    c.setHslF(h < 0 ? 0 : h, s, std::clamp(l, 0.0f, 1.0f));
    return quint32(c.rgb()) & 0xFFFFFF;
}

// Identity of a cell format: what it shows, not how its XML was written.
QByteArray xfKey(int numFmtId, int fontId, int fillId, int borderId, const FormatDef& f)
{
    // Joins the ids and the visible flags with ':' and ends with the two alignment strings; apply*
    // attributes and attribute order are left out, so differently written but equal formats share
    // a key.
    const AlignmentDef& a = f.alignment;
    QByteArray key;
    for (int v : {numFmtId, fontId, fillId, borderId, f.parentStyle, int(f.quotePrefix),
                  int(a.wrapText), int(a.shrinkToFit), a.rotation, a.indent, a.readingOrder,
                  int(a.justifyLastLine), int(f.protection.locked), int(f.protection.hidden)})
        key += QByteArray::number(v) + ':';
    return key + a.horizontal.toUtf8() + ':' + a.vertical.toUtf8();
}

} // namespace

// Resets palette and theme first so colours from a previously loaded workbook never leak into this
// one.
void Styles::load(const QByteArray& styles, const QByteArray& theme)
{
    m_palette = DefaultPalette;
    m_theme = DefaultTheme;
    if (styles.isEmpty()) {
        // A missing stylesheet is replaced by a minimal one with one font and one cell format, and
        // marked dirty so it gets written out.
        parseXml(m_doc, QByteArray(MinimalStyles), QStringLiteral("xl/styles.xml"));
        m_dirty = true;
    } else {
        parseXml(m_doc, styles, QStringLiteral("xl/styles.xml"));
    }
    m_root = m_doc.document_element();
    m_prefix = prefixOf(m_root);

    if (!theme.isEmpty()) {
        pugi::xml_document t;
        parseXml(t, theme, QStringLiteral("xl/theme/theme1.xml"));
        // A missing themeElements or clrScheme yields empty nodes, and every lookup below then
        // fails, leaving the default theme.
        pugi::xml_node scheme =
            childNamed(childNamed(t.document_element(), "themeElements"), "clrScheme");
        // Theme indices swap the first two pairs: 0 = lt1, 1 = dk1, 2 = lt2, 3 = dk2.
        static const char* const names[] = {"lt1",     "dk1",     "lt2",     "dk2",
                                            "accent1", "accent2", "accent3", "accent4",
                                            "accent5", "accent6", "hlink",   "folHlink"};
        // sysClr entries take their stored lastClr; an entry that is absent or fails to parse as
        // hex keeps its default colour.
        for (int i = 0; i < 12; ++i) {
            pugi::xml_node entry = childNamed(scheme, names[i]);
            pugi::xml_node srgb = childNamed(entry, "srgbClr");
            pugi::xml_node sys = childNamed(entry, "sysClr");
            bool ok = false;
            quint32 v = 0;
            if (srgb)
                v = QByteArray(srgb.attribute("val").value()).toUInt(&ok, 16);
            else if (sys)
                v = QByteArray(sys.attribute("lastClr").value()).toUInt(&ok, 16);
            if (ok)
                m_theme[size_t(i)] = v & 0xFFFFFF;
        }
    }

    pugi::xml_node colors = childNamed(m_root, "colors");
    pugi::xml_node indexed = childNamed(colors, "indexedColors");
    // i counts only rgbColor elements, so the n-th rgbColor overrides palette slot n; a value that
    // fails to parse still uses up its slot, which keeps its default.
    int i = 0;
    for (pugi::xml_node c : indexed.children()) {
        if (!isNamed(c, "rgbColor") || i >= 64)
            continue;
        bool ok = false;
        const quint32 v = QByteArray(c.attribute("rgb").value()).toUInt(&ok, 16);
        if (ok)
            m_palette[size_t(i)] = v & 0xFFFFFF;
        ++i;
    }

    for (pugi::xml_node n : childNamed(m_root, "numFmts").children()) {
        if (!isNamed(n, "numFmt"))
            continue;
        // Ids below 164 only override built-in codes; from 164 up they are custom. The first id
        // seen for a code is the one reused, and m_nextNumFmt moves past the highest custom id so
        // new ids never collide.
        const int id = n.attribute("numFmtId").as_int(-1);
        const QString code = qs(n.attribute("formatCode").value());
        m_numFmtCodes.insert(id, code);
        if (id >= 164) {
            if (!m_customNumFmts.contains(code))
                m_customNumFmts.insert(code, id);
            m_nextNumFmt = std::max(m_nextNumFmt, id + 1);
        }
    }

    // Collects matching children of a list in document order, so a vector index equals the id that
    // xf attributes use.
    const auto collect = [&](const char* list, const char* item, std::vector<pugi::xml_node>& out) {
        for (pugi::xml_node n : childNamed(m_root, list).children()) {
            if (isNamed(n, item))
                out.push_back(n);
        }
    };
    collect("fonts", "font", m_fontNodes);
    collect("fills", "fill", m_fillNodes);
    collect("borders", "border", m_borderNodes);
    collect("cellXfs", "xf", m_xfNodes);
    // format() falls back to xf 0 and font lookups need a font, so a stylesheet without either
    // cannot be used.
    if (m_fontNodes.empty() || m_xfNodes.empty())
        throw AppError(QStringLiteral(
            "O livro Excel está danificado: a tabela de formatos não tem tipos de letra."));

    // Keys are rebuilt by reading and re-serializing each entry, so equivalent entries written in
    // different ways match what add() produces; for duplicate keys the later index replaces the
    // earlier one.
    for (size_t k = 0; k < m_fontNodes.size(); ++k)
        m_fontKeys.insert(fontXml(readFont(m_fontNodes[k])), int(k));
    for (size_t k = 0; k < m_fillNodes.size(); ++k)
        m_fillKeys.insert(fillXml(readFill(m_fillNodes[k])), int(k));
    for (size_t k = 0; k < m_borderNodes.size(); ++k)
        m_borderKeys.insert(borderXml(readBorder(m_borderNodes[k])), int(k));
    // Existing formats are reused only when they were written the way ours are.
    for (size_t k = 0; k < m_xfNodes.size(); ++k) {
        const pugi::xml_node x = m_xfNodes[k];
        bool canonical = true;
        for (const char* a : {"applyNumberFormat", "applyFont", "applyFill", "applyBorder",
                              "applyAlignment", "applyProtection"})
            canonical = canonical && boolAttr(x, a, false);
        if (!canonical)
            continue;
        const QByteArray key =
            xfKey(x.attribute("numFmtId").as_int(), x.attribute("fontId").as_int(),
                  x.attribute("fillId").as_int(), x.attribute("borderId").as_int(), format(int(k)));
        if (!m_xfKeys.contains(key))
            m_xfKeys.insert(key, int(k));
    }
}

// Priority is rgb, then theme, then indexed, then auto; a node with none of these, or no node,
// gives a default XlsColor.
XlsColor Styles::readColor(const pugi::xml_node& n) const
{
    if (!n)
        return {};
    XlsColor c;
    if (n.attribute("rgb")) {
        bool ok = false;
        c.kind = XlsColor::Kind::Rgb;
        c.argb = QByteArray(n.attribute("rgb").value()).toUInt(&ok, 16);
        // A six-digit RGB value gains an opaque alpha byte, so "FF0000" becomes 0xFFFF0000, while
        // an eight-digit value keeps its own alpha.
        if (QByteArray(n.attribute("rgb").value()).size() <= 6)
            c.argb |= 0xFF000000u;
    } else if (n.attribute("theme")) {
        c.kind = XlsColor::Kind::Theme;
        c.index = n.attribute("theme").as_int();
    } else if (n.attribute("indexed")) {
        c.kind = XlsColor::Kind::Indexed;
        c.index = n.attribute("indexed").as_int();
    } else if (boolAttr(n, "auto", false)) {
        c.kind = XlsColor::Kind::Auto;
    } else {
        return {};
    }
    c.tint = n.attribute("tint").as_double(0.0);
    return c;
}

FontDef Styles::readFont(const pugi::xml_node& n) const
{
    FontDef f;
    if (flagOn(childNamed(n, "b")))
        f.style |= FontStyle::Bold;
    if (flagOn(childNamed(n, "i")))
        f.style |= FontStyle::Italic;
    if (flagOn(childNamed(n, "strike")))
        f.style |= FontStyle::StrikeOut;
    f.outline = flagOn(childNamed(n, "outline"));
    f.shadow = flagOn(childNamed(n, "shadow"));
    f.condense = flagOn(childNamed(n, "condense"));
    f.extend = flagOn(childNamed(n, "extend"));
    // A u element without val means a single underline; an unrecognised val leaves the underline
    // at None.
    if (pugi::xml_node u = childNamed(n, "u")) {
        const QByteArray v =
            u.attribute("val") ? QByteArray(u.attribute("val").value()) : QByteArray("single");
        if (v == "single")
            f.underline = Underline::Single;
        else if (v == "double")
            f.underline = Underline::Double;
        else if (v == "singleAccounting")
            f.underline = Underline::SingleAccounting;
        else if (v == "doubleAccounting")
            f.underline = Underline::DoubleAccounting;
    }
    // The Underline style bit is derived from the parsed kind; fontXml treats that bit as the
    // deciding value when writing.
    if (f.underline != Underline::None)
        f.style |= FontStyle::Underline;
    if (pugi::xml_node va = childNamed(n, "vertAlign")) {
        const QByteArray v(va.attribute("val").value());
        if (v == "superscript")
            f.style |= FontStyle::Superscript;
        else if (v == "subscript")
            f.style |= FontStyle::Subscript;
    }
    f.size = childNamed(n, "sz").attribute("val").as_double(0.0);
    f.color = readColor(childNamed(n, "color"));
    f.name = qs(childNamed(n, "name").attribute("val").value());
    // Rich text run fonts carry the face in rFont rather than name, so that is used when name is
    // empty.
    if (f.name.isEmpty())
        f.name = qs(childNamed(n, "rFont").attribute("val").value());
    f.family = childNamed(n, "family").attribute("val").as_int(0);
    // -1 marks an absent charset, which fontXml then omits.
    f.charset = childNamed(n, "charset").attribute("val").as_int(-1);
    f.scheme = qs(childNamed(n, "scheme").attribute("val").value());
    return f;
}

FillDef Styles::readFill(const pugi::xml_node& n) const
{
    FillDef f;
    if (pugi::xml_node p = childNamed(n, "patternFill")) {
        // A patternFill without patternType means "none", which is what fillXml writes for an
        // empty pattern.
        f.pattern = p.attribute("patternType") ? qs(p.attribute("patternType").value())
                                               : QStringLiteral("none");
        f.fgColor = readColor(childNamed(p, "fgColor"));
        f.bgColor = readColor(childNamed(p, "bgColor"));
    } else if (pugi::xml_node g = childNamed(n, "gradientFill")) {
        // Gradients are not modelled: the raw gradientFill XML is kept and written back unchanged
        // by fillXml.
        f.pattern.clear();
        f.gradientXml = QString::fromUtf8(printXml(g));
    }
    return f;
}

BorderDef Styles::readBorder(const pugi::xml_node& n) const
{
    BorderDef b;
    const auto side = [&](const char* name) {
        BorderSide s;
        pugi::xml_node e = childNamed(n, name);
        // start and end are used as left and right when those are missing, so borders written with
        // the start/end names still read.
        if (!e && std::strcmp(name, "left") == 0)
            e = childNamed(n, "start");
        if (!e && std::strcmp(name, "right") == 0)
            e = childNamed(n, "end");
        s.style = qs(e.attribute("style").value());
        // Style "none" is stored as empty so it serializes like an absent side and produces the
        // same border key.
        if (s.style == u"none")
            s.style.clear();
        s.color = readColor(childNamed(e, "color"));
        return s;
    };
    b.left = side("left");
    b.right = side("right");
    b.top = side("top");
    b.bottom = side("bottom");
    b.diagonal = side("diagonal");
    b.diagonalUp = boolAttr(n, "diagonalUp", false);
    b.diagonalDown = boolAttr(n, "diagonalDown", false);
    return b;
}

FormatDef Styles::format(int xf) const
{
    // Out-of-range indices fall back to xf 0, which load guarantees exists.
    if (xf < 0 || xf >= xfCount())
        xf = 0;
    const pugi::xml_node x = m_xfNodes[size_t(xf)];
    FormatDef f;
    const int fontId = x.attribute("fontId").as_int(0);
    const int fillId = x.attribute("fillId").as_int(0);
    const int borderId = x.attribute("borderId").as_int(0);
    // Out-of-range font, fill or border ids leave the default member rather than failing.
    if (fontId >= 0 && size_t(fontId) < m_fontNodes.size())
        f.font = readFont(m_fontNodes[size_t(fontId)]);
    if (fillId >= 0 && size_t(fillId) < m_fillNodes.size())
        f.fill = readFill(m_fillNodes[size_t(fillId)]);
    if (borderId >= 0 && size_t(borderId) < m_borderNodes.size())
        f.border = readBorder(m_borderNodes[size_t(borderId)]);
    f.numFmtId = x.attribute("numFmtId").as_int(0);
    // Codes from the workbook take precedence over the built-in table; an id known to neither
    // leaves the code empty.
    f.numFmtCode = m_numFmtCodes.contains(f.numFmtId) ? m_numFmtCodes.value(f.numFmtId)
                                                      : qs(builtinNumFmt(f.numFmtId));
    f.parentStyle = x.attribute("xfId").as_int(0);
    f.quotePrefix = boolAttr(x, "quotePrefix", false);
    if (pugi::xml_node a = childNamed(x, "alignment")) {
        f.alignment.horizontal = qs(a.attribute("horizontal").value());
        f.alignment.vertical = qs(a.attribute("vertical").value());
        f.alignment.wrapText = boolAttr(a, "wrapText", false);
        f.alignment.shrinkToFit = boolAttr(a, "shrinkToFit", false);
        f.alignment.rotation = a.attribute("textRotation").as_int(0);
        f.alignment.indent = a.attribute("indent").as_int(0);
        f.alignment.readingOrder = a.attribute("readingOrder").as_int(0);
        f.alignment.justifyLastLine = boolAttr(a, "justifyLastLine", false);
    }
    if (pugi::xml_node p = childNamed(x, "protection")) {
        // Cells are locked by default, so a protection element without locked still reads as
        // locked.
        f.protection.locked = boolAttr(p, "locked", true);
        f.protection.hidden = boolAttr(p, "hidden", false);
    }
    return f;
}

// Builds one self-closing colour element with the stylesheet's prefix; a None colour yields an
// empty result so callers can omit the element.
QByteArray Styles::colorXml(const char* element, const XlsColor& c) const
{
    QByteArray s = '<' + m_prefix + element;
    switch (c.kind) {
    case XlsColor::Kind::None:
        return {};
    case XlsColor::Kind::Auto:
        s += " auto=\"1\"";
        break;
    case XlsColor::Kind::Rgb:
        s += " rgb=\"" + hexArgb(c.argb) + '"';
        break;
    case XlsColor::Kind::Indexed:
        // Palette entries are written as their colour: readers disagree on custom palettes.
        if (c.index >= 0 && c.index < 64)
            s += " rgb=\"" + hexArgb(0xFF000000u | paletteRgb(c.index)) + '"';
        else
            s += " indexed=\"" + QByteArray::number(c.index) + '"';
        break;
    case XlsColor::Kind::Theme:
        s += " theme=\"" + QByteArray::number(c.index) + '"';
        break;
    }
    // Seventeen significant digits are enough to reproduce any double exactly, so a tint survives
    // a read and write unchanged.
    if (c.tint != 0.0)
        s += " tint=\"" + QByteArray::number(c.tint, 'g', 17) + '"';
    return s + "/>";
}

// Child elements are always written in the same order, so equal fonts produce identical XML and
// share a key in m_fontKeys.
QByteArray Styles::fontXml(const FontDef& f) const
{
    const QByteArray p = m_prefix;
    QByteArray s = '<' + p + "font>";
    if (f.style & FontStyle::Bold)
        s += '<' + p + "b/>";
    if (f.style & FontStyle::Italic)
        s += '<' + p + "i/>";
    if (f.style & FontStyle::StrikeOut)
        s += '<' + p + "strike/>";
    if (f.condense)
        s += '<' + p + "condense/>";
    if (f.extend)
        s += '<' + p + "extend/>";
    if (f.outline)
        s += '<' + p + "outline/>";
    if (f.shadow)
        s += '<' + p + "shadow/>";
    // The Underline style bit decides: set with no kind gives a single underline; clear drops any
    // kind, so Double without the bit writes no u element.
    Underline u = f.underline;
    if ((f.style & FontStyle::Underline) && u == Underline::None)
        u = Underline::Single;
    if (!(f.style & FontStyle::Underline))
        u = Underline::None;
    switch (u) {
    case Underline::None:
        break;
    case Underline::Single:
        s += '<' + p + "u/>";
        break;
    case Underline::Double:
        s += '<' + p + "u val=\"double\"/>";
        break;
    case Underline::SingleAccounting:
        s += '<' + p + "u val=\"singleAccounting\"/>";
        break;
    case Underline::DoubleAccounting:
        s += '<' + p + "u val=\"doubleAccounting\"/>";
        break;
    }
    // Superscript wins when both vertical alignment bits are set.
    if (f.style & FontStyle::Superscript)
        s += '<' + p + "vertAlign val=\"superscript\"/>";
    else if (f.style & FontStyle::Subscript)
        s += '<' + p + "vertAlign val=\"subscript\"/>";
    // Size, family and charset are written only when set (positive or non-negative), matching the
    // 0 and -1 defaults that readFont uses for absent values.
    if (f.size > 0)
        s += '<' + p + "sz val=\"" + num(f.size) + "\"/>";
    s += colorXml("color", f.color);
    if (!f.name.isEmpty())
        s += '<' + p + "name val=\"" + xmlAttr(f.name) + "\"/>";
    if (f.family > 0)
        s += '<' + p + "family val=\"" + QByteArray::number(f.family) + "\"/>";
    if (f.charset >= 0)
        s += '<' + p + "charset val=\"" + QByteArray::number(f.charset) + "\"/>";
    if (!f.scheme.isEmpty())
        s += '<' + p + "scheme val=\"" + xmlAttr(f.scheme) + "\"/>";
    return s + "</" + p + "font>";
}

// A stored gradient is written back verbatim; otherwise a pattern fill is written, self-closing
// when neither colour is set.
QByteArray Styles::fillXml(const FillDef& f) const
{
    const QByteArray p = m_prefix;
    if (!f.gradientXml.isEmpty())
        return '<' + p + "fill>" + f.gradientXml.toUtf8() + "</" + p + "fill>";
    const QString pattern = f.pattern.isEmpty() ? QStringLiteral("none") : f.pattern;
    QByteArray inner = colorXml("fgColor", f.fgColor) + colorXml("bgColor", f.bgColor);
    QByteArray s = '<' + p + "fill><" + p + "patternFill patternType=\"" + xmlAttr(pattern) + '"';
    if (inner.isEmpty())
        s += "/>";
    else
        s += '>' + inner + "</" + p + "patternFill>";
    return s + "</" + p + "fill>";
}

// All five sides are always written, as empty elements when unstyled, the same shape used by the
// minimal stylesheet.
QByteArray Styles::borderXml(const BorderDef& b) const
{
    const QByteArray p = m_prefix;
    QByteArray s = '<' + p + "border";
    if (b.diagonalUp)
        s += " diagonalUp=\"1\"";
    if (b.diagonalDown)
        s += " diagonalDown=\"1\"";
    s += '>';
    // A side with a style but no colour closes at once; otherwise the colour becomes its child
    // element.
    const auto side = [&](const char* name, const BorderSide& e) {
        if (e.style.isEmpty()) {
            s += '<' + p + name + "/>";
            return;
        }
        s += '<' + p + name + " style=\"" + xmlAttr(e.style) + '"';
        const QByteArray c = colorXml("color", e.color);
        if (c.isEmpty())
            s += "/>";
        else
            s += '>' + c + "</" + p + name + '>';
    };
    side("left", b.left);
    side("right", b.right);
    side("top", b.top);
    side("bottom", b.bottom);
    side("diagonal", b.diagonal);
    return s + "</" + p + "border>";
}

// Returns the named list, creating it when missing just before the first element child that ranks
// later in StyleOrder. For example, numFmts (rank 0) goes in front of fonts (rank 1).
pugi::xml_node Styles::ensureList(const char* name)
{
    pugi::xml_node list = childNamed(m_root, name);
    if (list)
        return list;
    const int order = orderOf(name);
    pugi::xml_node before;
    for (pugi::xml_node c : m_root.children()) {
        // Unknown elements rank 11, after every known list, so a new list is placed in front of
        // them.
        if (c.type() == pugi::node_element && orderOf(localName(c)) > order) {
            before = c;
            break;
        }
    }
    const QByteArray full = m_prefix + name;
    list = before ? m_root.insert_child_before(full.constData(), before)
                  : m_root.append_child(full.constData());
    // A new list starts with count 0; appendUnique and numFmtFor update it as entries are added.
    list.append_attribute("count") = 0;
    return list;
}

// Returns the index of an entry whose XML matches; otherwise parses the fragment into the list,
// records its node and key, and updates count. The new index is always the old vector size.
int Styles::appendUnique(pugi::xml_node list, std::vector<pugi::xml_node>& nodes,
                         QHash<QByteArray, int>& keys, const QByteArray& xml)
{
    const auto it = keys.constFind(xml);
    if (it != keys.cend())
        return *it;
    const pugi::xml_parse_result res =
        list.append_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default);
    if (!res)
        throw AppError(QStringLiteral("Formato de célula inválido."));
    // append_buffer adds the parsed element as the list's last child, so that node is the one just
    // added.
    nodes.push_back(list.last_child());
    const int index = int(nodes.size()) - 1;
    keys.insert(xml, index);
    if (list.attribute("count"))
        list.attribute("count") = unsigned(nodes.size());
    else
        list.append_attribute("count") = unsigned(nodes.size());
    // Marks the document changed so callers know save() has new content; lookups that hit return
    // earlier and leave it unchanged.
    m_dirty = true;
    return index;
}

// Resolution order: keep the given id when its code matches or is empty, then reuse a matching
// built-in id, then a matching custom code, and only then create a new numFmt entry.
int Styles::numFmtFor(const FormatDef& format)
{
    const int id = format.numFmtId;
    // A built-in id stays when no code is given or the code equals its effective code. An
    // overridden id 2 compares against the workbook's code, not "0.00".
    if (id >= 0 && id < 164) {
        const QString builtin =
            m_numFmtCodes.contains(id) ? m_numFmtCodes.value(id) : qs(builtinNumFmt(id));
        if (format.numFmtCode.isEmpty() || format.numFmtCode == builtin)
            return id;
    } else if (m_numFmtCodes.contains(id) &&
               (format.numFmtCode.isEmpty() || m_numFmtCodes.value(id) == format.numFmtCode)) {
        return id;
    }
    // With no code and an id that is neither built in nor defined, there is nothing to resolve or
    // create.
    if (format.numFmtCode.isEmpty())
        throw AppError(QStringLiteral("Formato numérico %1 desconhecido.").arg(id));
    // Checks ids 0-49 for a matching code. A format with id 200 and code "0.00" maps to 2 unless
    // the workbook redefines 2; ids with no built-in code are skipped.
    for (int b = 0; b < 50; ++b) {
        if (format.numFmtCode == qs(builtinNumFmt(b)) && !m_numFmtCodes.contains(b) &&
            *builtinNumFmt(b))
            return b;
    }
    if (m_customNumFmts.contains(format.numFmtCode))
        return m_customNumFmts.value(format.numFmtCode);
    const int newId = m_nextNumFmt++;
    pugi::xml_node list = ensureList("numFmts");
    pugi::xml_node n = list.append_child((m_prefix + "numFmt").constData());
    n.append_attribute("numFmtId") = newId;
    n.append_attribute("formatCode") = u8(format.numFmtCode).constData();
    // count is recomputed from the actual numFmt children rather than incremented, so it stays
    // right even if the existing value was wrong.
    int count = 0;
    for (pugi::xml_node c : list.children())
        count += isNamed(c, "numFmt") ? 1 : 0;
    if (list.attribute("count"))
        list.attribute("count") = count;
    else
        list.append_attribute("count") = count;
    m_numFmtCodes.insert(newId, format.numFmtCode);
    m_customNumFmts.insert(format.numFmtCode, newId);
    m_dirty = true;
    return newId;
}

// Font, fill, border and number format ids are resolved first because the xf key is built from
// them; any of these may append to the stylesheet even when the xf itself already exists.
int Styles::add(const FormatDef& f)
{
    const int numFmtId = numFmtFor(f);
    const int fontId = appendUnique(ensureList("fonts"), m_fontNodes, m_fontKeys, fontXml(f.font));
    const int fillId = appendUnique(ensureList("fills"), m_fillNodes, m_fillKeys, fillXml(f.fill));
    const int borderId =
        appendUnique(ensureList("borders"), m_borderNodes, m_borderKeys, borderXml(f.border));
    const QByteArray key = xfKey(numFmtId, fontId, fillId, borderId, f);
    const auto it = m_xfKeys.constFind(key);
    if (it != m_xfKeys.cend())
        return *it;

    const QByteArray p = m_prefix;
    QByteArray xml = '<' + p + "xf numFmtId=\"" + QByteArray::number(numFmtId) + "\" fontId=\"" +
                     QByteArray::number(fontId) + "\" fillId=\"" + QByteArray::number(fillId) +
                     "\" borderId=\"" + QByteArray::number(borderId) + "\" xfId=\"" +
                     QByteArray::number(f.parentStyle) + '"';
    if (f.quotePrefix)
        xml += " quotePrefix=\"1\"";
    // All six apply flags are written so this xf meets the reuse test in load when the workbook is
    // opened again.
    xml += " applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\""
           " applyAlignment=\"1\" applyProtection=\"1\">";
    const AlignmentDef& a = f.alignment;
    QByteArray al;
    if (!a.horizontal.isEmpty())
        al += " horizontal=\"" + xmlAttr(a.horizontal) + '"';
    if (!a.vertical.isEmpty())
        al += " vertical=\"" + xmlAttr(a.vertical) + '"';
    if (a.rotation != 0)
        al += " textRotation=\"" + QByteArray::number(a.rotation) + '"';
    if (a.wrapText)
        al += " wrapText=\"1\"";
    if (a.indent != 0)
        al += " indent=\"" + QByteArray::number(a.indent) + '"';
    if (a.justifyLastLine)
        al += " justifyLastLine=\"1\"";
    if (a.shrinkToFit)
        al += " shrinkToFit=\"1\"";
    if (a.readingOrder != 0)
        al += " readingOrder=\"" + QByteArray::number(a.readingOrder) + '"';
    if (!al.isEmpty())
        xml += '<' + p + "alignment" + al + "/>";
    // Protection is written only when it differs from the default of locked and not hidden.
    if (!f.protection.locked || f.protection.hidden)
        xml += '<' + p + "protection locked=\"" + QByteArray(f.protection.locked ? "1" : "0") +
               "\" hidden=\"" + QByteArray(f.protection.hidden ? "1" : "0") + "\"/>";
    xml += "</" + p + "xf>";
    // The key above, not the XML, identifies the format: template formats are matched by it.
    QHash<QByteArray, int> none;
    appendUnique(ensureList("cellXfs"), m_xfNodes, none, xml);
    const int index = int(m_xfNodes.size()) - 1;
    m_xfKeys.insert(key, index);
    return index;
}

QByteArray Styles::save() const
{
    return saveXml(m_doc);
}

// Indices 64 and 65 are the system text and background colours; any other index outside 0-63 gives
// black.
quint32 Styles::paletteRgb(int index) const
{
    if (index == 64)
        return 0x000000; // system text
    if (index == 65)
        return 0xFFFFFF; // system background
    if (index < 0 || index >= 64)
        return 0x000000;
    return m_palette[size_t(index)];
}

// Returns the palette entry in 8-63 closest by squared RGB distance; for 0x102030 against 0x112233
// the distance is 1+4+9 = 14. Strict comparison keeps the lowest index on ties.
int Styles::nearestPaletteIndex(quint32 rgb) const
{
    const int r = int((rgb >> 16) & 0xFF);
    const int g = int((rgb >> 8) & 0xFF);
    const int b = int(rgb & 0xFF);
    int best = 8;
    long long bestDistance = std::numeric_limits<long long>::max();
    // 0-7 repeat 8-15 and 64/65 are system colours: the usable palette is 8-63.
    for (int i = 8; i < 64; ++i) {
        const quint32 c = m_palette[size_t(i)];
        const long long dr = int((c >> 16) & 0xFF) - r;
        const long long dg = int((c >> 8) & 0xFF) - g;
        const long long db = int(c & 0xFF) - b;
        const long long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Returns RGB without alpha, with tint applied; None, Auto and theme indices outside 0-11 give the
// caller's fallback.
quint32 Styles::resolve(const XlsColor& color, quint32 fallback) const
{
    switch (color.kind) {
    case XlsColor::Kind::None:
    case XlsColor::Kind::Auto:
        return fallback;
    case XlsColor::Kind::Rgb:
        return applyTint(color.argb & 0xFFFFFF, color.tint);
    case XlsColor::Kind::Indexed:
        return applyTint(paletteRgb(color.index), color.tint);
    case XlsColor::Kind::Theme:
        if (color.index < 0 || color.index >= 12)
            return fallback;
        return applyTint(m_theme[size_t(color.index)], color.tint);
    }
    return fallback;
}

} // namespace xlsx::detail
