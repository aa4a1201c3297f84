/*
 * Turns each installation's round-pass results into digest lines and writes them out in two forms.
 * One is rows of an xlsx workbook filled from pattern rows. The other is an HTML page with a count
 * table per installation, followed by the exception lines only. Both outputs take their lines from
 * digestLines, so a line's exception flag picks its workbook pattern row and decides whether it is
 * in the HTML exception table.
 */
#include "reports/DigestReport.h"

#include "reports/ReportFiles.h"
#include "reports/xlsx/Workbook.h"

namespace reports {

using namespace digest;

// Gives "<start> a <end>", each part formatted by reportDateTimeText.
QString digestPeriodText(const QDateTime& start, const QDateTime& end)
{
    return QStringLiteral("%1 a %2").arg(reportDateTimeText(start), reportDateTimeText(end));
}

// Lines come per installation and then per round: a "not walked" line, then one line per pass,
// then one per unpatrolled stretch.
QList<DigestLine> digestLines(const QList<RoundPasses::InstallationResult>& installations)
{
    QList<DigestLine> lines;
    for (const RoundPasses::InstallationResult& inst : installations) {
        for (const RoundPasses::RoundResult& r : inst.rounds) {
            // A round without checkpoints yields a single line that is not an exception; continue
            // skips its passes and stretches.
            if (r.noCheckpoints) {
                lines << DigestLine{inst.name,
                                    r.round.name,
                                    {},
                                    {},
                                    {},
                                    QStringLiteral("sem pontos"),
                                    QStringLiteral("ronda sem pontos de ronda"),
                                    false};
                continue;
            }
            // A round that was not walked gives an exception line, yet its passes and stretches
            // are still listed after it, since nothing skips them.
            if (r.notWalked)
                lines << DigestLine{inst.name,
                                    r.round.name,
                                    {},
                                    {},
                                    {},
                                    QStringLiteral("não realizada"),
                                    QStringLiteral("nenhuma leitura"),
                                    true};
            // A pass is an exception unless its status is Complete.
            for (const RoundPasses::Pass& p : r.passes) {
                lines << DigestLine{inst.name,
                                    r.round.name,
                                    reportDateTimeText(p.start),
                                    reportDateTimeText(p.end),
                                    p.durationText(),
                                    RoundPasses::statusText(p.status),
                                    p.flagsText(),
                                    p.status != RoundPasses::Status::Complete};
            }
            // Every unpatrolled stretch is an exception, with no duration.
            for (const RoundPasses::Stretch& s : r.unpatrolled)
                lines << DigestLine{inst.name,
                                    r.round.name,
                                    reportDateTimeText(s.from),
                                    reportDateTimeText(s.to),
                                    {},
                                    QStringLiteral("sem ronda"),
                                    s.text(),
                                    true};
        }
    }
    return lines;
}

// Sums each installation's own exceptionCount().
int digestExceptionCount(const QList<RoundPasses::InstallationResult>& installations)
{
    int n = 0;
    for (const RoundPasses::InstallationResult& inst : installations)
        n += inst.exceptionCount();
    return n;
}

int fillDigestReport(xlsx::Workbook& book, const DigestExport& digest, const QDate& reportDate,
                     ReportProgress& progress)
{
    // The header values go to fixed rows in ValueColumn before any result row.
    book.setCellValue(PeriodRow, ValueColumn, digest.period);
    book.setCellValue(ScopeRow, ValueColumn, digest.scope);
    book.setCellValue(DateRow, ValueColumn, reportDateText(reportDate));
    int written = 0;
    // The pattern rows run from FirstPatternRow to FirstPatternRow + PatternCount - 1 and the
    // results start at FirstResultRow; every AddRow call falls between BeginRows and EndRows.
    book.BeginRows(FirstPatternRow, FirstPatternRow + PatternCount - 1, FirstResultRow);
    for (const DigestLine& line : digestLines(digest.installations)) {
        // The progress text is the 1-based number of the row about to be written; a false return
        // stops the loop, so stopping before the third line returns 2.
        if (!progress.step([written] { return QString::number(written + 1); }))
            break;
        // The pattern row after FirstPatternRow is used for exceptions, and FirstPatternRow itself
        // for the other lines.
        const int row = book.AddRow(FirstPatternRow + (line.exception ? 1 : 0));
        const QString cells[] = {line.installation, line.round,  line.start, line.end,
                                 line.duration,     line.status, line.flags};
        // The seven values go to columns 1 to 7 in the order of cells.
        for (int c = 0; c < 7; ++c)
            book.setCellValue(row, c + 1, cells[c]);
        ++written;
    }
    // EndRows runs after a cancelled run too, closing the rows already added.
    book.EndRows();
    return written;
}

QString digestHtml(const DigestExport& digest, const QDate& reportDate)
{
    // Every value from the data is escaped before it goes into the page.
    const auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt\">\n<head>\n<meta charset=\"utf-8\">\n");
    h += QStringLiteral("<title>Resumo de rondas</title>\n</head>\n<body>\n");
    h += QStringLiteral("<h1>Resumo de rondas</h1>\n");
    h += QStringLiteral("<p>Período: %1<br>\nÂmbito: %2<br>\nEmitido em: %3</p>\n")
             .arg(esc(digest.period), esc(digest.scope), esc(reportDateText(reportDate)));
    h += QStringLiteral(
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n<tr><th>Instalação</th>"
        "<th>Passagens</th><th>Incompletas</th><th>Suspeitas</th><th>Demoradas</th>"
        "<th>Não realizadas</th><th>Sem ronda</th></tr>\n");
    for (const RoundPasses::InstallationResult& inst : digest.installations) {
        h += QStringLiteral("<tr><td>%1</td>").arg(esc(inst.name));
        // Six counts, in the order of the header's columns after Instalação.
        for (int n : {inst.passCount(), inst.countOf(RoundPasses::Status::Incomplete),
                      inst.countOf(RoundPasses::Status::Suspicious),
                      inst.countOf(RoundPasses::Status::Late), inst.notWalkedCount(),
                      inst.unpatrolledCount()})
            h += QStringLiteral("<td align=\"right\">%1</td>").arg(n);
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</table>\n");
    QList<DigestLine> exceptions;
    // The lines are built again here, and only the exception lines are kept.
    for (const DigestLine& line : digestLines(digest.installations))
        if (line.exception)
            exceptions << line;
    // With no exceptions, a sentence takes the place of an empty table.
    if (exceptions.isEmpty()) {
        h += QStringLiteral("<p>Sem exceções: todas as passagens completas.</p>\n");
    } else {
        h += QStringLiteral("<h2>Exceções (%1)</h2>\n").arg(exceptions.size());
        h += QStringLiteral(
            "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n<tr><th>Instalação</th>"
            "<th>Ronda</th><th>Início</th><th>Fim</th><th>Duração</th><th>Estado</th>"
            "<th>Observações</th></tr>\n");
        // std::as_const iterates the list without a non-const access to it.
        for (const DigestLine& l : std::as_const(exceptions))
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>"
                                "<td><b>%6</b></td><td>%7</td></tr>\n")
                     .arg(esc(l.installation), esc(l.round), esc(l.start), esc(l.end),
                          esc(l.duration), esc(l.status), esc(l.flags));
        h += QStringLiteral("</table>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    return h;
}

} // namespace reports
