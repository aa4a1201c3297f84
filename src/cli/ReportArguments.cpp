/*
 * Turns the words after `rondas report` into a ReportArguments value. At the first bad word it
 * throws UsageError with a Portuguese message. The first word picks the report. Each later word is
 * looked up in the kOptions table, which says which reports accept it, whether it takes the next
 * word as its value, and how it writes into a Parse scratch record. Only after every word is read
 * do checkOutput and, for all but the weekly report, checkWindow apply the rules that involve
 * several options and parse the time window.
 */
#include "cli/ReportArguments.h"

#include "dates/DateTimeUtil.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// Returns the word after the option and advances i onto it, so the caller's loop skips the value.
// A missing value, or one that starts with "--", is a usage error, so `--point --desc` fails
// instead of searching for "--desc". A single-dash value such as "-5" is still taken.
QString take(const QStringList& args, qsizetype& i, const QString& option)
{
    if (i + 1 >= args.size() || args.at(i + 1).startsWith(QStringLiteral("--")))
        throw UsageError(QStringLiteral("%1: falta o valor").arg(option));
    return args.at(++i);
}

// Read as 64 bits so that an out-of-range number is refused rather than wrapped. For example,
// "2147483648" parses as a qint64 but exceeds the qint32 maximum, "0" is below 1, and "abc" fails
// the parse; all three are usage errors.
qint32 positiveId(const QString& option, const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 1 || v > std::numeric_limits<qint32>::max())
        throw UsageError(
            QStringLiteral("%1: '%2' não é um identificador (inteiro de 1 a 2147483647)")
                .arg(option, text));
    return qint32(v);
}

} // namespace

QDate parseReportDate(const QString& text)
{
    // Four digits exactly: QDate would take "-2026-01-01" as the year -2026.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    // Surrounding spaces are ignored. A well-formed but impossible date such as "2026-02-30" makes
    // QDate invalid, and that null date is what is returned.
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const int year = m.captured(1).toInt();
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    // "0000-01-01" passes the pattern but has no year 1 or later, so it too gives a null date.
    return year >= 1 ? date : QDate();
}

QDateTime parseReportDateTime(const QString& text, bool endOfDay)
{
    // Wall-clock times of the site: a time in the local zone's daylight-saving
    // gap is still a time of the site.
    if (const QDateTime dt = parseWallClock(text); dt.isValid())
        return dt;
    // Otherwise a bare date. For example, "2026-03-01" with endOfDay false gives 00:00 of that
    // day, and with endOfDay true gives 23:59:59.099.
    const QDate d = parseReportDate(text);
    if (!d.isValid())
        return {};
    // The day of the reports ends at 23:59:59.099.
    return wallClock(d, endOfDay ? QTime(23, 59, 59, 99) : QTime(0, 0));
}

