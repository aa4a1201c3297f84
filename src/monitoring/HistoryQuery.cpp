/*
 * Builds the queries behind the read history. loadWarningTable reads an installation's warning
 * states into a fixed 51-slot table, and lookupWarning searches that table. setHistorySql
 * assembles the history list's statement and parameters from a Filter. addHistoryCalcFields
 * attaches two calculated columns, filled through a caller-supplied warning-text function.
 */
#include "monitoring/HistoryQuery.h"

#include "db/Dataset.h"
#include "monitoring/FilterPattern.h"

namespace history {

WarningTable loadWarningTable(Dataset& MSEst, qint32 installationId)
{
    MSEst.close();
    MSEst.clearSql();
    MSEst.addSql(QStringLiteral(
        "Select * from RondasEstado Where ApIdInstalacao = :PAR_ID_INST Order By IdRegRdEst"));
    MSEst.setParam(QStringLiteral("PAR_ID_INST"), int(installationId));
    MSEst.open();
    // The table is value-initialised, so every slot starts as Id 0, "OK" and no e-mail, and any
    // slot the loop does not reach keeps those values.
    WarningTable table{};
    const int id = MSEst.fieldIndex(QStringLiteral("IdRegRdEst"));
    const int text = MSEst.fieldIndex(QStringLiteral("Avisos"));
    const int mail = MSEst.fieldIndex(QStringLiteral("EmailDeAviso"));
    // Rows fill positions 3 to 49 in id order. With 60 states, rows 0 to 46 fill those positions
    // and rows 47 to 59 are dropped, while positions 0 to 2 and 50 keep their start values.
    for (int p = 3, row = 0; row < MSEst.recordCount() && p < WarningEntries - 1; ++p, ++row) {
        WarningEntry& entry = table[size_t(p)];
        entry.Id = MSEst.value(row, id).toInt();
        entry.Txt = MSEst.value(row, text).toString();
        entry.EMail = MSEst.value(row, mail).toString();
    }
    return table;
}

QString lookupWarning(const WarningTable& table, qint32 code, bool address)
{
    // This is a linear scan that returns the first match. The load never fills position 0, so code
    // 0 always meets it first and gives "OK" or an empty address.
    for (const WarningEntry& entry : table)
        if (entry.Id == code)
            return address ? entry.EMail : entry.Txt;
    return {};
}

void setHistorySql(Dataset& MSHIST, const Filter& filter)
{
    MSHIST.clearSql();
    MSHIST.addSql(QStringLiteral(
        "Select * from RondasHistorial, RondasPonto Where (RondasHistorial.ApIdInstalacao = "
        ":PAR_ID_INST) AND (DataPontoLido >= :PAR_INI AND DataPontoLido <= :PAR_FIM) AND "
        "RondasPonto.IdReRdPnt = IdRondaPonto "));
    switch (filter.problem) {
    case Filter::Problem::All:
        break;
    // Only strictly positive codes count as a problem in this filter.
    case Filter::Problem::Problem:
        MSHIST.addSql(QStringLiteral(" AND CodigoErro > 0 "));
        break;
    case Filter::Problem::Code:
        MSHIST.addSql(QStringLiteral(" AND CodigoErro = :PAR_COD_ERRO"));
        MSHIST.setParam(QStringLiteral("PAR_COD_ERRO"), int(filter.code));
        break;
    }
    // One typed character becomes "X%" (names beginning with it) and longer text becomes "%TEXT%";
    // both are compared with the upper-cased DescLocal.
    if (!filter.description.isEmpty()) {
        MSHIST.addSql(QStringLiteral(" AND UPPER(DescLocal) LIKE :PAR_EdProcDescLocal"));
        MSHIST.setParam(QStringLiteral("PAR_EdProcDescLocal"), FilterPattern(filter.description));
    }
    // This tests whether a round is set, not its value, so a round id of 0 still adds the
    // condition.
    if (filter.roundId) {
        MSHIST.addSql(QStringLiteral(" AND ApRondaNome = :PAR_RDNOME "));
        MSHIST.setParam(QStringLiteral("PAR_RDNOME"), int(*filter.roundId));
    }
    MSHIST.setParam(QStringLiteral("PAR_INI"), filter.start);
    MSHIST.setParam(QStringLiteral("PAR_FIM"), filter.end);
    MSHIST.setParam(QStringLiteral("PAR_ID_INST"), int(filter.installationId));
    // Every condition is appended before this point, because the Order By has to come after all of
    // them.
    switch (filter.order) {
    case Filter::Order::Point:
        MSHIST.addSql(QStringLiteral(" Order By UPPER(DescLocal)"));
        break;
    case Filter::Order::Problem:
        MSHIST.addSql(QStringLiteral(" Order By CodigoErro"));
        break;
    case Filter::Order::Time:
        MSHIST.addSql(QStringLiteral(" Order By DataPontoLido "));
        break;
    }
    // The direction is appended after a single ordering column, so it applies to that column
    // alone.
    MSHIST.addSql(filter.descending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
}

void addHistoryCalcFields(Dataset& MSHIST, std::function<QString(qint32 code)> warningText)
{
    // The fields are declared only once, so a second call on the same dataset adds no duplicates,
    // but the calculation below is replaced each time.
    if (!MSHIST.hasField(QStringLiteral("AuxProblema"))) {
        MSHIST.addCalcField(QStringLiteral("AuxProblema"));
        MSHIST.addCalcField(QStringLiteral("AuxEmailProc"));
    }
    MSHIST.setOnCalcFields([warningText = std::move(warningText)](Dataset& ds) {
        ds.setCalcValue(QStringLiteral("AuxProblema"),
                        warningText(ds.asInteger(QStringLiteral("CodigoErro"))));
        // Email is read as an integer, and any non-zero value shows "Env".
        ds.setCalcValue(QStringLiteral("AuxEmailProc"), ds.asInteger(QStringLiteral("Email")) != 0
                                                            ? QStringLiteral("Env")
                                                            : QStringLiteral("---"));
    });
}

} // namespace history
