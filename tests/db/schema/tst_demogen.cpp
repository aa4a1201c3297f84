/*
 * Fills one scratch database with the demo generator, using seed 7, 2000 reads and a fixed end
 * time, then checks the generated rows with SQL counts that must hold on SQLite and on PostgreSQL.
 * initTestCase opens the database, runs demo::generate and keeps the returned summary, which later
 * tests compare with the tables. The test functions only read m_db, so their order does not
 * matter. sameSeedSameRows builds a second database from the same options and compares hashes of
 * all reads. cleanupTestCase releases the connection before dropping the database; RONDAS_TEST_PG
 * picks the backend at compile time.
 */
#include "ScratchDatabase.h"

#include "common/AppError.h"
#include "dates/DateTimeUtil.h"
#include "DemoGenerator.h"

#include <QCryptographicHash>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

#ifdef RONDAS_TEST_PG
constexpr auto kKind = ScratchDatabase::Kind::Postgres;
#else
constexpr auto kKind = ScratchDatabase::Kind::Sqlite;
#endif

// Several thresholds are derived from this number: 1800 distinct times, 1000 reads with
// milliseconds, and 140 to 260 problem reads.
constexpr int kReads = 2000;

// Any query error, or a result with no row, ends the whole test program through qFatal instead of
// failing a single check.
QVariant scalar(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.value(0);
}

int count(QSqlDatabase& db, const QString& sql)
{
    return scalar(db, sql).toInt();
}

QDateTime readTime(const QVariant& v)
{
    // When the driver hands back text rather than a QDateTime, the text is parsed with the same
    // helper used for the stored format.
    return v.metaType().id() == QMetaType::QDateTime ? v.toDateTime()
                                                     : dbDateTimeFromText(v.toString());
}

// Every read in order, photos reduced to a hash: equal digests mean equal rows.
QByteArray readsDigest(QSqlDatabase& db)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("Select * from RondasHistorial Order By IdRegRdHist")))
        qFatal("%s", qPrintable(q.lastError().text()));
    while (q.next()) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i) {
            const QVariant v = r.value(i);
            // The timestamp goes through dbDateTimeText, so a QDateTime from one driver and text
            // from another add the same bytes to the hash.
            if (r.fieldName(i).compare(QStringLiteral("DataPontoLido"), Qt::CaseInsensitive) == 0)
                hash.addData(dbDateTimeText(readTime(v)).toUtf8());
            else if (v.metaType().id() == QMetaType::QByteArray)
                hash.addData(QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Md5));
            else
                hash.addData(v.toString().toUtf8());
            // The separator keeps field boundaries in the hash, so "ab","c" and "a","bc" give
            // different digests.
            hash.addData("|");
        }
    }
    return hash.result().toHex();
}

} // namespace

class TestDemoGen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void configurationIsComplete();
    void signInUsersHaveEveryProfile();
    void everyReadRefersToItsOwnInstallation();
    void readsFollowThePatrols();
    void aboutOneReadInTenHasAProblem();
    void photosAreJpegs();
    void sameSeedSameRows();

private:
    // Built at construction but empty until initTestCase calls open(); its destructor drops the
    // database if cleanupTestCase did not.
    ScratchDatabase m_test{kKind};
    QSqlDatabase m_db;
    // Counts returned by generate(); the tests compare the reads, problem reads and photos in it
    // with the tables.
    demo::Summary m_summary;
    demo::Options m_options;
};

void TestDemoGen::initTestCase()
{
    // A PostgreSQL build without a server skips every test instead of failing.
    if (kKind == ScratchDatabase::Kind::Postgres && !ScratchDatabase::postgresAvailable())
        QSKIP("RONDAS_PG_HOST is not set: no PostgreSQL server for this test");
    m_db = m_test.open();
    QVERIFY2(m_test.error().isEmpty(), qPrintable(m_test.error()));
    m_options.reads = kReads;
    // A fixed seed and end time make the generated rows repeatable. sameSeedSameRows depends on
    // this by reusing m_options.
    m_options.seed = 7;
    // The end has 500 ms, so the last reads can carry milliseconds as well.
    m_options.end = QDateTime(QDate(2014, 10, 21), QTime(17, 42, 4, 500));
    try {
        m_summary = demo::generate(m_db, m_options);
    } catch (const AppError& e) {
        QFAIL(e.what());
    }
}

