// The workbook layer against real .xlsx files written by openpyxl and read back by it.

#include "XlsxTestUtil.h"

#include "reports/xlsx/CellRef.h"
#include "reports/xlsx/Workbook.h"
#include "reports/xlsx/WorkbookCheck.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cmath>
#include <QTest>

#include <unistd.h>

using namespace xlsx;
using namespace xlsxtest;

namespace {

// Flattens a JSON array into one space-separated string, writing numbers as integers, and sorts it
// so the result does not depend on the order openpyxl lists ranges in. The sort is textual, so
// "A10:B10" comes before "A1:C1" ('0' sorts before ':'). That is why the expected merge strings
// list them in that order. A value that is not an array gives an empty string.
QString joined(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        out << (x.isDouble() ? QString::number(x.toInt()) : x.toString());
    out.sort();
    return out.join(u' ');
}

// The print area comes as a list of ranges; joining it gives the single string the tests compare.
QString printArea(const QJsonObject& d)
{
    return joined(d[u"print_area"]);
}

} // namespace

// Most tests follow the same steps. They open their own copy of a generated fixture or a report
// template and edit it through Workbook. Then they save into a per-test temporary folder, check
// the result with checkWorkbook, and read it back with openpyxl through dump.
class TestXlsx : public QObject
{
    Q_OBJECT

private:
    // Holds both generated fixtures for the whole run; each test saves only into its own temporary
    // folder.
    QTemporaryDir m_fixtures;
    QString m_fixture;            // see make_fixture.py
    QString m_sharedBlockFixture; // its note drawings share one shape id block

