#include "cli/ReportArguments.h"

#include "dates/DateTimeUtil.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <limits>

namespace {

QString take(const QStringList& args, qsizetype& i, const QString& option)
{
    if (i + 1 >= args.size() || args.at(i + 1).startsWith(QStringLiteral("--")))
        throw UsageError(QStringLiteral("%1: falta o valor").arg(option));
    return args.at(++i);
}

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
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const int year = m.captured(1).toInt();
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    return year >= 1 ? date : QDate();
}

QDateTime parseReportDateTime(const QString& text, bool endOfDay)
{
    // Wall-clock times of the site: a time in the local zone's daylight-saving
    // gap is still a time of the site.
    if (const QDateTime dt = parseWallClock(text); dt.isValid())
        return dt;
    const QDate d = parseReportDate(text);
    if (!d.isValid())
        return {};
    // The day of the reports ends at 23:59:59.099.
    return wallClock(d, endOfDay ? QTime(23, 59, 59, 99) : QTime(0, 0));
}

ReportArguments parseReportArguments(const QStringList& args, const QDate& today)
{
    ReportArguments r;
    if (args.isEmpty())
        throw UsageError(QStringLiteral(
            "falta o relatório: weekly, reads, validation ou digest (rondas report --help)"));
    if (args.first() == u"--help" || args.first() == u"-h") {
        r.help = true;
        return r;
    }
    const QString kind = args.first();
    if (kind == u"weekly")
        r.kind = ReportArguments::Kind::Weekly;
    else if (kind == u"reads")
        r.kind = ReportArguments::Kind::Reads;
    else if (kind == u"validation")
        r.kind = ReportArguments::Kind::Validation;
    else if (kind == u"digest")
        r.kind = ReportArguments::Kind::Digest;
    else
        throw UsageError(
            QStringLiteral("relatório desconhecido '%1': weekly, reads, validation ou digest")
                .arg(kind));

    // Which options each report takes.
    const bool weekly = r.kind == ReportArguments::Kind::Weekly;
    const QStringList common = {QStringLiteral("--installation"), QStringLiteral("--out"),
                                QStringLiteral("--config")};
    const QStringList window = {QStringLiteral("--from"),    QStringLiteral("--to"),
                                QStringLiteral("--problem"), QStringLiteral("--point"),
                                QStringLiteral("--round"),   QStringLiteral("--order"),
                                QStringLiteral("--desc")};
    const bool digest = r.kind == ReportArguments::Kind::Digest;
    QStringList allowed = common;
    if (weekly)
        allowed << QStringLiteral("--today");
    else if (digest)
        allowed << QStringLiteral("--from") << QStringLiteral("--to") << QStringLiteral("--date")
                << QStringLiteral("--html") << QStringLiteral("--fail-on-exceptions");
    else
        allowed << window;
    if (r.kind == ReportArguments::Kind::Validation)
        allowed << QStringLiteral("--mode");

    QString fromText, toText;
    QDate date;
    bool hasInstallation = false, hasFrom = false, hasTo = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--help" || a == u"-h") {
            r.help = true;
            return r;
        }
        if (!allowed.contains(a))
            throw UsageError(
                a.startsWith(QStringLiteral("--"))
                    ? QStringLiteral("%1: opção desconhecida no relatório %2").arg(a, kind)
                    : QStringLiteral("argumento inesperado '%1'").arg(a));
        if (a == u"--installation") {
            r.installation = positiveId(a, take(args, i, a));
            hasInstallation = true;
        } else if (a == u"--out") {
            r.out = take(args, i, a);
        } else if (a == u"--config") {
            r.configFile = take(args, i, a);
        } else if (a == u"--today") {
            const QString v = take(args, i, a);
            r.today = parseReportDate(v);
            if (!r.today.isValid())
                throw UsageError(QStringLiteral("--today: '%1' não é uma data AAAA-MM-DD").arg(v));
        } else if (a == u"--date") {
            const QString v = take(args, i, a);
            date = parseReportDate(v);
            if (!date.isValid())
                throw UsageError(QStringLiteral("--date: '%1' não é uma data AAAA-MM-DD").arg(v));
        } else if (a == u"--html") {
            r.html = take(args, i, a);
        } else if (a == u"--fail-on-exceptions") {
            r.failOnExceptions = true;
        } else if (a == u"--from") {
            fromText = take(args, i, a);
            hasFrom = true;
        } else if (a == u"--to") {
            toText = take(args, i, a);
            hasTo = true;
        } else if (a == u"--problem") {
            const QString v = take(args, i, a);
            if (v == u"all")
                r.problem = ReportArguments::Problem::All;
            else if (v == u"ok")
                r.problem = ReportArguments::Problem::Ok;
            else if (v == u"problem")
                r.problem = ReportArguments::Problem::Problem;
            else {
                bool ok = false;
                const qint64 id = v.toLongLong(&ok);
                if (!ok || id < 1 || id > std::numeric_limits<qint32>::max())
                    throw UsageError(
                        QStringLiteral(
                            "--problem: '%1' não é all, ok, problem nem o id de um estado")
                            .arg(v));
                r.problem = ReportArguments::Problem::State;
                r.stateId = qint32(id);
            }
        } else if (a == u"--point") {
            r.point = take(args, i, a);
            if (r.point.size() > 30)
                throw UsageError(QStringLiteral("--point: no máximo 30 caracteres"));
        } else if (a == u"--round") {
            r.round = positiveId(a, take(args, i, a));
        } else if (a == u"--order") {
            const QString v = take(args, i, a);
            if (v == u"time")
                r.order = ReportArguments::Order::Time;
            else if (v == u"point")
                r.order = ReportArguments::Order::Point;
            else if (v == u"problem")
                r.order = ReportArguments::Order::Problem;
            else
                throw UsageError(
                    QStringLiteral("--order: '%1' não é time, point nem problem").arg(v));
        } else if (a == u"--desc") {
            r.descending = true;
        } else if (a == u"--mode") {
            const QString v = take(args, i, a);
            if (v == u"first")
                r.mode = ReportArguments::Mode::FirstListed;
            else if (v == u"all")
                r.mode = ReportArguments::Mode::AllReads;
            else
                throw UsageError(QStringLiteral("--mode: '%1' não é first nem all").arg(v));
        }
    }
    if (!hasInstallation && !digest)
        throw UsageError(QStringLiteral("--installation: obrigatório (o id da instalação)"));
    if (r.out.isEmpty())
        throw UsageError(QStringLiteral("--out: obrigatório (o ficheiro .xlsx a escrever)"));
    if (!r.out.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        throw UsageError(QStringLiteral("--out: o ficheiro tem de terminar em .xlsx"));
    if (!r.html.isEmpty() &&
        QFileInfo(r.html).absoluteFilePath() == QFileInfo(r.out).absoluteFilePath())
        throw UsageError(QStringLiteral("--html: tem de ser outro ficheiro que o de --out"));
    if (weekly) {
        if (!r.today.isValid())
            r.today = today;
        return r;
    }
    if (digest && date.isValid()) {
        if (hasFrom || hasTo)
            throw UsageError(QStringLiteral("--date: não se junta a --from nem a --to"));
        r.from = wallClock(date, QTime(0, 0));
        r.to = wallClock(date, QTime(23, 59, 59, 99));
        return r;
    }
    if (digest && !hasFrom && !hasTo)
        throw UsageError(QStringLiteral("--date ou --from e --to: obrigatório (o período)"));
    if (!hasFrom)
        throw UsageError(QStringLiteral("--from: obrigatório (\"AAAA-MM-DD hh:mm:ss.zzz\")"));
    if (!hasTo)
        throw UsageError(QStringLiteral("--to: obrigatório (\"AAAA-MM-DD hh:mm:ss.zzz\")"));
    r.from = parseReportDateTime(fromText, false);
    if (!r.from.isValid())
        throw UsageError(
            QStringLiteral("--from: '%1' não é \"AAAA-MM-DD hh:mm:ss.zzz\"").arg(fromText));
    r.to = parseReportDateTime(toText, true);
    if (!r.to.isValid())
        throw UsageError(
            QStringLiteral("--to: '%1' não é \"AAAA-MM-DD hh:mm:ss.zzz\"").arg(toText));
    if (r.to < r.from)
        throw UsageError(
            QStringLiteral("--to: o fim (%1) é anterior ao início (%2)").arg(toText, fromText));
    if (r.kind == ReportArguments::Kind::Validation && r.round == 0)
        throw UsageError(QStringLiteral("--round: obrigatório na validação (o id da ronda)"));
    return r;
}

QString reportHelpText()
{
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
        "  --config FICHEIRO  configuração (senão RONDAS_CONFIG, senão a demonstração)\n"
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