namespace {

// What the options gather before the checks that involve several of them.
struct Parse
{
    ReportArguments r;
    // Kept as typed: the window is parsed only in checkWindow, after --date is known and with --to
    // read as the end of its day.
    QString fromText, toText;
    // The digest's --date; null when it was not given.
    QDate date;
    // Record whether an option was given at all, because an unset installation (0) or window
    // cannot be told apart from a default in r.
    bool hasInstallation = false, hasFrom = false, hasTo = false;
};

// The reports an option belongs to.
enum ReportSet : unsigned
{
    // One bit per report, so an option's reports are an OR of bits and the membership test is a
    // single AND.
    Weekly = 1u << 0,
    Reads = 1u << 1,
    Validation = 1u << 2,
    Digest = 1u << 3,
    Every = Weekly | Reads | Validation | Digest,
    // The two reports that take the history list's filters (problem, point, round, order).
    Windowed = Reads | Validation,
};

unsigned setOf(ReportArguments::Kind kind)
{
    switch (kind) {
    case ReportArguments::Kind::Weekly:
        return Weekly;
    case ReportArguments::Kind::Reads:
        return Reads;
    case ReportArguments::Kind::Validation:
        return Validation;
    case ReportArguments::Kind::Digest:
        return Digest;
    }
    // Reached only for a value outside the enum; 0 shares no bit with any option, so every option
    // would then be refused.
    return 0;
}

ReportArguments::Problem problemOf(const QString& v, qint32& stateId)
{
    // The words are tested before the number; stateId is written only for a number. For example,
    // "7" gives State with stateId 7, while "0" or "x" is a usage error.
    if (v == u"all")
        return ReportArguments::Problem::All;
    if (v == u"ok")
        return ReportArguments::Problem::Ok;
    if (v == u"problem")
        return ReportArguments::Problem::Problem;
    bool ok = false;
    const qint64 id = v.toLongLong(&ok);
    if (!ok || id < 1 || id > std::numeric_limits<qint32>::max())
        throw UsageError(
            QStringLiteral("--problem: '%1' não é all, ok, problem nem o id de um estado").arg(v));
    stateId = qint32(id);
    return ReportArguments::Problem::State;
}

QDate dateOption(const QString& option, const QString& v)
{
    const QDate d = parseReportDate(v);
    if (!d.isValid())
        throw UsageError(QStringLiteral("%1: '%2' não é uma data AAAA-MM-DD").arg(option, v));
    return d;
}

struct Option
{
    // Compared with the whole argument, so only the separate-word form is understood:
    // "--out=x.xlsx" is unknown.
    const char16_t* name;
    // An OR of ReportSet bits; an option whose bits do not include the chosen report is refused as
    // unknown to it.
    unsigned reports;
    // When true, take() consumes the next word; when false, apply receives an empty string.
    bool takesValue;
    // Writes the value into the Parse record and may throw UsageError for a bad value.
    void (*apply)(Parse& p, const QString& value);
};

// Every option of every report: its name, the reports that take it, whether a
// value follows, and what it sets.
const Option kOptions[] = {
    {u"--installation", Every, true,
     [](Parse& p, const QString& v) {
         // hasInstallation marks the option as given, because 0 in r.installation is the digest's
         // "every installation".
         p.r.installation = positiveId(QStringLiteral("--installation"), v);
         p.hasInstallation = true;
     }},
    {u"--out", Every, true, [](Parse& p, const QString& v) { p.r.out = v; }},
    {u"--config", Every, true, [](Parse& p, const QString& v) { p.r.configFile = v; }},
    {u"--today", Weekly, true,
     [](Parse& p, const QString& v) { p.r.today = dateOption(QStringLiteral("--today"), v); }},
    {u"--date", Digest, true,
     [](Parse& p, const QString& v) { p.date = dateOption(QStringLiteral("--date"), v); }},
    {u"--html", Digest, true, [](Parse& p, const QString& v) { p.r.html = v; }},
    {u"--fail-on-exceptions", Digest, false,
     [](Parse& p, const QString&) { p.r.failOnExceptions = true; }},
    {u"--from", Windowed | Digest, true,
     [](Parse& p, const QString& v) {
         // Only the text is kept; parsing waits for checkWindow.
         p.fromText = v;
         p.hasFrom = true;
     }},
    {u"--to", Windowed | Digest, true,
     [](Parse& p, const QString& v) {
         p.toText = v;
         p.hasTo = true;
     }},
    {u"--problem", Windowed, true,
     [](Parse& p, const QString& v) { p.r.problem = problemOf(v, p.r.stateId); }},
    {u"--point", Windowed, true,
     [](Parse& p, const QString& v) {
         // size() counts UTF-16 units, so 30 is the most accepted and a 31-unit text is refused.
         p.r.point = v;
         if (p.r.point.size() > 30)
             throw UsageError(QStringLiteral("--point: no máximo 30 caracteres"));
     }},
    {u"--round", Windowed, true,
     [](Parse& p, const QString& v) { p.r.round = positiveId(QStringLiteral("--round"), v); }},
    {u"--order", Windowed, true,
     [](Parse& p, const QString& v) {
         if (v == u"time")
             p.r.order = ReportArguments::Order::Time;
         else if (v == u"point")
             p.r.order = ReportArguments::Order::Point;
         else if (v == u"problem")
             p.r.order = ReportArguments::Order::Problem;
         else
             throw UsageError(QStringLiteral("--order: '%1' não é time, point nem problem").arg(v));
     }},
    {u"--desc", Windowed, false, [](Parse& p, const QString&) { p.r.descending = true; }},
    {u"--mode", Validation, true,
     [](Parse& p, const QString& v) {
         if (v == u"first")
             p.r.mode = ReportArguments::Mode::FirstListed;
         else if (v == u"all")
             p.r.mode = ReportArguments::Mode::AllReads;
         else
             throw UsageError(QStringLiteral("--mode: '%1' não é first nem all").arg(v));
     }},
};

// The first word must be a report name; an option given first, such as "--out", is reported as an
// unknown report.
ReportArguments::Kind kindOf(const QString& kind)
{
    if (kind == u"weekly")
        return ReportArguments::Kind::Weekly;
    if (kind == u"reads")
        return ReportArguments::Kind::Reads;
    if (kind == u"validation")
        return ReportArguments::Kind::Validation;
    if (kind == u"digest")
        return ReportArguments::Kind::Digest;
    throw UsageError(
        QStringLiteral("relatório desconhecido '%1': weekly, reads, validation ou digest")
            .arg(kind));
}

// The checks that involve several options, once every option is read.
void checkOutput(const Parse& p, bool digest)
{
    const ReportArguments& r = p.r;
    // Only the digest may leave the installation out, keeping 0 for every installation of the
    // scope.
    if (!p.hasInstallation && !digest)
        throw UsageError(QStringLiteral("--installation: obrigatório (o id da instalação)"));
    if (r.out.isEmpty())
        throw UsageError(QStringLiteral("--out: obrigatório (o ficheiro .xlsx a escrever)"));
    // The suffix is matched case-insensitively, so "Livro.XLSX" is accepted.
    if (!r.out.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        throw UsageError(QStringLiteral("--out: o ficheiro tem de terminar em .xlsx"));
    // Absolute paths are compared, so different spellings of one file are caught: `--out r.xlsx
    // --html ./r.xlsx` is refused.
    if (!r.html.isEmpty() &&
        QFileInfo(r.html).absoluteFilePath() == QFileInfo(r.out).absoluteFilePath())
        throw UsageError(QStringLiteral("--html: tem de ser outro ficheiro que o de --out"));
}

// The time window of the reads, validation and digest reports.
void checkWindow(Parse& p, bool digest)
{
    ReportArguments& r = p.r;
    // A --date fills the whole window itself, so combining it with --from or --to is refused.
    if (digest && p.date.isValid()) {
        if (p.hasFrom || p.hasTo)
            throw UsageError(QStringLiteral("--date: não se junta a --from nem a --to"));
        r.from = wallClock(p.date, QTime(0, 0));
        r.to = wallClock(p.date, QTime(23, 59, 59, 99));
        return;
    }
    // The digest needs either --date or at least one of --from and --to; the two checks below then
    // require both.
    if (digest && !p.hasFrom && !p.hasTo)
        throw UsageError(QStringLiteral("--date ou --from e --to: obrigatório (o período)"));
    if (!p.hasFrom)
        throw UsageError(QStringLiteral("--from: obrigatório (\"AAAA-MM-DD hh:mm:ss.zzz\")"));
    if (!p.hasTo)
        throw UsageError(QStringLiteral("--to: obrigatório (\"AAAA-MM-DD hh:mm:ss.zzz\")"));
    r.from = parseReportDateTime(p.fromText, false);
    if (!r.from.isValid())
        throw UsageError(
            QStringLiteral("--from: '%1' não é \"AAAA-MM-DD hh:mm:ss.zzz\"").arg(p.fromText));
    r.to = parseReportDateTime(p.toText, true);
    if (!r.to.isValid())
        throw UsageError(
            QStringLiteral("--to: '%1' não é \"AAAA-MM-DD hh:mm:ss.zzz\"").arg(p.toText));
    // Equal ends pass. For example, --from 2026-03-01 --to 2026-03-01 gives 00:00 to 23:59:59.099
    // of that day.
    if (r.to < r.from)
        throw UsageError(
            QStringLiteral("--to: o fim (%1) é anterior ao início (%2)").arg(p.toText, p.fromText));
    // Checked last, so a validation with a bad window reports the window before the missing round.
    if (r.kind == ReportArguments::Kind::Validation && r.round == 0)
        throw UsageError(QStringLiteral("--round: obrigatório na validação (o id da ronda)"));
}

} // namespace

ReportArguments parseReportArguments(const QStringList& args, const QDate& today)
{
    Parse p;
    // No report word at all.
    if (args.isEmpty())
        throw UsageError(QStringLiteral(
            "falta o relatório: weekly, reads, validation ou digest (rondas report --help)"));
    // --help as the first word returns before kindOf, so `report --help` needs no report name.
    if (args.first() == u"--help" || args.first() == u"-h") {
        p.r.help = true;
        return p.r;
    }
    const QString kind = args.first();
    p.r.kind = kindOf(kind);
    // The chosen report's bit, tested against each option's reports.
    const unsigned report = setOf(p.r.kind);

    // A later --help returns at once, before the checks on several options, so `reads --help`
    // needs no --out or window. Words before it are still applied and may throw first.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--help" || a == u"-h") {
            p.r.help = true;
            return p.r;
        }
        // A linear search of the table; the whole word must match a name.
        const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                         [&a](const Option& o) { return a == o.name; });
        // An option that exists but belongs to another report gets the same message as an unknown
        // one. For example, `weekly --date 2026-01-01` is "opção desconhecida no relatório
        // weekly". A word without "--" is an unexpected argument.
        if (option == std::end(kOptions) || !(option->reports & report))
            throw UsageError(
                a.startsWith(QStringLiteral("--"))
                    ? QStringLiteral("%1: opção desconhecida no relatório %2").arg(a, kind)
                    : QStringLiteral("argumento inesperado '%1'").arg(a));
        // A repeated option is applied again, so the last value wins: `--out a.xlsx --out b.xlsx`
        // writes b.xlsx.
        option->apply(p, option->takesValue ? take(args, i, a) : QString());
    }

    const bool digest = p.r.kind == ReportArguments::Kind::Digest;
    checkOutput(p, digest);
    // The weekly report has no window; the caller's today fills in when --today was not given.
    if (p.r.kind == ReportArguments::Kind::Weekly) {
        if (!p.r.today.isValid())
            p.r.today = today;
        return p.r;
    }
    checkWindow(p, digest);
    return p.r;
}

