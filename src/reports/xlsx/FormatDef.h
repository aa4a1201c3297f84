#pragma once

#include <QFlags>
#include <QString>

namespace xlsx {

// A colour as a workbook stores it.
struct XlsColor
{
    enum class Kind
    {
        None,
        Auto,
        Rgb,
        Indexed,
        Theme
    };
    Kind kind = Kind::None;
    quint32 argb = 0; // Rgb
    int index = 0;    // Indexed: palette index; Theme: theme colour index
    double tint = 0.0;

    static XlsColor automatic() { return {Kind::Auto, 0, 0, 0.0}; }
    static XlsColor rgb(quint32 argb) { return {Kind::Rgb, argb, 0, 0.0}; }
    // A palette entry; written as the entry's RGB so every reader shows the same colour.
    static XlsColor indexed(int paletteIndex) { return {Kind::Indexed, 0, paletteIndex, 0.0}; }
    static XlsColor theme(int themeIndex, double tint = 0.0)
    {
        return {Kind::Theme, 0, themeIndex, tint};
    }
    bool isSet() const { return kind != Kind::None; }
    bool operator==(const XlsColor&) const = default;
};

enum class FontStyle : unsigned
{
    None = 0,
    Bold = 0x01,
    Italic = 0x02,
    StrikeOut = 0x04,
    Superscript = 0x08,
    Subscript = 0x10,
    Underline = 0x20,
};
Q_DECLARE_FLAGS(FontStyles, FontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(FontStyles)

enum class Underline
{
    None,
    Single,
    Double,
    SingleAccounting,
    DoubleAccounting
};

struct FontDef
{
    QString name;
    double size = 0.0; // points; 0 = not given
    XlsColor color;    // see Workbook::colorIndex for the palette index
    FontStyles style;  // Underline mirrors `underline != None`
    Underline underline = Underline::None;
    int family = 0;   // 0 = not given
    int charset = -1; // -1 = not given
    QString scheme;   // "minor", "major" or empty
    bool outline = false;
    bool shadow = false;
    bool condense = false;
    bool extend = false;
    bool operator==(const FontDef&) const = default;
};

struct BorderSide
{
    QString style; // empty = none; "thin", "medium", "double", ...
    XlsColor color;
    bool operator==(const BorderSide&) const = default;
};

struct BorderDef
{
    BorderSide left, right, top, bottom, diagonal;
    bool diagonalUp = false;
    bool diagonalDown = false;
    bool operator==(const BorderDef&) const = default;
};

struct FillDef
{
    QString pattern = QStringLiteral("none"); // "none", "solid", "gray125", ...
    XlsColor fgColor;
    XlsColor bgColor;
    QString gradientXml; // a gradient fill, kept as written
    bool operator==(const FillDef&) const = default;
};

struct AlignmentDef
{
    QString horizontal; // empty = general
    QString vertical;   // empty = bottom
    bool wrapText = false;
    bool shrinkToFit = false;
    int rotation = 0;
    int indent = 0;
    int readingOrder = 0;
    bool justifyLastLine = false;
    bool operator==(const AlignmentDef&) const = default;
};

struct ProtectionDef
{
    bool locked = true;
    bool hidden = false;
    bool operator==(const ProtectionDef&) const = default;
};

// Everything that a cell format carries.
struct FormatDef
{
    FontDef font;
    BorderDef border;
    FillDef fill;
    int numFmtId = 0;
    QString numFmtCode; // the code of numFmtId ("General", "0.00", "dd/mm/yyyy"...)
    AlignmentDef alignment;
    ProtectionDef protection;
    int parentStyle = 0; // cellStyleXfs index (the named style)
    bool quotePrefix = false;
    bool operator==(const FormatDef&) const = default;
};

} // namespace xlsx