    // A private copy of the fixture for one test.
    QString copyFixture(const QTemporaryDir& dir)
    {
        // QFile::copy will not overwrite an existing file, so any earlier copy is removed first. A
        // failed copy returns an empty path.
        const QString path = dir.filePath(QStringLiteral("modelo.xlsx"));
        QFile::remove(path);
        if (!QFile::copy(m_fixture, path))
            return {};
        // Owner read and write are set on the copy explicitly, whatever permissions it came with,
        // so it can be reopened and edited.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    static QString templatePath(const QString& name)
    {
        // Templates are opened straight from the source tree, never copied; every save of them
        // goes to a temporary folder.
        return testsupport::sourceDir() + QStringLiteral("/resources/Relatorios/") + name;
    }

    static void verifyClean(const QString& path)
    {
        // checkWorkbook returns one message per problem found; when the list is not empty, all of
        // them are printed.
        const QStringList problems = checkWorkbook(path);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // Catches zip entries of mode 0, which an unzipped report cannot be read with: every
    // entry is an ordinary file, 0644.
    static void verifyEntryModes(const QJsonObject& dumped)
    {
        // A dump without the modes object fails here too, so a lost key cannot pass silently.
        const QJsonObject modes = dumped[u"modes"].toObject();
        QVERIFY(!modes.isEmpty());
        for (auto it = modes.begin(); it != modes.end(); ++it)
            QVERIFY2(it.value().toInt() == 0100644, qPrintable(it.key()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fixtures.isValid());
        m_fixture = m_fixtures.filePath(QStringLiteral("fixture.xlsx"));
        // The script's output is ignored; success is judged by the file it should have written.
        runScript(QStringLiteral("make_fixture.py"), {m_fixture});
        QVERIFY2(QFile::exists(m_fixture), "openpyxl could not write the fixture");
        m_sharedBlockFixture = m_fixtures.filePath(QStringLiteral("shared-block.xlsx"));
        // The second fixture is built with the shared-block flag. sharedNoteBlockMended relies on
        // it being a workbook that checkWorkbook rejects.
        runScript(QStringLiteral("make_fixture.py"),
                  {m_sharedBlockFixture, QStringLiteral("--shared-vml-block")});
        QVERIFY(QFile::exists(m_sharedBlockFixture));
    }

    // Reference shifting in formulas, names and chart ranges: a wrong shift moves a print
    // area or chart off its rows.
    void shiftFormula_data()
    {
        // Each row applies one RowEdit to one formula and compares the text that comes back.
        QTest::addColumn<QString>("formula");
        QTest::addColumn<bool>("insert");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        const bool I = true, D = false;
        QTest::newRow("cell above insert")
            << QStringLiteral("S!A4") << I << 5 << 2 << QStringLiteral("S!A4");
        // Inserting 2 rows at row 5 moves every reference at or below row 5 down by 2. So A5
        // becomes A7, while A4 above the insert stays.
        QTest::newRow("cell at insert")
            << QStringLiteral("S!A5") << I << 5 << 2 << QStringLiteral("S!A7");
        QTest::newRow("range spanning insert")
            << QStringLiteral("S!$A$1:$C$10") << I << 5 << 2 << QStringLiteral("S!$A$1:$C$12");
        QTest::newRow("range starting at insert")
            << QStringLiteral("S!A5:B6") << I << 5 << 1 << QStringLiteral("S!A6:B7");
        QTest::newRow("range ending above insert")
            << QStringLiteral("S!A1:B4") << I << 5 << 1 << QStringLiteral("S!A1:B4");
        QTest::newRow("mixed dollars")
            << QStringLiteral("S!$A5+S!A$6") << I << 5 << 1 << QStringLiteral("S!$A6+S!A$7");
        // Rows 5 to 7 with 2 rows inserted at 6: row 5 is above and stays, row 7 moves to 9, so
        // the range grows to 5:9.
        QTest::newRow("whole rows")
            << QStringLiteral("S!5:7") << I << 6 << 2 << QStringLiteral("S!5:9");
        QTest::newRow("whole columns untouched")
            << QStringLiteral("S!A:A") << I << 1 << 3 << QStringLiteral("S!A:A");
        QTest::newRow("quoted name") << QStringLiteral("'My Sheet'!$A$9") << I << 2 << 1
                                     << QStringLiteral("'My Sheet'!$A$10");
        // Only references qualified with the named sheet move. T!A9 stays, as do bare A9 and a
        // reference to an external workbook.
        QTest::newRow("other sheet untouched")
            << QStringLiteral("T!A9,S!A9") << I << 2 << 1 << QStringLiteral("T!A9,S!A10");
        // Text inside double quotes and function names that look like references (LOG10) are left
        // alone.
        QTest::newRow("text and function kept") << QStringLiteral("LOG10(S!B7)&\"S!A9\"") << I << 2
                                                << 1 << QStringLiteral("LOG10(S!B8)&\"S!A9\"");
        QTest::newRow("external workbook untouched")
            << QStringLiteral("[1]S!A9") << I << 2 << 1 << QStringLiteral("[1]S!A9");
        QTest::newRow("unqualified not ours")
            << QStringLiteral("A9") << I << 2 << 1 << QStringLiteral("A9");
        // Deleting 3 rows from row 2 removes rows 2 to 4, and A10 moves up by 3 to A7. A reference
        // inside the deleted rows becomes #REF!. A range keeps its surviving rows: A3:A10 becomes
        // A2:A7, because its new top is old row 5.
        QTest::newRow("delete above")
            << QStringLiteral("S!A10") << D << 2 << 3 << QStringLiteral("S!A7");
        QTest::newRow("delete the cell")
            << QStringLiteral("S!A3") << D << 2 << 3 << QStringLiteral("S!#REF!");
        QTest::newRow("delete inside range")
            << QStringLiteral("S!A1:A10") << D << 2 << 3 << QStringLiteral("S!A1:A7");
        QTest::newRow("delete top of range")
            << QStringLiteral("S!A3:A10") << D << 2 << 3 << QStringLiteral("S!A2:A7");
        QTest::newRow("delete whole range")
            << QStringLiteral("S!A2:B4") << D << 2 << 3 << QStringLiteral("S!#REF!");
        QTest::newRow("delete below")
            << QStringLiteral("S!A1") << D << 2 << 3 << QStringLiteral("S!A1");
    }
    void shiftFormula()
    {
        QFETCH(QString, formula);
        QFETCH(bool, insert);
        QFETCH(int, at);
        QFETCH(int, count);
        QFETCH(QString, expected);
        // The sheet is given in a different case from the quoted name in the formula, and the
        // shift is still expected. The third argument is false in every row.
        const QString sheet =
            formula.contains(u"My Sheet") ? QStringLiteral("my sheet") : QStringLiteral("S");
        const RowEdit edit{insert ? RowEdit::Kind::Insert : RowEdit::Kind::Delete, at, count};
        QCOMPARE(xlsx::shiftFormula(formula, sheet, false, edit), expected);
    }

    void sqrefRoundTrip()
    {
        // Three space-separated pieces parse and print back in their order.
        const auto pieces = parseSqref(u"A1:C3 E5 B2:B9");
        QVERIFY(pieces);
        QCOMPARE(pieces->size(), size_t(3));
        QCOMPARE(sqrefText(*pieces), QStringLiteral("A1:C3 E5 B2:B9"));
        // 16384 is the last column, XFD; one past it, XFE, gives 0.
        QCOMPARE(columnLetters(16384), QStringLiteral("XFD"));
        QCOMPARE(columnFromLetters(u"XFE"), 0);
    }

    // One insertion shifts every kind of row reference the sheet has; a missed one leaves
    // a merge, note, link, colour rule, print area or chart on the wrong rows.
    void insertShifts_data()
    {
        // first..last is the pattern block, dest the row the copies start at, count the number of
        // copies. The other columns give where each kind of reference is expected after the edit.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("dest");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("merges");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("cf");
        QTest::addColumn<QString>("dv");
        QTest::addColumn<QString>("print");
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("breakId");
        QTest::addColumn<int>("chartRow");
        QTest::addColumn<QString>("chartRef");

        // With no copies nothing moves. These values are the fixture as written, and the other
        // rows are measured against them.
        QTest::newRow("count 0") << 5 << 5 << 6 << 0 << QStringLiteral("A1:C1 A6:B6 D5:E5 F20:F22")
                                 << QStringLiteral("A7") << QStringLiteral("A8")
                                 << QStringLiteral("A2:C2 A6:C9") << QStringLiteral("B6:B9")
                                 << QStringLiteral("$A$1:$E$20")
                                 << QStringLiteral("'Dados Folha'!$B$9") << 10 << 11
                                 << QStringLiteral("'Dados Folha'!$B$12:$B$14");
        // Two copies of row 5 at row 6 push everything from row 6 down by 2. A6:B6 becomes A8:B8,
        // the note on A7 moves to A9, D5:E5 is repeated on rows 6 and 7, and the chart anchor and
        // break go from 10 to 12.
        QTest::newRow("right below the pattern")
            << 5 << 5 << 6 << 2 << QStringLiteral("A1:C1 A8:B8 D5:E5 D6:E6 D7:E7 F22:F24")
            << QStringLiteral("A9") << QStringLiteral("A10") << QStringLiteral("A2:C2 A8:C11")
            << QStringLiteral("B8:B11") << QStringLiteral("$A$1:$E$22")
            << QStringLiteral("'Dados Folha'!$B$11") << 12 << 13
            << QStringLiteral("'Dados Folha'!$B$14:$B$16");
        // Inserting 3 rows at 16 is below the colour rule, validation, name and chart data, so
        // those stay. Only F20:F22, the print area's end and rows from 16 on move by 3.
        QTest::newRow("below the chart data")
            << 5 << 5 << 16 << 3
            << QStringLiteral("A1:C1 A6:B6 D16:E16 D17:E17 D18:E18 D5:E5 F23:F25")
            << QStringLiteral("A7") << QStringLiteral("A8") << QStringLiteral("A2:C2 A6:C9")
            << QStringLiteral("B6:B9") << QStringLiteral("$A$1:$E$23")
            << QStringLiteral("'Dados Folha'!$B$9") << 10 << 11
            << QStringLiteral("'Dados Folha'!$B$12:$B$14");
        // Copies past every used row move nothing; only the copied D:E merges appear at 40 and 41.
        QTest::newRow("past the last row")
            << 5 << 5 << 40 << 2 << QStringLiteral("A1:C1 A6:B6 D40:E40 D41:E41 D5:E5 F20:F22")
            << QStringLiteral("A7") << QStringLiteral("A8") << QStringLiteral("A2:C2 A6:C9")
            << QStringLiteral("B6:B9") << QStringLiteral("$A$1:$E$20")
            << QStringLiteral("'Dados Folha'!$B$9") << 10 << 11
            << QStringLiteral("'Dados Folha'!$B$12:$B$14");
        // Two rows copied twice into the colour rule and validation, which grow over them.
        QTest::newRow("block of two rows inside ranges")
            << 5 << 6 << 7 << 2
            << QStringLiteral("A10:B10 A1:C1 A6:B6 A8:B8 D5:E5 D7:E7 D9:E9 F24:F26")
            << QStringLiteral("A11") << QStringLiteral("A12") << QStringLiteral("A2:C2 A6:C13")
            << QStringLiteral("B6:B13") << QStringLiteral("$A$1:$E$24")
            << QStringLiteral("'Dados Folha'!$B$13") << 14 << 15
            << QStringLiteral("'Dados Folha'!$B$16:$B$18");
    }
    void insertShifts()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, dest);
        QFETCH(int, count);
        QFETCH(QString, merges);
        QFETCH(QString, note);
        QFETCH(QString, link);
        QFETCH(QString, cf);
        QFETCH(QString, dv);
        QFETCH(QString, print);
        QFETCH(QString, total);
        QFETCH(int, breakId);
        QFETCH(int, chartRow);
        QFETCH(QString, chartRef);
        QTemporaryDir dir;
        const QString path = copyFixture(dir);
        Workbook wb;
        wb.OpenFile(path);
        // InsertAndCopyRows names no sheet and dump reads the active sheet, so both must be "Dados
        // Folha".
        QCOMPARE(wb.activeSheetName(), QStringLiteral("Dados Folha"));
        wb.InsertAndCopyRows(first, last, dest, count);
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d = dump(out);
        QCOMPARE(joined(d[u"merges"]), merges);
        // The note and link texts are fixed; only their cell moves, while C2's note above every
        // edit stays.
        QCOMPARE(d[u"comments"][note].toString(), QStringLiteral("nota A7"));
        QCOMPARE(d[u"comments"][u"C2"].toString(), QStringLiteral("nota C2"));
        QCOMPARE(d[u"links"][link].toString(), QStringLiteral("https://example.com/"));
        QCOMPARE(joined(d[u"cf"]), cf);
        QCOMPARE(joined(d[u"dv"]), dv);
        QCOMPARE(printArea(d), print);
        QCOMPARE(d[u"names"][u"Total"].toString(), total);
        // The single row break is shifted like any other row reference.
        QCOMPARE(joined(d[u"breaks"]), QString::number(breakId));
        // The chart's anchor row and its series ranges must move with the data they plot.
        const QJsonObject chart = d[u"charts"][0].toObject();
        QCOMPARE(chart[u"from_row"].toInt(), chartRow);
        QCOMPARE(joined(chart[u"refs"]), chartRef);
        // The copies carry the pattern's contents and height.
        for (int k = 0; k < count; ++k) {
            for (int j = 0; j <= last - first; ++j) {
                const int src = first + j;
                // Copy k of pattern row j lands at dest + k·height + j. For example, the two-row
                // block copied twice at 7 puts copy 1 of row 6 at 7 + 2 + 1 = 10.
                const int dst = dest + k * (last - first + 1) + j;
                const QString srcA = QStringLiteral("A") + QString::number(src);
                const QString dstA = QStringLiteral("A") + QString::number(dst);
                // The source values come from a dump of the unedited copy at path, taken once per
                // compared cell.
                QCOMPARE(d[u"cells"][dstA], dump(path)[u"cells"][srcA]);
                // Only row 5 of the pattern has its 30-point height checked.
                if (src == 5)
                    QCOMPARE(d[u"heights"][QString::number(dst)].toDouble(), 30.0);
            }
        }
        // The other sheet and its formula are untouched.
        QCOMPARE(d[u"other_cells"][u"Outra"][u"A1"].toString(),
                 QStringLiteral("='Dados Folha'!A1"));
        // The dump's two maximum-row figures must agree.
        QCOMPARE(d[u"read_only_max_row"].toInt(), d[u"max_row"].toInt());
    }

    // Report fill: one copy of the pattern row per record, values written into it, then
    // the pattern removed. Thousands of rows must come out in order, formatted, and with
    // the template's tail directly below them.
    void fillLikeReport_data()
    {
        QTest::addColumn<int>("records");
        QTest::newRow("one record") << 1;
        QTest::newRow("three thousand records") << 3000;
    }
    void fillLikeReport()
    {
        QFETCH(int, records);
        QTemporaryDir dir;
        const QString path = copyFixture(dir);
        Workbook wb;
        wb.OpenFile(path);
        wb.setCellValue(1, 1, QStringLiteral("Instalação Norte"));
        for (int i = 0; i < records; ++i) {
            // Each record copies pattern row 5 to the row just below the previous copy. After n
            // records the copies fill rows 6 to 5 + n, and the tail pushed from row 6 sits at 6 +
            // n.
            const int r = 6 + i;
            wb.InsertAndCopyRows(5, 5, r, 1);
            wb.setCellValue(r, 1, QStringLiteral("leitura %1").arg(i + 1));
            wb.setCellValue(r, 2, qint64(i + 1));
            // Even records get an empty string, which must leave the cell blank. Record 1 (i = 0)
            // is checked on C5.
            wb.setCellValue(r, 3, i % 2 ? QStringLiteral("PORTA ABERTA") : QString());
        }
        // Removing the pattern moves every copy up one: record 1 lands at row 5 and the last at 4
        // + records.
        wb.DeleteRows(5, 1);
        // With 3000 records the tail is at row 4 + 3000 + 1 = 3005.
        QCOMPARE(wb.cellValue(4 + records + 1, 1).toString(), QStringLiteral("cauda"));
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        wb.Save(out);
        wb.CloseFile();
        verifyClean(out);

        const int lastData = 4 + records;
        const QString lastA = QStringLiteral("A") + QString::number(lastData);
        // Fonts are reported only for the cells listed, here the first and the last record.
        const QJsonObject d = dump(out, {QStringLiteral("A5"), lastA});
        QCOMPARE(d[u"cells"][u"A1"].toString(), QStringLiteral("Instalação Norte"));
        QCOMPARE(d[u"cells"][u"A5"].toString(), QStringLiteral("leitura 1"));
        QCOMPARE(d[u"cells"][u"B5"].toInt(), 1);
        // D5 holds the pattern row's own text, so each copy carries the pattern's contents as well
        // as its merge.
        QCOMPARE(d[u"cells"][u"D5"].toString(), QStringLiteral("unida"));
        QCOMPARE(d[u"cells"][lastA].toString(), QStringLiteral("leitura %1").arg(records));
        QCOMPARE(d[u"cells"][QStringLiteral("B") + QString::number(lastData)].toInt(), records);
        QCOMPARE(d[u"cells"][QStringLiteral("A") + QString::number(lastData + 1)].toString(),
                 QStringLiteral("cauda"));
        QVERIFY(d[u"cells"][u"C5"].isUndefined()); // an empty text leaves the cell blank
        QCOMPARE(d[u"fonts"][lastA][u"b"].toBool(), true);
        QCOMPARE(d[u"heights"][QString::number(lastData)].toDouble(), 30.0);
        const QString merges = joined(d[u"merges"]);
        QVERIFY(merges.contains(QStringLiteral("D%1:E%1").arg(lastData)));
        QVERIFY(merges.contains(QStringLiteral("A%1:B%1").arg(lastData + 1)));
        // A1:C1, one D:E per record, the tail's A:B and the moved F column merge give records + 3.
        // The pattern's own D5:E5 went with its row.
        QCOMPARE(d[u"merges"].toArray().size(), records + 3);
        // The note sat one row below the tail and still does.
        QCOMPARE(d[u"comments"][QStringLiteral("A") + QString::number(lastData + 2)].toString(),
                 QStringLiteral("nota A7"));
        // The print area ended at row 20. n inserts add n rows and the pattern delete removes one,
        // so it ends at 20 + n − 1.
        QCOMPARE(printArea(d), QStringLiteral("$A$1:$E$%1").arg(20 + records - 1));
        QCOMPARE(d[u"read_only_max_row"].toInt(), d[u"max_row"].toInt());
    }

    // Copied rows bring their notes and links; each copied external link gets its own
    // relationship, as Excel expects.
    void copiesKeepNotesAndLinks()
    {
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        // Rows 7 and 8 (the noted row and the linked row) are copied twice at 30, filling 30 to 33
        // as 7, 8, 7, 8.
        wb.InsertAndCopyRows(7, 8, 30, 2);
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d = dump(out);
        for (const char* cell : {"A7", "A30", "A32"})
            QCOMPARE(d[u"comments"][QLatin1StringView(cell)].toString(), QStringLiteral("nota A7"));
        for (const char* cell : {"A8", "A31", "A33"})
            QCOMPARE(d[u"links"][QLatin1StringView(cell)].toString(),
                     QStringLiteral("https://example.com/"));
        // B33, the copy of B8, keeps its link to a place inside the workbook, which reads back as
        // a "#" location.
        QCOMPARE(d[u"links"][u"B33"].toString(), QStringLiteral("#'Dados Folha'!A1"));
        QCOMPARE(d[u"cells"][u"A33"].toString(), QStringLiteral("externa"));
    }

    // Edits that would corrupt the sheet are refused with a message, and leave the
    // workbook as it was.
    void refusedEdits_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QList<int>>("args");
        QTest::addColumn<QString>("message");
        // Both edits touch the fixture's formula cells: the first moves rows above them, the
        // second copies row 3. Each must fail with a message mentioning formulas.
        QTest::newRow("insert above a formula")
            << QStringLiteral("insert") << QList<int>{5, 5, 1, 1} << QStringLiteral("fórmulas");
        QTest::newRow("copy a formula row")
            << QStringLiteral("insert") << QList<int>{3, 3, 30, 1} << QStringLiteral("fórmulas");
        // Row 21 lies inside F20:F22, and rows 20–21 are only part of it; the message names the
        // merge that would be split.
        QTest::newRow("insert inside a merge")
            << QStringLiteral("insert") << QList<int>{5, 5, 21, 1}
            << QStringLiteral("células unidas F20:F22");
        QTest::newRow("copy half a merge") << QStringLiteral("insert") << QList<int>{20, 21, 30, 1}
                                           << QStringLiteral("células unidas F20:F22");
        // MaxRow copies cannot fit below row 6; the message quotes the sheet's last row number.
        QTest::newRow("past the last row")
            << QStringLiteral("insert") << QList<int>{5, 5, 6, MaxRow} << QStringLiteral("1048576");
        QTest::newRow("delete part of a merge") << QStringLiteral("delete") << QList<int>{21, 1}
                                                << QStringLiteral("células unidas F20:F22");
        // Row 13 lies inside the chart's data range $B$12:$B$14.
        QTest::newRow("delete chart rows")
            << QStringLiteral("delete") << QList<int>{13, 1} << QStringLiteral("gráfico");
        // Two rows from MaxRow reach one past the last row.
        QTest::newRow("delete past the sheet")
            << QStringLiteral("delete") << QList<int>{MaxRow, 2} << QStringLiteral("fora da folha");
        // Ill-formed arguments are refused before any lookup: a first row after the last, a
        // negative count, and row 0 (rows start at 1).
        QTest::newRow("first after last")
            << QStringLiteral("insert") << QList<int>{6, 5, 8, 1} << QStringLiteral("inválidas");
        QTest::newRow("negative count")
            << QStringLiteral("insert") << QList<int>{5, 5, 8, -1} << QStringLiteral("inválido");
        QTest::newRow("row zero") << QStringLiteral("delete") << QList<int>{0, 1}
                                  << QStringLiteral("inválida");
    }
    void refusedEdits()
    {
        QFETCH(QString, op);
        QFETCH(QList<int>, args);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        // The row count and the tail at A6 must be unchanged after the refusal, so no row may move
        // before the check fails.
        const int lastBefore = wb.lastRow();
        const QString error = errorOf([&] {
            if (op == u"insert")
                wb.InsertAndCopyRows(args[0], args[1], args[2], args[3]);
            else
                wb.DeleteRows(args[0], args[1]);
        });
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(wb.lastRow(), lastBefore);
        QCOMPARE(wb.cellValue(6, 1).toString(), QStringLiteral("cauda"));
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d = dump(out);
        // A refused edit followed by a save gives exactly the fixture's merges and print area.
        QCOMPARE(joined(d[u"merges"]), QStringLiteral("A1:C1 A6:B6 D5:E5 F20:F22"));
        QCOMPARE(printArea(d), QStringLiteral("$A$1:$E$20"));
    }

