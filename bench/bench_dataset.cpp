// Opening and scanning joined history rows through Dataset, against a plain
// QSqlQuery loop over the same statement on the same database.
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/schema/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Joins each history row to its checkpoint row and keeps one installation's reads between two
// times, oldest first; both timed loops run this exact text, so their counts of non-null cells
// must match.
const char* const kSelect = "Select * from RondasHistorial, RondasPonto Where "
                            "(RondasHistorial.ApIdInstalacao = :PAR_ID_INST) "
                            "AND (DataPontoLido >= :PAR_INI AND DataPontoLido <= :PAR_FIM) AND "
                            "RondasPonto.IdReRdPnt = IdRondaPonto "
                            "Order By DataPontoLido asc";

// Builds the fixture: 40 checkpoints of installation 1 and `rows` reads cycling through them, 20 s
// apart. With the default 100 000 rows the last read is 2 000 000 s (about 23 days) after the
// first, well inside the window main binds.
void fill(const QString& file, int rows)
{
    // A connection name of its own keeps this handle apart from the one Connection opens later;
    // main removes it by that name once this function has returned.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(file);
    db.open();
    Schema::create(db);
    // One transaction around every insert, committed at the end, instead of one commit per
    // statement.
    db.transaction();
    QSqlQuery q(db);
    for (int p = 1; p <= 40; ++p)
        q.exec(QStringLiteral("Insert into RondasPonto (ApIdInstalacao, Activo, DescLocal) values "
                              "(1, 1, 'Ponto %1')")
                   .arg(p));
    q.prepare(QStringLiteral(
        "Insert into RondasHistorial (ApIdInstalacao, TipoRonda, IdRondaPonto, ApRondaNome, "
        "DataPontoLido, CodigoErro, Obs, Email) values (1, 0, ?, 1, ?, ?, ?, 0)"));
    const QDateTime start(QDate(2014, 10, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        q.addBindValue(1 + i % 40);
        q.addBindValue(
            start.addMSecs(qint64(i) * 20000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        // Every tenth read gets error code 3 and an observation text; the others get 0 and a null
        // Obs, so the checksum sees a mix of null and non-null cells.
        q.addBindValue(i % 10 == 0 ? 3 : 0);
        q.addBindValue(i % 10 == 0 ? QStringLiteral("porta aberta") : QString());
        q.exec();
    }
    db.commit();
    db.close();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.sqlite"));
    fill(file, rows);
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    Connection conn;
    ConnectionSettings s = ConnectionSettings::builtInDefaults(DriverKind::Sqlite);
    s.NomeDaBaseDados = file;
    conn.applySettings(s);
    conn.open();
    const QDateTime ini(QDate(2014, 9, 1), QTime(0, 0));
    const QDateTime fim(QDate(2015, 1, 1), QTime(0, 0));

    std::vector<double> plain, dataset, openOnly;
    // Index 0 holds the non-null count of the plain loop, index 1 that of Dataset; both are
    // overwritten each round and compared at the end.
    qint64 checksum[2] = {0, 0};
    // Five rounds alternate the two paths; the middle sample of each sorted list is reported.
    for (int round = 0; round < 5; ++round) {
        {
            QElapsedTimer t;
            t.start();
            QSqlQuery q = conn.prepare(QString::fromLatin1(kSelect));
            conn.bind(q, QStringLiteral(":PAR_ID_INST"), 1);
            conn.bind(q, QStringLiteral(":PAR_INI"), ini);
            conn.bind(q, QStringLiteral(":PAR_FIM"), fim);
            conn.exec(q);
            const int n = q.record().count();
            qint64 sum = 0;
            while (q.next())
                for (int i = 0; i < n; ++i)
                    sum += q.value(i).isNull() ? 0 : 1;
            checksum[0] = sum;
            plain.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        {
            QElapsedTimer t;
            t.start();
            Dataset ds(&conn);
            ds.addSql(QString::fromLatin1(kSelect));
            ds.setParam(QStringLiteral("PAR_ID_INST"), 1);
            ds.setParam(QStringLiteral("PAR_INI"), ini);
            ds.setParam(QStringLiteral("PAR_FIM"), fim);
            ds.open();
            // Time up to open() alone; the total pushed below also includes the scan.
            openOnly.push_back(double(t.nsecsElapsed()) / 1e6);
            const int n = ds.fieldCount();
            qint64 sum = 0;
            for (ds.first(); !ds.eof(); ds.next())
                for (int i = 0; i < n; ++i)
                    sum += ds.value(ds.recNo(), i).isNull() ? 0 : 1;
            checksum[1] = sum;
            dataset.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(plain.begin(), plain.end());
    std::sort(dataset.begin(), dataset.end());
    std::sort(openOnly.begin(), openOnly.end());
    // With five samples, index size()/2 = 2 is the median of the sorted timings.
    std::printf("Dataset open alone %.1f ms\n", openOnly[openOnly.size() / 2]);
    const double p = plain[plain.size() / 2], d = dataset[dataset.size() / 2];
    std::printf("rows %d  plain QSqlQuery %.1f ms  Dataset %.1f ms  ratio %.2f (goal <= 1.3)%s\n",
                rows, p, d, d / p, checksum[0] == checksum[1] ? "" : "  CHECKSUM MISMATCH");
    // Exit status 1 when the two paths counted different numbers of non-null cells.
    return checksum[0] == checksum[1] ? 0 : 1;
}