void TestDemoGen::cleanupTestCase()
{
    // The member handle is released first so drop() can remove the connection without Qt reporting
    // it in use.
    m_db = QSqlDatabase();
    m_test.drop();
}

// The client expects a group with installations, 30 states per installation
// and rounds whose checkpoint lists are ordered and stay in their installation.
void TestDemoGen::configurationIsComplete()
{
    QCOMPARE(count(m_db, QStringLiteral("Select count(*) from Instalacao")),
             demo::kInstallationCount);
    // Group 1 links exactly three installations, and installation 4 belongs to no group.
    QCOMPARE(count(m_db, QStringLiteral("Select count(*) from GrpInst where ApGrp = 1")), 3);
    QCOMPARE(count(m_db, QStringLiteral("Select count(*) from GrpInst where ApInst = 4")), 0);
    QCOMPARE(count(m_db, QStringLiteral("Select count(distinct NomeInstalacao) from Instalacao")),
             4);
    QCOMPARE(count(m_db, QStringLiteral("Select count(*) from RondasEstado")),
             demo::kInstallationCount * demo::kStatesPerInstallation);
    // Installations whose state count differs from 30; none may exist.
    QCOMPARE(
        count(m_db, QStringLiteral(
                        "Select count(*) from (Select ApIdInstalacao from RondasEstado Group By "
                        "ApIdInstalacao Having count(*) <> 30) x")),
        0);
    // More than 60 states are unused reserve slots: inactive, with no mail and an empty address.
    QVERIFY(
        count(m_db, QStringLiteral("Select count(*) from RondasEstado where Avisos = 'Reserva' and "
                                   "Activo = 0 and EnvioEMail = 0 and EmailDeAviso = ''")) > 60);
    QVERIFY(count(m_db, QStringLiteral(
                            "Select count(*) from RondasEstado where Activo = 1 and EnvioEMail = 1 "
                            "and EmailDeAviso like '%@%'")) > 4);
    QVERIFY(count(m_db, QStringLiteral("Select count(*) from RondasPonto")) >= 30);
    QVERIFY(count(m_db, QStringLiteral("Select count(*) from RondasPonto where Activo = 0")) > 0);
    QVERIFY(count(m_db, QStringLiteral("Select count(*) from RondaNome")) >= 4);
    // Entries in the round's installation, positions 1..n without gaps.
    QCOMPARE(count(m_db, QStringLiteral(
                             "Select count(*) from RondaPntValid v, RondaNome n, RondasPonto p "
                             "where v.ApNomeId = n.IdRegRdNome and v.ApPntRonda = p.IdReRdPnt and "
                             "v.ApIdInstalacao = n.ApIdInstalacao and "
                             "p.ApIdInstalacao = n.ApIdInstalacao and p.Activo = 1")),
             count(m_db, QStringLiteral("Select count(*) from RondaPntValid")));
    // Finds rounds whose positions are not exactly 1..n. For example, positions 1, 2, 4 give max 4
    // against a count of 3; positions 1, 1, 2 fail the distinct count.
    QCOMPARE(count(m_db, QStringLiteral(
                             "Select count(*) from (Select ApNomeId from RondaPntValid Group By "
                             "ApNomeId Having min(IdPos) <> 1 or max(IdPos) <> count(*) or "
                             "count(distinct IdPos) <> count(*)) x")),
             0);
}