    // Deleting rows drops what lies inside them and moves the rest up.
    void deleteRows()
    {
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        wb.DeleteRows(5, 4); // pattern, tail, noted row and links
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d = dump(out);
        // Rows 5 to 8 go, and with them the merges inside them (A6:B6 and D5:E5). F20:F22 moves up
        // by 4 to F16:F18.
        QCOMPARE(joined(d[u"merges"]), QStringLiteral("A1:C1 F16:F18"));
        // The note on A7 and the links on row 8 were inside the deleted rows, so only C2's note
        // remains.
        QCOMPARE(d[u"comments"].toObject().keys(), QStringList{QStringLiteral("C2")});
        QVERIFY(d[u"links"].toObject().isEmpty());
        // The value 9 was in B9, the cell the Total name pointed at; both now refer to B5.
        QCOMPARE(d[u"cells"][u"B5"].toInt(), 9);
        // A6:C9 loses rows 6 to 8 and keeps row 9, now row 5; the validation B6:B9 shrinks the
        // same way to B5.
        QCOMPARE(joined(d[u"cf"]), QStringLiteral("A2:C2 A5:C5"));
        QCOMPARE(joined(d[u"dv"]), QStringLiteral("B5"));
        QCOMPARE(printArea(d), QStringLiteral("$A$1:$E$16"));
        QCOMPARE(d[u"names"][u"Total"].toString(), QStringLiteral("'Dados Folha'!$B$5"));
        // The break at 10 and the chart anchor at 11 move up by 4, and the chart range 12–14
        // becomes 8–10.
        QCOMPARE(joined(d[u"breaks"]), QStringLiteral("6"));
        QCOMPARE(d[u"charts"][0][u"from_row"].toInt(), 7);
        QCOMPARE(joined(d[u"charts"][0][u"refs"]), QStringLiteral("'Dados Folha'!$B$8:$B$10"));
    }

    // Format records read from the template: a wrong colour kind or a lost border changes
    // how the highlighted cells look.
    void formats()
    {
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        // GetCellFormatDef takes row, then column: (2, 1) is A2.
        const FormatDef a2 = wb.GetCellFormatDef(2, 1);
        QCOMPARE(a2.font.name, QStringLiteral("Arial"));
        QCOMPARE(a2.font.size, 12.0);
        QCOMPARE(a2.font.color.kind, XlsColor::Kind::Rgb);
        QCOMPARE(a2.font.color.argb, 0xFF112233u);
        QVERIFY(a2.font.style.testFlag(FontStyle::Italic));
        QVERIFY(!a2.font.style.testFlag(FontStyle::Bold));

        const FormatDef b2 = wb.GetCellFormatDef(2, 2);
        // An indexed colour stays indexed, and colorIndex returns its index unchanged.
        QCOMPARE(b2.font.color, XlsColor::indexed(10));
        QCOMPARE(wb.colorIndex(b2.font.color), 10);
        QCOMPARE(b2.font.underline, Underline::Double);
        QVERIFY(b2.font.style.testFlag(FontStyle::StrikeOut));
        QVERIFY(b2.font.style.testFlag(FontStyle::Underline));

        const FormatDef c2 = wb.GetCellFormatDef(2, 3);
        // A theme colour keeps its theme slot and tint as read from the template.
        QCOMPARE(c2.font.color.kind, XlsColor::Kind::Theme);
        QCOMPARE(c2.font.color.index, 4);
        QCOMPARE(c2.font.color.tint, -0.25);
        QVERIFY(c2.font.style.testFlag(FontStyle::Superscript));
        // accent1 4F81BD darkened by a quarter is nearest to palette entry 30 (0066CC)
        // rather than to pure blue.
        QVERIFY(wb.colorIndex(c2.font.color) >= 8);

        // D3 combines a built-in date format, borders set on some sides only, alignment and a
        // solid fill. Built-in id 14 comes with its code, and a side without a style reads as an
        // empty string.
        const FormatDef d3 = wb.GetCellFormatDef(3, 4);
        QCOMPARE(d3.numFmtId, 14);
        QCOMPARE(d3.numFmtCode, QStringLiteral("mm-dd-yy"));
        QCOMPARE(d3.border.left.style, QStringLiteral("thin"));
        QCOMPARE(d3.border.left.color.argb, 0xFF0000FFu);
        QCOMPARE(d3.border.bottom.style, QStringLiteral("double"));
        QVERIFY(d3.border.top.style.isEmpty());
        QCOMPARE(d3.alignment.horizontal, QStringLiteral("center"));
        QCOMPARE(d3.alignment.vertical, QStringLiteral("top"));
        QVERIFY(d3.alignment.wrapText);
        QCOMPARE(d3.alignment.indent, 1);
        QCOMPARE(d3.fill.pattern, QStringLiteral("solid"));
        QCOMPARE(d3.fill.fgColor.argb, 0xFFFFFF00u);

        // A cell without its own format shows the default one.
        QCOMPARE(wb.cellFormat(200, 30), 0);
    }