QString reportHelpText()
{
    // The rules stated here are kept by kOptions and the checks above, so a change to either needs
    // the same change in this text.
    return QStringLiteral(
        "Utilização: rondas report RELATÓRIO opções\n"
        "\n"
        "Faz um dos livros de Excel (.xlsx) do cliente sem abrir janelas, com a\n"
        "mesma configuração (base de dados e âmbito) do cliente. Não abre o ficheiro.\n"
        "\n"
        "  rondas report weekly --installation ID --out FICHEIRO [--today AAAA-MM-DD]\n"
        "      Análise semanal das últimas quatro semanas (a de Relatórios); o último\n"
        "      dia é hoje, ou o de --today. Uma instalação sem estados de aviso activos\n"
        "      é recusada (saída 2), como na janela.\n"
        "\n"
        "  rondas report reads --installation ID --from INÍCIO --to FIM --out FICHEIRO\n"
        "                      [--problem all|ok|problem|ESTADO] [--point TEXTO]\n"
        "                      [--round ID] [--order time|point|problem] [--desc]\n"
        "      Os pontos lidos que a lista de Gestão das Rondas mostraria com esses\n"
        "      filtros e essa ordem.\n"
        "\n"
        "  rondas report validation --installation ID --round ID --from INÍCIO --to FIM\n"
        "                      --out FICHEIRO [--mode first|all] e os filtros de reads\n"
        "      Validação da ronda no intervalo. --mode all (por omissão): todas as\n"
        "      leituras da ronda em cada ponto; --mode first: a primeira leitura de cada\n"
        "      ponto na lista de pontos lidos feita com os filtros de reads (--problem,\n"
        "      --point, --order, --desc; sem --problem a lista inclui todas).\n"
        "\n"
        "  rondas report digest [--installation ID] (--date AAAA-MM-DD | --from INÍCIO\n"
        "                      --to FIM) --out FICHEIRO [--html FICHEIRO.html]\n"
        "                      [--fail-on-exceptions]\n"
        "      Resumo de rondas: cada passagem de cada ronda (completa, incompleta,\n"
        "      suspeita ou demorada), as rondas não realizadas e os períodos sem ronda,\n"
        "      de todas as instalações do âmbito ou só da indicada. --html escreve\n"
        "      também um resumo para o corpo de um e-mail. Com --fail-on-exceptions a\n"
        "      saída é 5 quando algo não está \"completa\" (os ficheiros são escritos).\n"
        "\n"
        "Opções:\n"
        "  --config FICHEIRO  configuração (senão RONDAS_CONFIG, senão /etc/rondas/rondas.ini\n"
        "                     quando tem alguma chave, senão a demonstração)\n"
        "  --installation ID  instalação (tem de estar no âmbito da configuração)\n"
        "  --out FICHEIRO     livro a escrever (.xlsx); só aparece quando está completo\n"
        "  --from, --to       \"AAAA-MM-DD hh:mm:ss.zzz\" (ou sem milésimos, ou só a\n"
        "                     data: o início ou o fim, 23:59:59.099, desse dia)\n"
        "  --problem          all (todas, por omissão), ok, problem, ou o id de um estado\n"
        "  --point TEXTO      descrição do ponto: 1 carácter = começa por; 2 ou mais =\n"
        "                     contém (sem distinguir maiúsculas)\n"
        "  --round ID         só as leituras dessa ronda\n"
        "  --order            time (por omissão), point ou problem; --desc descendente\n"
        "\n"
        "Saída: 0 escrito; 2 argumentos errados, objeto inexistente ou análise semanal\n"
        "sem estados de aviso activos; 3 base de dados\n"
        "inacessível ou recusada; 4 problema do modelo ou do ficheiro de saída (nenhum\n"
        "ficheiro fica em --out); 5 exceções no resumo com --fail-on-exceptions. O\n"
        "progresso vai para a saída de erro quando é um terminal. Um relatório sem\n"
        "leituras é escrito e avisado na saída de erro.\n");
}
