#pragma once

#include "digest/RoundPasses.h"
#include "reports/ReportProgress.h"

#include <QDate>
#include <QList>
#include <QString>

namespace xlsx {
class Workbook;
}

namespace reports {

inline constexpr char16_t kDigestTemplate[] = u"RondasResumo.xlsx";
inline constexpr char16_t kDigestPrefix[] = u"ResumoRondas_";

// The digest template: B2 period, B3 scope, B4 report date; rows 7 and 8 are the
// patterns of a row without and with an exception, copied before the closing
// line and removed at the end.
namespace digest {
inline constexpr int PeriodRow = 2;
inline constexpr int ScopeRow = 3;
inline constexpr int DateRow = 4;
inline constexpr int ValueColumn = 2;
inline constexpr int FirstPatternRow = 7;
inline constexpr int PatternCount = 2;
inline constexpr int FirstResultRow = 9;
} // namespace digest

// One row of the digest: a pass, a round not walked, a round without
// checkpoints or an unpatrolled stretch.
struct DigestLine
{
    QString installation;
    QString round;
    QString start; // "dd.mm.yyyy hh:mm:ss"
    QString end;
    QString duration;
    QString status; // "completa", "incompleta", ..., "não realizada", "sem ronda", "sem pontos"
    QString flags;
    bool exception = false;
};

struct DigestExport
{
    QString period; // "dd.mm.yyyy hh:mm:ss a dd.mm.yyyy hh:mm:ss"
    QString scope;  // "Grupo ..." or "Instalação ..."
    QList<RoundPasses::InstallationResult> installations;
};

QString digestPeriodText(const QDateTime& start, const QDateTime& end);
// Every row of every installation, in installation, round and time order.
QList<DigestLine> digestLines(const QList<RoundPasses::InstallationResult>& installations);
int digestExceptionCount(const QList<RoundPasses::InstallationResult>& installations);

// Fills the digest template. A stop keeps the rows written so far. Returns the rows written.
int fillDigestReport(xlsx::Workbook& book, const DigestExport& digest, const QDate& reportDate,
                     ReportProgress& progress);

// A summary for the body of an e-mail: the counts per installation and every
// exception; every stored text escaped.
QString digestHtml(const DigestExport& digest, const QDate& reportDate);

} // namespace reports