    void nearestColor_data()
    {
        // The expected numbers are indices in the workbook's colour palette. The near-blue row
        // must land on the same index as pure blue, so the match is nearest, not exact.
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("index");
        QTest::newRow("blue") << 0 << 0 << 255 << 12;
        QTest::newRow("red") << 255 << 0 << 0 << 10;
        QTest::newRow("black") << 0 << 0 << 0 << 8;
        QTest::newRow("white") << 255 << 255 << 255 << 9;
        QTest::newRow("navy") << 0 << 0 << 128 << 18;
        QTest::newRow("near blue") << 10 << 5 << 240 << 12;
    }
    void nearestColor()
    {
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        QFETCH(int, index);
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        QCOMPARE(wb.NearestColorIndex(r, g, b), index);
    }

    // The weekend highlight: the cell's own format with a blue bold font. Readers must see
    // blue and bold, the other cells keep theirs, and one record gives one format.
    void addFormatBoldBlue()
    {
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        // formatCount shows that two AddFormat calls with the same definition add one format, not
        // two.
        const int before = wb.formatCount();
        FormatDef f = wb.GetCellFormatDef(2, 1);
        f.font.color = XlsColor::indexed(wb.NearestColorIndex(0, 0, 255));
        // Assigning Bold replaces the whole style set and drops A2's italic, which the dump
        // checks.
        f.font.style = FontStyle::Bold;
        const int index = wb.AddFormat(f);
        QCOMPARE(wb.AddFormat(f), index);
        QCOMPARE(wb.formatCount(), before + 1);
        // Adding a format does not change A2, which shows its template format until setCellFormat
        // assigns the new one.
        QCOMPARE(wb.GetCellFormatDef(2, 1).font.name, QStringLiteral("Arial"));
        // An unchanged record gives a format that shows the same.
        const FormatDef b2 = wb.GetCellFormatDef(2, 2);
        const int same = wb.AddFormat(b2);
        QCOMPARE(wb.AddFormat(b2), same);
        wb.setCellFormat(3, 2, same);
        // Re-adding B2's unchanged definition yields a format that reads back equal to B2's.
        QCOMPARE(wb.GetCellFormatDef(3, 2), b2);
        wb.setCellFormat(2, 1, index);
        wb.setCellFormat(40, 5, index); // a cell that did not exist
        // formatCount is one past the last valid index, so it is refused.
        QVERIFY(!errorOf([&] { wb.setCellFormat(2, 1, wb.formatCount()); }).isEmpty());
        QCOMPARE(wb.GetCellFormatDef(2, 1).font.style, FontStyles(FontStyle::Bold));
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d =
            dump(out, {QStringLiteral("A2"), QStringLiteral("B2"), QStringLiteral("E40")});
        const QJsonObject a2 = d[u"fonts"][u"A2"].toObject();
        QCOMPARE(a2[u"b"].toBool(), true);
        QCOMPARE(a2[u"i"].toBool(), false);
        // openpyxl reads A2's colour as the RGB value FF0000FF, while B2, untouched, still reads
        // indexed:10.
        QCOMPARE(a2[u"color"].toString(), QStringLiteral("FF0000FF"));
        QCOMPARE(a2[u"name"].toString(), QStringLiteral("Arial"));
        QCOMPARE(a2[u"sz"].toDouble(), 12.0);
        QCOMPARE(d[u"fonts"][u"E40"][u"b"].toBool(), true);
        QCOMPARE(d[u"fonts"][u"B2"][u"u"].toString(), QStringLiteral("double"));
        QCOMPARE(d[u"fonts"][u"B2"][u"color"].toString(), QStringLiteral("indexed:10"));
        // A2's text comes from the fixture and survives the change of format.
        QCOMPARE(d[u"cells"][u"A2"].toString(), QStringLiteral("rgb"));
    }

    // Number formats: built-in codes map to their ids, new codes get ids from 164 on.
    // A font name is written as an attribute: tab, line feed and carriage return must be
    // character references there, or every reader turns them into spaces; markup must be
    // escaped or the styles part does not parse.
    void formatTextInAttributes()
    {
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        FormatDef f = wb.GetCellFormatDef(2, 1);
        // The name mixes tab, line feed, carriage return, quotes, ampersand and angle brackets;
        // each must survive a save and reopen.
        const QString name = QStringLiteral("Fonte\t\"A&B\" <1>\nlinha\r2");
        f.font.name = name;
        wb.setCellFormat(2, 1, wb.AddFormat(f));
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        wb.Save(out);
        verifyClean(out);
        // Reading back with Workbook rather than openpyxl checks that the layer parses the escapes
        // it writes.
        Workbook again;
        again.OpenFile(out);
        QCOMPARE(again.GetCellFormatDef(2, 1).font.name, name);
    }

    void numberFormats()
    {
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        FormatDef f = wb.GetCellFormatDef(5, 2);
        // Id 0 with a code leaves the id to AddFormat. "0.00%" is the built-in id 10, and a code
        // it does not know gets 164, the first custom id.
        f.numFmtId = 0;
        f.numFmtCode = QStringLiteral("0.00%");
        wb.setCellFormat(5, 2, wb.AddFormat(f));
        QCOMPARE(wb.GetCellFormatDef(5, 2).numFmtId, 10);
        f.numFmtCode = QStringLiteral("#,##0.000 \"km\"");
        const int custom = wb.AddFormat(f);
        wb.setCellFormat(9, 2, custom);
        QCOMPARE(wb.GetCellFormatDef(9, 2).numFmtId, 164);
        // The same custom code again gives the same format index, without a second custom id.
        QCOMPARE(wb.AddFormat(f), custom);
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d = dump(out, {QStringLiteral("B5"), QStringLiteral("B9")});
        QCOMPARE(d[u"fonts"][u"B5"][u"format"].toString(), QStringLiteral("0.00%"));
        QCOMPARE(d[u"fonts"][u"B9"][u"format"].toString(), QStringLiteral("#,##0.000 \"km\""));
    }

