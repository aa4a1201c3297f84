/*
 * Fills fixture tables through a TestDatabase and reads them back as text for comparison. The add
 * functions go through TestDatabase::insert, which hands back the generated key, so a test can
 * chain them: the result of addRound and addPoint feeds addEntry and addRead. The readers run
 * plain statements on raw() and turn each row into one '|'-joined string. snapshot also puts the
 * table name in front of each row, so two snapshots taken before and after an action are equal
 * only when every listed table holds the same rows in the same order.
 */
#include "Seed.h"

#include "TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace seed {

int addUser(const TestDatabase& db, const QString& nome, const QString& password,
            const QDateTime& entrada)
{
    return db.insert(QStringLiteral("Utilizadores"),
                     {{QStringLiteral("NomeUtilizador"), nome},
                      {QStringLiteral("Password"), password},
                      {QStringLiteral("EMail"), nome.toLower() + QStringLiteral("@exemplo.pt")},
                      {QStringLiteral("DataEntrada"), entrada}});
}

void addMembership(const TestDatabase& db, bool inGroup, int user, int scopeId, int estado)
{
    // Goes through exec, not insert, so no key is read back. scopeId is a group id for UtilizGrp
    // and an installation id for UtilizInst. Estado is stored as given, including values that no
    // profile text stands for.
    db.exec(
        inGroup
            ? QStringLiteral("Insert into UtilizGrp (ApUtiliz, ApGrp, Estado) values (?, ?, ?)")
            : QStringLiteral("Insert into UtilizInst (ApUtiliz, ApInst, Estado) values (?, ?, ?)"),
        {user, scopeId, estado});
}

int addPoint(const TestDatabase& db, int inst, const QString& desc, int activo)
{
    return db.insert(QStringLiteral("RondasPonto"), {{QStringLiteral("ApIdInstalacao"), inst},
                                                     {QStringLiteral("Activo"), activo},
                                                     {QStringLiteral("DescLocal"), desc}});
}

int addRound(const TestDatabase& db, int inst, const QString& name, int tempo)
{
    return db.insert(QStringLiteral("RondaNome"), {{QStringLiteral("ApIdInstalacao"), inst},
                                                   {QStringLiteral("NomeId"), name},
                                                   {QStringLiteral("Tempo"), tempo}});
}

int addEntry(const TestDatabase& db, int inst, int round, int point, int pos)
{
    return db.insert(QStringLiteral("RondaPntValid"), {{QStringLiteral("ApIdInstalacao"), inst},
                                                       {QStringLiteral("ApNomeId"), round},
                                                       {QStringLiteral("ApPntRonda"), point},
                                                       {QStringLiteral("IdPos"), pos}});
}

int addRead(const TestDatabase& db, int inst, int point, int round)
{
    // Every read gets the same fixed instant, with a 500 ms part, and error code 0, so snapshots
    // of separate runs can match.
    return db.insert(
        QStringLiteral("RondasHistorial"),
        {{QStringLiteral("ApIdInstalacao"), inst},
         {QStringLiteral("IdRondaPonto"), point},
         {QStringLiteral("ApRondaNome"), round},
         {QStringLiteral("DataPontoLido"), QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 500))},
         {QStringLiteral("CodigoErro"), 0}});
}

int count(const TestDatabase& db, const QString& sql, const QVariantList& values)
{
    // An empty result or a statement that is not a SELECT gives an invalid value, and toInt turns
    // it into 0.
    return db.exec(sql, values).toInt();
}

QStringList rows(const TestDatabase& db, const QString& sql)
{
    // The statement runs as written on the raw connection, with no dialect translation and no
    // bound values, so any value has to be spliced into the text. A failure ends the run through
    // qFatal.
    QSqlQuery q(db.raw());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    QStringList out;
    while (q.next()) {
        QStringList values;
        // A NULL reads as an empty string, so a row whose last column is NULL ends in '|'.
        // Password "Pa55" with no e-mail gives "Pa55|".
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        out << values.join(u'|');
    }
    return out;
}

QStringList snapshot(const TestDatabase& db, const QList<std::pair<QString, QString>>& tables)
{
    QStringList out;
    // Tables are read in the order given, so the same list has to be passed for the before and the
    // after snapshot.
    for (const auto& [table, key] : tables) {
        // A table without a key is ordered by all of its columns.
        const QString order = key.isEmpty() ? QStringLiteral("1, 2, 3") : key;
        for (const QString& row :
             rows(db, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order)))
            out << table + QStringLiteral(": ") + row;
    }
    return out;
}

QStringList userTables(const TestDatabase& db)
{
    // The two membership tables get no key and fall back to the positional ordering in snapshot.
    return snapshot(db, {{QStringLiteral("Utilizadores"), QStringLiteral("IdRegUtiliz")},
                         {QStringLiteral("UtilizGrp"), QString()},
                         {QStringLiteral("UtilizInst"), QString()}});
}

QStringList configTables(const TestDatabase& db)
{
    // Covers the point, round and route tables and the read history, so one comparison shows
    // whether an action touched any of them.
    return snapshot(db, {{QStringLiteral("RondasEstado"), QStringLiteral("IdRegRdEst")},
                         {QStringLiteral("RondasPonto"), QStringLiteral("IdReRdPnt")},
                         {QStringLiteral("RondaNome"), QStringLiteral("IdRegRdNome")},
                         {QStringLiteral("RondaPntValid"), QStringLiteral("IdRegRdPVal")},
                         {QStringLiteral("RondasHistorial"), QStringLiteral("IdRegRdHist")}});
}

} // namespace seed