// The documented sign-in works, and every profile is present somewhere.
void TestDemoGen::signInUsersHaveEveryProfile()
{
    const QString admin = QString::fromUtf16(demo::kAdminUser);
    const QString password = QString::fromUtf16(demo::kAdminPassword);
    QSqlQuery q(m_db);
    // The sign-in query needs the user in group 1 with Estado 2 and a matching password; the
    // values come from the generator's constants.
    QVERIFY(
        q.prepare(QStringLiteral("Select count(*) from Utilizadores u, UtilizGrp g where "
                                 "g.ApUtiliz = u.IdRegUtiliz and g.ApGrp = 1 and g.Estado = 2 and "
                                 "u.NomeUtilizador = ? and u.Password = ?")));
    q.addBindValue(admin);
    q.addBindValue(password);
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(count(m_db, QStringLiteral(
                             "Select count(*) from Utilizadores u, UtilizInst i where "
                             "i.ApUtiliz = u.IdRegUtiliz and i.ApInst = 1 and i.Estado = 2 and "
                             "u.NomeUtilizador = 'Admin'")),
             1);
    // Each Estado value 0, 1 and 2 must appear at least once among group and installation
    // memberships.
    for (int estado : {0, 1, 2}) {
        QVERIFY(
            count(m_db,
                  QStringLiteral("Select count(*) from UtilizGrp where Estado = %1").arg(estado)) >
            0);
        QVERIFY(
            count(m_db,
                  QStringLiteral("Select count(*) from UtilizInst where Estado = %1").arg(estado)) >
            0);
    }
    // Every membership names an existing user; every user has one.
    QCOMPARE(count(m_db, QStringLiteral("Select count(*) from UtilizInst where ApUtiliz not in "
                                        "(Select IdRegUtiliz from Utilizadores)")),
             0);
    // Users with neither a group nor an installation membership; none may exist.
    QCOMPARE(
        count(m_db, QStringLiteral("Select count(*) from Utilizadores where IdRegUtiliz not in "
                                   "(Select ApUtiliz from UtilizGrp) and IdRegUtiliz not in "
                                   "(Select ApUtiliz from UtilizInst)")),
        0);
}

// A read's checkpoint, round and warning state must belong to its installation,
// or the monitoring window shows the wrong texts.
void TestDemoGen::everyReadRefersToItsOwnInstallation()
{
    QCOMPARE(count(m_db, QStringLiteral("Select count(*) from RondasHistorial")), kReads);
    QCOMPARE(m_summary.reads, kReads);
    // Only reads whose checkpoint and round are both in the read's own installation match the
    // join, so the count must equal all reads.
    QCOMPARE(
        count(m_db, QStringLiteral(
                        "Select count(*) from RondasHistorial h, RondasPonto p, RondaNome n "
                        "where p.IdReRdPnt = h.IdRondaPonto and "
                        "p.ApIdInstalacao = h.ApIdInstalacao and "
                        "n.IdRegRdNome = h.ApRondaNome and n.ApIdInstalacao = h.ApIdInstalacao")),
        kReads);
    // A nonzero CodigoErro holds a RondasEstado id. The number of reads whose code names an active
    // state of the same installation must equal the number of reads with any nonzero code.
    QCOMPARE(
        count(m_db,
              QStringLiteral("Select count(*) from RondasHistorial h, RondasEstado e where "
                             "e.IdRegRdEst = h.CodigoErro and e.ApIdInstalacao = h.ApIdInstalacao "
                             "and e.Activo = 1")),
        count(m_db, QStringLiteral("Select count(*) from RondasHistorial where CodigoErro <> 0")));
    // Reads of every installation.
    QCOMPARE(
        count(m_db, QStringLiteral("Select count(distinct ApIdInstalacao) from RondasHistorial")),
        demo::kInstallationCount);
}

// Reads lie in the asked period, in id order, and each checkpoint is on its
// round's list; some patrols miss a checkpoint.
void TestDemoGen::readsFollowThePatrols()
{
    const QDateTime first =
        readTime(scalar(m_db, QStringLiteral("Select min(DataPontoLido) from RondasHistorial")));
    const QDateTime last =
        readTime(scalar(m_db, QStringLiteral("Select max(DataPontoLido) from RondasHistorial")));
    // The period starts at midnight, days - 1 days before the end date. With days 7 and end
    // 2014-10-21 17:42:04.500, it starts at 2014-10-15 00:00.
    const QDateTime periodStart(m_options.end.date().addDays(-(m_options.days - 1)), QTime(0, 0));
    QVERIFY2(first >= periodStart, qPrintable(dbDateTimeText(first)));
    QVERIFY2(last <= m_options.end, qPrintable(dbDateTimeText(last)));
    // The first and the last day must both have reads, not only lie within the period.
    QVERIFY(first < periodStart.addDays(1));
    QVERIFY(last > m_options.end.addSecs(-6 * 3600)); // today is there, up to the end
    // Pairs of consecutive ids where the later read has an earlier time; none may exist, so id
    // order is time order.
    QCOMPARE(
        count(m_db, QStringLiteral(
                        "Select count(*) from RondasHistorial a, RondasHistorial b where "
                        "b.IdRegRdHist = a.IdRegRdHist + 1 and b.DataPontoLido < a.DataPontoLido")),
        0);
    QCOMPARE(
        count(m_db, QStringLiteral(
                        "Select count(*) from RondasHistorial h where not exists (Select 1 from "
                        "RondaPntValid v where v.ApNomeId = h.ApRondaNome and "
                        "v.ApPntRonda = h.IdRondaPonto)")),
        0);
    // Milliseconds are stored (not all .000).
    QVERIFY(
        count(m_db, QStringLiteral("Select count(distinct DataPontoLido) from RondasHistorial")) >
        kReads * 9 / 10);
    int withMs = 0;
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("Select DataPontoLido from RondasHistorial")));
    while (q.next())
        withMs += readTime(q.value(0)).time().msec() != 0;
    QVERIFY(withMs > kReads / 2);
    // SQLite stores the time as text; 23 characters is the length of "yyyy-MM-dd HH:mm:ss.zzz",
    // and character 11 is the space between date and time.
    if (kKind == ScratchDatabase::Kind::Sqlite)
        QCOMPARE(
            count(m_db, QStringLiteral(
                            "Select count(*) from RondasHistorial where length(DataPontoLido) = 23 "
                            "and substr(DataPontoLido, 11, 1) = ' '")),
            kReads);
}