    // Texts reach readers exactly, in cells and notes.
    void strings_data()
    {
        QTest::addColumn<QString>("text");
        // Leading and trailing blanks must come back as written, not trimmed.
        QTest::newRow("leading blank") << QStringLiteral("  dois espaços");
        QTest::newRow("trailing blank") << QStringLiteral("fim ");
        QTest::newRow("bell") << QStringLiteral("a\u0007b");
        // A literal "_x0041_" must read back as those seven characters, not as an escaped
        // character.
        QTest::newRow("literal escape") << QStringLiteral("_x0041_");
        QTest::newRow("emoji") << QStringLiteral("ronda 🚨 ok");
        QTest::newRow("markup") << QStringLiteral("a & b < c > d \"e\"");
        QTest::newRow("accents") << QStringLiteral("ÁÉÍÓÚ ç ã õ");
        QTest::newRow("two lines") << QStringLiteral("linha 1\nlinha 2");
        // 32767 characters is the longest text accepted; tooLongText checks that one more is
        // refused.
        QTest::newRow("longest") << QString(32767, u'x');
    }
    void strings()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        wb.setCellValue(30, 1, text);
        wb.setCellValue(30, 2, text); // the same text is stored once
        wb.SetCellComment(30, 1, text);
        QCOMPARE(wb.cellValue(30, 1).toString(), text);
        QCOMPARE(wb.cellComment(30, 1), text);
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d = dump(out);
        QCOMPARE(d[u"cells"][u"A30"].toString(), text);
        QCOMPARE(d[u"cells"][u"B30"].toString(), text);
        QCOMPARE(d[u"comments"][u"A30"].toString(), text);
        // Reopened: the shared strings written above are read, reused and appended to.
        Workbook again;
        again.OpenFile(out);
        QCOMPARE(again.cellValue(30, 1).toString(), text);
        // Writing the known text and a new one goes through lookup and append on the shared
        // strings read from out.
        again.setCellValue(31, 1, text);
        again.setCellValue(31, 2, QStringLiteral("outro texto"));
        const QString out2 = dir.filePath(QStringLiteral("out2.xlsx"));
        again.Save(out2);
        verifyClean(out2);
        const QJsonObject d2 = dump(out2);
        QCOMPARE(d2[u"cells"][u"A31"].toString(), text);
        QCOMPARE(d2[u"cells"][u"B31"].toString(), QStringLiteral("outro texto"));
        QCOMPARE(d2[u"cells"][u"B30"].toString(), text);
    }

    void tooLongText()
    {
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        QVERIFY(errorOf([&] { wb.setCellValue(1, 1, QString(32768, u'x')); }).contains(u"32767"));
        // Row 0 and column MaxCol + 1 are outside the sheet and are refused, for text and numbers
        // alike.
        QVERIFY(!errorOf([&] { wb.setCellValue(0, 1, QStringLiteral("x")); }).isEmpty());
        QVERIFY(!errorOf([&] { wb.setCellValue(1, MaxCol + 1, qint64(1)); }).isEmpty());
    }

    // More notes than one VML block holds, on a sheet whose template drawing shares its
    // block number with another sheet's: ids must come out unique or Excel repairs the file.
    void manyNotes()
    {
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        // 50 rows by 30 columns from D100 give 1500 notes covering D100 to AG149.
        for (int r = 0; r < 50; ++r) {
            for (int c = 0; c < 30; ++c)
                wb.SetCellComment(100 + r, 4 + c, QStringLiteral("estado %1").arg(r));
        }
        wb.SetCellComment(7, 1, QStringLiteral("nota nova")); // replaces the template's note
        // Inserting a row at 6 shifts every note from row 6 on by one: A7 goes to A8, and the new
        // block to D101–AG150.
        wb.InsertAndCopyRows(5, 5, 6, 1);                     // and the notes move
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d = dump(out);
        const QJsonObject notes = d[u"comments"].toObject();
        // 1500 new notes, plus the replaced A7 note (now A8) and C2's note from the template.
        QCOMPARE(notes.size(), 1500 + 2);
        QCOMPARE(notes[u"A8"].toString(), QStringLiteral("nota nova"));
        QCOMPARE(notes[u"D101"].toString(), QStringLiteral("estado 0"));
        QCOMPARE(notes[u"AG150"].toString(), QStringLiteral("estado 49"));
    }

    // A template whose sheets' note drawings claim the same shape id block (as openpyxl
    // writes them) would make Excel repair the report: the edited sheet's drawing moves
    // to a free block.
    void sharedNoteBlockMended()
    {
        // The fixture must start out rejected, or the test would prove nothing.
        QVERIFY(!checkWorkbook(m_sharedBlockFixture).isEmpty());
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(m_sharedBlockFixture);
        // After one cell edit and a save, both template notes must still be read at their cells
        // and the file must pass checkWorkbook.
        wb.setCellValue(2, 1, QStringLiteral("alterado"));
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d = dump(out);
        QCOMPARE(d[u"comments"][u"A7"].toString(), QStringLiteral("nota A7"));
        QCOMPARE(d[u"comments"][u"C2"].toString(), QStringLiteral("nota C2"));
    }

    // Saving without edits leaves every part as it was; saving twice gives the same bytes;
    // an edit rewrites only the parts it touches.
    void untouchedParts()
    {
        QTemporaryDir dir;
        const QString path = copyFixture(dir);
        // zipEntries compares decompressed contents, so how entries are compressed does not
        // matter.
        const auto original = zipEntries(path);
        Workbook wb;
        wb.OpenFile(path);
        const QString plain = dir.filePath(QStringLiteral("plain.xlsx"));
        wb.Save(plain);
        // A save with no edit must reproduce every entry byte for byte.
        QCOMPARE(zipEntries(plain), original);

        wb.setCellValue(2, 1, QStringLiteral("alterado"));
        const QString a = dir.filePath(QStringLiteral("a.xlsx"));
        const QString b = dir.filePath(QStringLiteral("b.xlsx"));
        // Two saves of the same state must give identical files, compared as the raw bytes of the
        // whole zip.
        wb.Save(a);
        wb.Save(b);
        QFile fa(a), fb(b);
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        QCOMPARE(fa.readAll(), fb.readAll());
        const auto edited = zipEntries(a);
        // Editing A2 rewrites sheet2.xml, the active sheet. The other sheet, theme, styles, core
        // properties, chart, drawing and comment parts must be as they were.
        for (const QString& part :
             {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/theme/theme1.xml"),
              QStringLiteral("xl/styles.xml"), QStringLiteral("docProps/core.xml"),
              QStringLiteral("xl/charts/chart1.xml"), QStringLiteral("xl/drawings/drawing1.xml"),
              QStringLiteral("xl/comments/comment1.xml")})
            QVERIFY2(edited.value(part) == original.value(part), qPrintable(part));
        QVERIFY(edited.value(QStringLiteral("xl/worksheets/sheet2.xml")) !=
                original.value(QStringLiteral("xl/worksheets/sheet2.xml")));
        // The formula left above the edit loses its stale cached value and is recalculated.
        QVERIFY(edited.value(QStringLiteral("xl/workbook.xml")).contains("fullCalcOnLoad=\"1\""));
        // The edited file must also pass checkWorkbook, not only differ in the expected parts.
        verifyClean(a);
    }

    // Files that are not workbooks give a clear message, never a crash or a half-loaded
    // workbook.
    void badInput_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("não existe");
        QTest::newRow("text file")
            << QStringLiteral("text") << QStringLiteral("não é um livro Excel");
        QTest::newRow("empty file")
            << QStringLiteral("empty") << QStringLiteral("não é um livro Excel");
        QTest::newRow("truncated zip")
            << QStringLiteral("truncated") << QStringLiteral("danificado");
        QTest::newRow("damaged data") << QStringLiteral("flipped") << QStringLiteral("danificado");
        QTest::newRow("zip without workbook")
            << QStringLiteral("otherzip") << QStringLiteral("não é um livro Excel");
        QTest::newRow("folder") << QStringLiteral("folder")
                                << QStringLiteral("Não foi possível ler");
    }
    void badInput()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("entrada.xlsx"));
        QFile src(m_fixture);
        QVERIFY(src.open(QIODevice::ReadOnly));
        // The fixture's bytes are the raw material for the damaged inputs built below.
        QByteArray good = src.readAll();
        QFile f(path);
        if (kind == u"text") {
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("isto não é um zip\n");
        } else if (kind == u"empty") {
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == u"truncated") {
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Half the bytes cut off the end of the zip, where its central directory lies.
            f.write(good.left(good.size() / 2));
        } else if (kind == u"flipped") {
            // Inside the first compressed entry: the checksum no longer matches.
            for (qsizetype i = 60; i < 200; ++i)
                good[i] = char(good[i] ^ 0x5A);
            // Bytes 60 to 199 are each XORed with 0x5A before the file is written.
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(good);
        } else if (kind == u"otherzip") {
            QVERIFY(QFile::copy(m_fixture, path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            // A package whose main part is gone: the same zip with the workbook renamed.
            Workbook wb;
            const auto entries = zipEntries(path);
            QVERIFY(entries.contains(QStringLiteral("xl/workbook.xml")));
            QFile::remove(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Every occurrence of the name in the raw bytes is replaced with one of the same
            // length. The zip still opens, but no entry is called xl/workbook.xml any more.
            f.write(good.replace("xl/workbook.xml", "xl/workbook.xmx"));
        } else if (kind == u"folder") {
            // A folder at the path cannot be read as a file.
            QVERIFY(QDir().mkpath(path));
        }
        f.close();
        Workbook wb;
        const QString error = errorOf([&] { wb.OpenFile(path); });
        QVERIFY2(error.contains(message), qPrintable(error));
        // A failed open leaves the workbook closed, and any later edit is refused rather than
        // applied to a partly loaded book.
        QVERIFY(!wb.isOpen());
        QVERIFY(!errorOf([&] { wb.setCellValue(1, 1, qint64(1)); }).isEmpty());
    }

    // A save that cannot be written fails with a message and leaves nothing new at the
    // target: the caller must never open a half-written report.
    void unwritableTarget_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing folder") << QStringLiteral("missing");
        QTest::newRow("read-only folder") << QStringLiteral("readonly");
        QTest::newRow("target is a folder") << QStringLiteral("folder");
    }
    void unwritableTarget()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(copyFixture(dir));
        wb.setCellValue(1, 1, QStringLiteral("x"));
        // By default the target lies in folders that do not exist.
        QString target = dir.filePath(QStringLiteral("nao/existe/out.xlsx"));
        const QString locked = dir.filePath(QStringLiteral("bloqueada"));
        if (kind == u"readonly") {
            QVERIFY(QDir().mkpath(locked));
            target = locked + QStringLiteral("/out.xlsx");
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("anterior");
            old.close();
            // Read and execute only: the existing file can be read, but nothing can be created,
            // renamed or removed in the folder.
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
            // A superuser ignores folder permissions, so the case is skipped and write access is
            // restored for cleanup.
            if (QFileInfo(locked).isWritable() || ::geteuid() == 0) {
                QFile::setPermissions(locked,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("running as a user that can write anywhere");
            }
        } else if (kind == u"folder") {
            target = dir.filePath(QStringLiteral("pasta.xlsx"));
            QVERIFY(QDir().mkpath(target));
        }
        const QString error = errorOf([&] { wb.Save(target); });
        // Permissions are restored before any check can fail, so the temporary folder can be
        // removed; in the other cases the folder does not exist and the call does nothing.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(error.contains(u"Não foi possível gravar"), qPrintable(error));
        if (kind == u"readonly") {
            QFile old(target);
            QVERIFY(old.open(QIODevice::ReadOnly));
            // The old file must keep its bytes, and no temporary file, hidden ones included, may
            // be left beside it.
            QCOMPARE(old.readAll(), QByteArray("anterior"));
            QCOMPARE(QDir(locked).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("out.xlsx")});
        } else if (kind == u"missing") {
            QVERIFY(!QFileInfo::exists(target));
        } else {
            QVERIFY(QFileInfo(target).isDir());
        }
        // The workbook is still usable.
        const QString ok = dir.filePath(QStringLiteral("ok.xlsx"));
        // After a failed save the same workbook still saves to a writable path.
        wb.Save(ok);
        verifyClean(ok);
    }

    // ---- The report templates -------------------------------------------------------

    // Read-points report: one copy of row 6 per read before row 7, 8, ..., then row 6
    // removed; the reads start at row 6 and the closing line follows the last one.
    void readPointsTemplate_data()
    {
        QTest::addColumn<int>("reads");
        QTest::newRow("one read") << 1;
        QTest::newRow("many reads") << 1200;
    }
    void readPointsTemplate()
    {
        QFETCH(int, reads);
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(templatePath(QStringLiteral("RondasPnts.xlsx")));
        wb.setCellValue(1, 1, QStringLiteral("Armazém Sul"));
        wb.setCellValue(3, 1, QStringLiteral("21.10.2014"));
        for (int i = 0; i < reads; ++i) {
            // Each read copies pattern row 6 to the row after the previous copy, starting at 7.
            const int r = 7 + i;
            wb.InsertAndCopyRows(6, 6, r, 1);
            wb.setCellValue(r, 1,
                            QStringLiteral("21.10.2014 17:%1:04").arg(i % 60, 2, 10, QChar(u'0')));
            wb.setCellValue(r, 2, QStringLiteral("PORTÃO %1").arg(i + 1));
            wb.setCellValue(r, 3, i % 3 ? QString() : QStringLiteral("PORTA ABERTA"));
        }
        wb.DeleteRows(6, 1);
        const QString out = dir.filePath(QStringLiteral("PntsRonda.xlsx"));
        wb.Save(out);
        verifyClean(out);
        // After row 6 goes, read i sits at row 6 + i and the last at 5 + reads, with the closing
        // line at 6 + reads.
        const int last = 5 + reads;
        const QJsonObject d = dump(out, {QStringLiteral("A6"), QStringLiteral("C6")});
        QCOMPARE(d[u"cells"][u"A1"].toString(), QStringLiteral("Armazém Sul"));
        QCOMPARE(d[u"cells"][u"A3"].toString(), QStringLiteral("21.10.2014"));
        QCOMPARE(d[u"cells"][u"A5"].toString(), QStringLiteral("Data e hora"));
        QCOMPARE(d[u"cells"][u"A6"].toString(), QStringLiteral("21.10.2014 17:00:04"));
        QCOMPARE(d[u"cells"][u"B6"].toString(), QStringLiteral("PORTÃO 1"));
        QCOMPARE(d[u"cells"][u"C6"].toString(), QStringLiteral("PORTA ABERTA"));
        QCOMPARE(d[u"cells"][QStringLiteral("B") + QString::number(last)].toString(),
                 QStringLiteral("PORTÃO %1").arg(reads));
        QCOMPARE(d[u"cells"][QStringLiteral("A") + QString::number(last + 1)].toString(),
                 QStringLiteral("Fim da lista de pontos lidos"));
        QCOMPARE(d[u"max_row"].toInt(), last + 1);
        // C6 holds the first read's text (i = 0 is a multiple of 3) and keeps the pattern's font
        // colour.
        QCOMPARE(d[u"fonts"][u"C6"][u"color"].toString(), QStringLiteral("FFC00000"));
        QCOMPARE(printArea(d), QStringLiteral("$A$1:$C$%1").arg(last + 1));
        // Absolute rows: LibreOffice repeats no title given as 5:5.
        QCOMPARE(d[u"print_titles"].toString(), QStringLiteral("$5:$5"));
        // Entry modes are checked on a template-based report, whose parts come from a file not
        // made by the test fixture script.
        verifyEntryModes(d);
        QVERIFY(joined(d[u"merges"]).contains(QStringLiteral("A%1:C%1").arg(last + 1)));
    }

    // Validation report: each grid row copies the pattern row of its status (49 + k)
    // before row 53, 54, ...; then rows 49 to 51 go and the column titles move to row 49.
    void validationTemplate_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::newRow("grid before any validation") << QList<int>{0};
        QList<int> mixed;
        // i·7 % 3 cycles 0, 1, 2, so all three pattern rows are used in turn.
        for (int i = 0; i < 400; ++i)
            mixed << (i * 7 % 3);
        QTest::newRow("mixed statuses") << mixed;
    }
    void validationTemplate()
    {
        QFETCH(QList<int>, statuses);
        static const QString words[] = {QStringLiteral("NÃO LIDO"), QStringLiteral("LIDO"),
                                        QStringLiteral("PROBLEMA")};
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(templatePath(QStringLiteral("RondasValidacao.xlsx")));
        wb.setCellValue(45, 24, QStringLiteral("21.10.2014"));
        wb.setCellValue(8, 1, QStringLiteral("Armazém Sul"));
        wb.setCellValue(47, 1, QStringLiteral("RONDA NOCTURNA"));
        // A single status stands for the empty grid: dates and point names are left blank.
        const bool empty = statuses.size() == 1;
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            const int r = 53 + int(i);
            // Status k selects pattern row 49 + k, and the copy goes to 53 + i.
            wb.InsertAndCopyRows(49 + statuses[i], 49 + statuses[i], r, 1);
            wb.setCellValue(r, 4, empty ? QString() : QStringLiteral("21.10.14 17:42:04"));
            wb.setCellValue(r, 10, empty ? QString() : QStringLiteral("PONTO %1").arg(i + 1));
            wb.setCellValue(r, 22, statuses[i] == 2 ? QStringLiteral("VIDRO PARTIDO") : QString());
        }
        // Deleting rows 49 to 51 moves the titles from 52 to 49 and record i from 53 + i to 50 +
        // i.
        wb.DeleteRows(49, 3);
        const QString out = dir.filePath(QStringLiteral("ValRonda.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const int n = int(statuses.size());
        const QJsonObject d = dump(out, {QStringLiteral("V50")});
        QCOMPARE(d[u"cells"][u"A8"].toString(), QStringLiteral("Armazém Sul"));
        QCOMPARE(d[u"cells"][u"X45"].toString(), QStringLiteral("21.10.2014"));
        QCOMPARE(d[u"cells"][u"A47"].toString(), QStringLiteral("RONDA NOCTURNA"));
        QCOMPARE(d[u"cells"][u"A49"].toString(), QStringLiteral("Estado"));
        for (int i = 0; i < n; ++i) {
            const QString row = QString::number(50 + i);
            QCOMPARE(d[u"cells"][QStringLiteral("A") + row].toString(), words[statuses[i]]);
            if (!empty)
                QCOMPARE(d[u"cells"][QStringLiteral("J") + row].toString(),
                         QStringLiteral("PONTO %1").arg(i + 1));
        }
        if (empty) {
            QVERIFY(d[u"cells"][u"D50"].isUndefined());
            QVERIFY(d[u"cells"][u"J50"].isUndefined());
        }
        // The closing line follows the n records at 50 + n.
        QCOMPARE(d[u"cells"][QStringLiteral("A") + QString::number(50 + n)].toString(),
                 QStringLiteral("Fim da validação"));
        const QString merges = joined(d[u"merges"]);
        // 49 + n is the row of the last record, 50 + (n − 1), and each of its merged column groups
        // must be present.
        for (const char* cols : {"A%1:C%1", "D%1:I%1", "J%1:U%1", "V%1:AD%1"})
            QVERIFY(merges.contains(QString::fromLatin1(cols).arg(49 + n)));
        // The print area runs to the closing line at 50 + n.
        QCOMPARE(printArea(d), QStringLiteral("$A$1:$AD$%1").arg(50 + n));
        QCOMPARE(d[u"print_titles"].toString(), QStringLiteral("$49:$49"));
        verifyEntryModes(d);
    }

    // Weekly analysis: days in rows 54 to 57 (charts read them), weekend days in blue
    // bold, one copy of row 100 per warning state before row 101 with a note on every
    // state name and non-zero count, then row 100 removed.
    void weeklyTemplate_data()
    {
        QTest::addColumn<int>("states");
        QTest::newRow("one state") << 1;
        QTest::newRow("three states") << 3;
        QTest::newRow("fifty states") << 50;
    }
    void weeklyTemplate()
    {
        QFETCH(int, states);
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(templatePath(QStringLiteral("RondasGraficos01.xlsx")));
        wb.setCellValue(45, 24, QStringLiteral("21.10.2014"));
        wb.setCellValue(8, 1, QStringLiteral("Armazém Sul"));
        wb.setCellValue(
            51, 2, QStringLiteral("Nº DE OCORRÊNCIAS ENTRE AS DATAS DE 24.09.2014 E 21.10.2014"));
        wb.setCellValue(52, 2, QStringLiteral("SEM PROBLEMAS - OK"));
        static const QString letters = QStringLiteral("DSTQQSS");
        // Looked up once; every weekend format below uses the same palette index.
        const int blue = wb.NearestColorIndex(0, 0, 255);
        for (int day = 1; day <= 28; ++day) {
            const int weekday = (day + 2) % 7; // 0 = Sunday; day 28 is a Tuesday
            const QString letter = letters.mid(weekday, 1);
            // Day d goes in column d + 2 of row 54 (C to AD) and column d + 3 of row 99 (D to AE).
            // For example, day 1 gives (1 + 2) % 7 = 3, the letter at position 3, which the check
            // on C54 expects.
            wb.setCellValue(54, day + 2, letter);
            wb.setCellValue(99, day + 3, letter);
            if (weekday == 0 || weekday == 6) {
                FormatDef f = wb.GetCellFormatDef(54, day + 2);
                f.font.color = XlsColor::indexed(blue);
                f.font.style = FontStyle::Bold;
                wb.setCellFormat(54, day + 2, wb.AddFormat(f));
                // Count rows change colour only, not weight. One format, built from row 55's, is
                // shared by rows 55 to 57 of that column.
                FormatDef counts = wb.GetCellFormatDef(55, day + 2);
                counts.font.color = XlsColor::indexed(blue);
                const int countsFormat = wb.AddFormat(counts);
                for (int row : {55, 56, 57})
                    wb.setCellFormat(row, day + 2, countsFormat);
                FormatDef head = wb.GetCellFormatDef(99, day + 3);
                head.font.color = XlsColor::indexed(blue);
                head.font.style = FontStyle::Bold;
                wb.setCellFormat(99, day + 3, wb.AddFormat(head));
            }
            wb.setCellValue(55, day + 2, qint64(8));
            wb.setCellValue(56, day + 2, qint64(day % 9));
            // Row 57 holds day % 9 as a percentage of 8, rounded: day 3 gives round(37.5) = 38.
            wb.setCellValue(57, day + 2, qint64(std::lround((day % 9) * 100.0 / 8)));
        }
        // All states are copied in one call, one copy of row 100 each, at rows 101 to 100 +
        // states.
        wb.InsertAndCopyRows(100, 100, 101, states);
        for (int i = 1; i <= states; ++i) {
            const QString name = QStringLiteral("ESTADO %1").arg(i);
            wb.setCellValue(100 + i, 1, name);
            wb.SetCellComment(100 + i, 1, name);
            for (int day = 1; day <= 28; ++day) {
                // A count is skipped when (day + i) % 4 == 0. State 3, for example, skips days 1,
                // 5, 9 and so on.
                if ((day + i) % 4 == 0)
                    continue; // zero: the pattern's empty cell stays
                wb.setCellValue(100 + i, day + 3, qint64(day + i));
                wb.SetCellComment(100 + i, day + 3, name);
            }
        }
        // Removing row 100 moves state i to row 99 + i and the closing line to 100 + states.
        wb.DeleteRows(100, 1);
        const QString out = dir.filePath(QStringLiteral("GraAnaSemanal.xlsx"));
        wb.Save(out);
        wb.CloseFile();
        verifyClean(out);

        const QJsonObject d =
            dump(out, {QStringLiteral("C54"), QStringLiteral("D54"), QStringLiteral("C55"),
                       QStringLiteral("C57"), QStringLiteral("D99"), QStringLiteral("E99")});
        QCOMPARE(d[u"cells"][u"A8"].toString(), QStringLiteral("Armazém Sul"));
        QCOMPARE(d[u"cells"][u"X45"].toString(), QStringLiteral("21.10.2014"));
        QCOMPARE(d[u"cells"][u"B52"].toString(), QStringLiteral("SEM PROBLEMAS - OK"));
        QCOMPARE(d[u"cells"][u"C54"].toString(), QStringLiteral("Q")); // day 1 is a Wednesday
        QCOMPARE(d[u"cells"][u"AD55"].toInt(), 8);
        // Day 4 (column F / G in row 99) is the first Saturday; day 1 is not highlighted.
        QCOMPARE(d[u"fonts"][u"C54"][u"b"].toBool(), false);
        // A second dump fetches the Saturday fonts, since a dump reports fonts only for the cells
        // named.
        const QJsonObject sat = dump(out, {QStringLiteral("F54"), QStringLiteral("F55"),
                                           QStringLiteral("F57"), QStringLiteral("G99")})[u"fonts"]
                                    .toObject();
        for (const char* cell : {"F54", "G99"}) {
            QCOMPARE(sat[QLatin1StringView(cell)][u"b"].toBool(), true);
            QCOMPARE(sat[QLatin1StringView(cell)][u"color"].toString(), QStringLiteral("FF0000FF"));
        }
        for (const char* cell : {"F55", "F57"}) {
            // The count cells get the blue colour but stay not bold.
            QCOMPARE(sat[QLatin1StringView(cell)][u"b"].toBool(), false);
            QCOMPARE(sat[QLatin1StringView(cell)][u"color"].toString(), QStringLiteral("FF0000FF"));
        }
        for (int i = 1; i <= states; ++i) {
            const QString row = QString::number(99 + i);
            QCOMPARE(d[u"cells"][QStringLiteral("A") + row].toString(),
                     QStringLiteral("ESTADO %1").arg(i));
            QCOMPARE(d[u"comments"][QStringLiteral("A") + row].toString(),
                     QStringLiteral("ESTADO %1").arg(i));
            // columnLetters(4) is D, day 1's column in the state rows.
            const QString firstCount = columnLetters(4) + row; // day 1
            // State 3 is the first whose day-1 count is skipped, so that cell has neither value
            // nor note.
            if ((1 + i) % 4 == 0) {
                QVERIFY(d[u"cells"][firstCount].isUndefined());
                QVERIFY(d[u"comments"][firstCount].isUndefined());
            } else {
                QCOMPARE(d[u"cells"][firstCount].toInt(), 1 + i);
                QCOMPARE(d[u"comments"][firstCount].toString(), QStringLiteral("ESTADO %1").arg(i));
            }
        }
        QCOMPARE(d[u"cells"][QStringLiteral("A") + QString::number(100 + states)].toString(),
                 QStringLiteral("Fim da análise"));
        QCOMPARE(d[u"max_row"].toInt(), 100 + states);
        QVERIFY(joined(d[u"merges"]).contains(QStringLiteral("A%1:C%1").arg(99 + states)));
        // The charts keep reading the day rows.
        const QJsonArray charts = d[u"charts"].toArray();
        QCOMPARE(charts.size(), 2);
        // Every row edit is at row 100 or below, so the chart ranges on rows 55 to 57, the anchor
        // at 9 and the break at 97 keep their rows.
        QCOMPARE(joined(charts[0][u"refs"]),
                 QStringLiteral("'Análise semanal'!$C$55:$AD$55 'Análise semanal'!$C$56:$AD$56"));
        QCOMPARE(joined(charts[1][u"refs"]), QStringLiteral("'Análise semanal'!$C$57:$AD$57"));
        QCOMPARE(charts[0][u"from_row"].toInt(), 9);
        QCOMPARE(printArea(d), QStringLiteral("$A$1:$AE$%1").arg(100 + states));
        QCOMPARE(joined(d[u"breaks"]), QStringLiteral("97"));
    }

    // ---- Rows streamed in a block --------------------------------------------------

    // A block filled with BeginRows/AddRow against the same rows copied in the row model:
    // whatever a streamed row loses (a merged cell, a format, a height, its number, the
    // dimension, the rows and print titles below it, the conditional formats and
    // validations over the patterns) shows as a difference in what openpyxl reads. A
    // refusal must be the same too.
    void rowBlockMatchesCopies_data()
    {
        QTest::addColumn<QString>("file"); // empty: the test fixture
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("dest");
        QTest::addColumn<int>("rows");
        const QString validation = QStringLiteral("RondasValidacao.xlsx");
        // With no rows, the block is begun and ended empty, and the patterns must still be gone,
        // as after the copy model's delete.
        QTest::newRow("validation, no rows") << validation << 49 << 51 << 53 << 0;
        QTest::newRow("validation, one row") << validation << 49 << 51 << 53 << 1;
        QTest::newRow("validation, many rows") << validation << 49 << 51 << 53 << 300;
        QTest::newRow("digest") << QStringLiteral("RondasResumo.xlsx") << 7 << 8 << 9 << 40;
        QTest::newRow("fixture, merged pattern") << QString() << 5 << 5 << 6 << 300;
        QTest::newRow("fixture, formats over the pattern") << QString() << 6 << 6 << 7 << 30;
        QTest::newRow("fixture, pattern with a note") << QString() << 7 << 7 << 8 << 5;
        QTest::newRow("fixture, pattern with links") << QString() << 8 << 8 << 9 << 5;
    }
    void rowBlockMatchesCopies()
    {
        QFETCH(QString, file);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, dest);
        QFETCH(int, rows);
        QTemporaryDir dir;
        const QString source = file.isEmpty() ? copyFixture(dir) : templatePath(file);
        const int patterns = last - first + 1;
        // Four of every five rows get a repeated text, so shared strings are reused; every fifth
        // is unique.
        const auto text = [](int i, int col) {
            return i % 5 ? QStringLiteral("repetido %1").arg(col)
                         : QStringLiteral("linha %1 coluna %2").arg(i).arg(col);
        };
        const auto save = [&](Workbook& wb, const QString& name) {
            const QString out = dir.filePath(name);
            wb.Save(out);
            verifyClean(out);
            return out;
        };

        Workbook copied;
        copied.OpenFile(source);
        copied.setCellValue(1, 1, QStringLiteral("Armazém Sul"));
        const QString copiedError = errorOf([&] {
            for (int i = 0; i < rows; ++i) {
                const int r = dest + i;
                // Row i copies pattern first + i % patterns, cycling through the patterns, to dest
                // + i.
                copied.InsertAndCopyRows(first + i % patterns, first + i % patterns, r, 1);
                for (int col = 1; col <= 4; ++col)
                    copied.setCellValue(r, col, text(i, col));
            }
            // The patterns are removed last, moving every copy up by the number of pattern rows.
            copied.DeleteRows(first, patterns);
        });

        Workbook streamed;
        streamed.OpenFile(source);
        streamed.setCellValue(1, 1, QStringLiteral("Armazém Sul"));
        const QString streamedError = errorOf([&] {
            // BeginRows takes the pattern rows and the first destination. AddRow names the pattern
            // to copy and returns the row it filled, which must be dest + i as in the copy model.
            streamed.BeginRows(first, last, dest);
            for (int i = 0; i < rows; ++i) {
                const int r = streamed.AddRow(first + i % patterns);
                QCOMPARE(r, dest + i);
                for (int col = 1; col <= 4; ++col)
                    streamed.setCellValue(r, col, text(i, col));
            }
            // EndRows stands in place of the copy model's final DeleteRows.
            streamed.EndRows();
        });
        // Both models must fail with the same message or both succeed; after a refusal there is no
        // file to compare.
        QCOMPARE(streamedError, copiedError);
        if (!copiedError.isEmpty())
            return;
        // Copies shift up by the number of patterns, so the last lands at dest − patterns + rows −
        // 1. Validation with 300 rows gives 53 − 3 + 299 = 349.
        const int lastRow = dest - patterns + rows - 1;
        // Fonts are compared on the first copied row and on the last.
        const QStringList fontCells{QStringLiteral("A%1").arg(dest - patterns),
                                    QStringLiteral("B%1").arg(lastRow)};
        const QJsonObject a = dump(save(copied, QStringLiteral("copiadas.xlsx")), fontCells);
        const QJsonObject b = dump(save(streamed, QStringLiteral("escritas.xlsx")), fontCells);
        // Guards against both dumps being empty and so trivially equal.
        QVERIFY(!a.isEmpty());
        QCOMPARE(b, a);
        if (rows > 0)
            QCOMPARE(b[u"cells"][QStringLiteral("D%1").arg(lastRow)].toString(), text(rows - 1, 4));
    }

    // Texts of the streamed rows go to the spooled shared strings: markup, line breaks,
    // tabs and carriage returns must come back as written, and a text repeated on many
    // rows must be stored once, not once a row.
    void rowBlockStrings()
    {
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(templatePath(QStringLiteral("RondasPnts.xlsx")));
        const QStringList texts{QStringLiteral("a & b < c > d \"e\" 'f'"),
                                QStringLiteral("linha 1\nlinha 2\r\nlinha 3\tfim"),
                                QStringLiteral("  espaços  "), QStringLiteral("_x0041_ \u0007"),
                                QStringLiteral("PORTÃO NORTE")};
        const int rows = 4000;
        // Pattern 6, first row 7: once the block ends the pattern is gone, so row i sits at 6 + i.
        wb.BeginRows(6, 6, 7);
        for (int i = 0; i < rows; ++i) {
            const int r = wb.AddRow(6);
            wb.setCellValue(r, 1, texts[i % texts.size()]);
            wb.setCellValue(r, 2, QStringLiteral("PORTÃO NORTE"));
        }
        wb.EndRows();
        // A text set in a header row after the block is still readable.
        wb.setCellValue(2, 1, QStringLiteral("depois do bloco"));
        QCOMPARE(wb.cellValue(2, 1).toString(), QStringLiteral("depois do bloco"));
        const QString out = dir.filePath(QStringLiteral("textos.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d = dump(out);
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(d[u"cells"][QStringLiteral("A%1").arg(6 + i)].toString(), texts[i]);
        QCOMPARE(d[u"cells"][QStringLiteral("A%1").arg(5 + rows)].toString(),
                 texts[(rows - 1) % texts.size()]);
        QCOMPARE(d[u"cells"][QStringLiteral("B%1").arg(5 + rows)].toString(),
                 QStringLiteral("PORTÃO NORTE"));
        QCOMPARE(d[u"cells"][u"A2"].toString(), QStringLiteral("depois do bloco"));
        // Counting the raw text in the shared strings part shows a repeated text is stored once;
        // "espaços" occurs in only one of the texts.
        const QByteArray sst = zipEntries(out).value(QStringLiteral("xl/sharedStrings.xml"));
        QCOMPARE(sst.count("PORTÃO NORTE"), 1);
        QCOMPARE(sst.count("espaços"), 1);
    }

    // What a block forbids: a written row read or changed, rows moved above the block,
    // a second block, a note on a streamed row. Each is an error, never a silently
    // wrong file; the workbook can still be saved afterwards.
    void rowBlockRefusals()
    {
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(templatePath(QStringLiteral("RondasPnts.xlsx")));
        wb.BeginRows(6, 6, 7);
        const int first = wb.AddRow(6);
        wb.setCellValue(first, 1, QStringLiteral("primeira"));
        // The current row can still be read and changed until the next AddRow.
        QCOMPARE(wb.cellValue(first, 1).toString(), QStringLiteral("primeira"));
        const int second = wb.AddRow(6);
        // Once a second row is added, the first is written out and can be neither changed nor
        // read.
        QVERIFY(!errorOf([&] { wb.setCellValue(first, 1, QStringLiteral("x")); }).isEmpty());
        QVERIFY(!errorOf([&] { wb.cellValue(first, 1); }).isEmpty());
        // Refused while the block is open: a row beyond the current one, a note on a streamed row,
        // an edit moving rows above the block, and AddRow with a row outside the pattern range.
        QVERIFY(!errorOf([&] { wb.setCellValue(second + 1, 1, QStringLiteral("x")); }).isEmpty());
        QVERIFY(!errorOf([&] { wb.SetCellComment(second, 1, QStringLiteral("x")); }).isEmpty());
        QVERIFY(!errorOf([&] { wb.InsertAndCopyRows(1, 1, 2, 1); }).isEmpty());
        QVERIFY(!errorOf([&] { wb.AddRow(5); }).isEmpty());
        // The current row and the header rows above the block stay editable.
        wb.setCellValue(second, 1, QStringLiteral("segunda"));
        wb.setCellValue(1, 1, QStringLiteral("cabeçalho"));
        wb.EndRows();
        // After EndRows there can be no second block and no row moves above the written rows, and
        // those rows still cannot be read.
        QVERIFY(!errorOf([&] { wb.BeginRows(7, 7, 8); }).isEmpty());
        QVERIFY(!errorOf([&] { wb.DeleteRows(1, 1); }).isEmpty());
        QVERIFY(!errorOf([&] { wb.InsertAndCopyRows(1, 1, 7, 1); }).isEmpty());
        QVERIFY(!errorOf([&] { wb.cellValue(7, 1); }).isEmpty());
        // Below the block the sheet is as free as before.
        QCOMPARE(wb.cellValue(8, 1).toString(), QStringLiteral("Fim da lista de pontos lidos"));
        wb.InsertAndCopyRows(8, 8, 9, 1);
        const QString out = dir.filePath(QStringLiteral("recusas.xlsx"));
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d = dump(out);
        QCOMPARE(d[u"cells"][u"A1"].toString(), QStringLiteral("cabeçalho"));
        QCOMPARE(d[u"cells"][u"A6"].toString(), QStringLiteral("primeira"));
        QCOMPARE(d[u"cells"][u"A7"].toString(), QStringLiteral("segunda"));
        QCOMPARE(d[u"cells"][u"A9"].toString(), QStringLiteral("Fim da lista de pontos lidos"));
    }

    // The sheet's last row is 1048576: a block that would push the template's closing
    // rows past it stops with a message at the row that does not fit, the same row where
    // copying in the row model stops.
    void rowBlockSheetLimit()
    {
        QTemporaryDir dir;
        const QString source = copyFixture(dir);
        Workbook wb;
        wb.OpenFile(source);
        // A value three rows from the bottom leaves only a few rows free below the template's last
        // used row.
        wb.setCellValue(MaxRow - 3, 1, QStringLiteral("no fundo"));
        wb.BeginRows(5, 5, 6);
        int added = 0;
        const QString error = errorOf([&] {
            for (int i = 0; i < 100; ++i) {
                wb.AddRow(5);
                ++added;
            }
        });
        QVERIFY2(error.contains(u"1048576"), qPrintable(error));
        // Between one and three AddRow calls succeed before the last used row would pass MaxRow.
        QVERIFY(added >= 1 && added <= 3);
        Workbook copied;
        copied.OpenFile(source);
        copied.setCellValue(MaxRow - 3, 1, QStringLiteral("no fundo"));
        // The copy model must refuse the count that failed in the block and accept the count that
        // succeeded.
        QVERIFY(
            errorOf([&] { copied.InsertAndCopyRows(5, 5, 6, added + 1); }).contains(u"1048576"));
        QCOMPARE(errorOf([&] { copied.InsertAndCopyRows(5, 5, 6, added); }), QString());
    }

    // Save with a block still open ends it: the rows added are in the file.
    void rowBlockEndedBySave()
    {
        QTemporaryDir dir;
        Workbook wb;
        wb.OpenFile(templatePath(QStringLiteral("RondasPnts.xlsx")));
        wb.BeginRows(6, 6, 7);
        wb.setCellValue(wb.AddRow(6), 2, QStringLiteral("só esta"));
        const QString out = dir.filePath(QStringLiteral("aberto.xlsx"));
        // Save ends the open block and drops pattern row 6, so the one added row lands at 6 and
        // the closing line at 7.
        wb.Save(out);
        verifyClean(out);
        const QJsonObject d = dump(out);
        QCOMPARE(d[u"cells"][u"B6"].toString(), QStringLiteral("só esta"));
        QCOMPARE(d[u"cells"][u"A7"].toString(), QStringLiteral("Fim da lista de pontos lidos"));
    }

    void closedWorkbook()
    {
        Workbook wb;
        // A workbook never opened refuses to save, with a message containing "aberto".
        QVERIFY(errorOf([&] { wb.Save(QStringLiteral("/tmp/nunca.xlsx")); }).contains(u"aberto"));
        QTemporaryDir dir;
        wb.OpenFile(copyFixture(dir));
        // After CloseFile the workbook is unopened again, and edits fail the same way.
        wb.CloseFile();
        QVERIFY(!wb.isOpen());
        QVERIFY(errorOf([&] { wb.DeleteRows(1, 1); }).contains(u"aberto"));
    }
};

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(TestXlsx)
#include "tst_xlsx.moc"