// The warning reports need problems, but not too many.
void TestDemoGen::aboutOneReadInTenHasAProblem()
{
    const int problems =
        count(m_db, QStringLiteral("Select count(*) from RondasHistorial where CodigoErro <> 0"));
    QCOMPARE(problems, m_summary.problemReads);
    // With 2000 reads, this accepts between 140 and 260 problems, that is, 10% plus or minus 3
    // points.
    QVERIFY2(problems >= kReads * 7 / 100 && problems <= kReads * 13 / 100,
             qPrintable(QString::number(problems)));
    // Every problem read must carry an observation text.
    QCOMPARE(
        count(m_db, QStringLiteral("Select count(*) from RondasHistorial where CodigoErro <> 0 and "
                                   "(Obs is null or Obs = '')")),
        0);
    QVERIFY(count(m_db, QStringLiteral("Select count(*) from RondasHistorial where Email <> 0")) >
            0);
}

// Photos must open in the viewer and in a mail: real JPEGs of varied sizes.
void TestDemoGen::photosAreJpegs()
{
    // Every problem read has a photo. The next count shows that some reads without a problem have
    // one too.
    QCOMPARE(
        count(m_db, QStringLiteral("Select count(*) from RondasHistorial where CodigoErro <> 0 and "
                                   "FotoCtrl is null")),
        0);
    QVERIFY(
        count(m_db, QStringLiteral("Select count(*) from RondasHistorial where CodigoErro = 0 and "
                                   "FotoCtrl is not null")) > 0);
    QSqlQuery q(m_db);
    QVERIFY(
        q.exec(QStringLiteral("Select FotoCtrl from RondasHistorial where FotoCtrl is not null")));
    int photos = 0;
    qint64 smallest = std::numeric_limits<qint64>::max();
    qint64 largest = 0;
    while (q.next()) {
        const QByteArray bytes = q.value(0).toByteArray();
        // FF D8 FF is how a JPEG file starts; the decode below also checks that the rest is valid.
        QVERIFY(bytes.startsWith("\xff\xd8\xff"));
        const QImage image = QImage::fromData(bytes, "JPEG");
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 200);
        smallest = std::min<qint64>(smallest, bytes.size());
        largest = std::max<qint64>(largest, bytes.size());
        ++photos;
    }
    QCOMPARE(photos, m_summary.photos);
    // Sizes must lie between 5 and 60 KiB and differ by more than 30 KiB, so the photos are not
    // all alike.
    QVERIFY(smallest >= 5 * 1024);
    QVERIFY(largest <= 60 * 1024);
    QVERIFY(largest - smallest > 30 * 1024);
}

// Fixtures built from the generator must be the same on every run.
void TestDemoGen::sameSeedSameRows()
{
    ScratchDatabase other(kKind);
    QSqlDatabase db = other.open();
    QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
    // Runs the generator on a second empty database with the same options, so the digests must
    // match row for row.
    demo::generate(db, m_options);
    QCOMPARE(readsDigest(db), readsDigest(m_db));
    // The handle is released before `other` is destroyed, so its drop() can remove the connection.
    db = QSqlDatabase();
}

QTEST_MAIN(TestDemoGen)
#include "tst_demogen.moc"
