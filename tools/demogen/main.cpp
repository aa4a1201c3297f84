// rondas-demogen: creates a demonstration database for the client.

#include "DemoGenerator.h"

#include "common/AppError.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

// Writes one line to stdout and flushes at once, so each summary line shows up even when the
// output is piped.
void print(const QString& text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// Turns the --end-date text into the last read time; empty text gives an invalid QDateTime, which
// the options read as now. The formats are tried in order and the first that parses wins, so a
// text with only hours and minutes fails the first two and matches the third, with seconds 0.
QDateTime parseEnd(const QString& text)
{
    if (text.isEmpty())
        return {};
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
          QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
        const QDateTime dt = QDateTime::fromString(text, format);
        if (dt.isValid())
            return dt;
    }
    // A bare date stands for the last second of that day, 23:59:59.000.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid()) // the whole day
        return QDateTime(date, QTime(23, 59, 59, 0));
    // Any other layout stops the run before any database is opened.
    throw AppError(QStringLiteral("Data final inválida: ") + text);
}

// Tries to create the PostgreSQL database named by target, connecting with the same host, port and
// credentials to the server's "postgres" database. A failed connection or CREATE is silent; the
// caller's second open then reports the error.
void createPostgresDatabase(const QSqlDatabase& target)
{
    const QString name = target.databaseName();
    // The name goes into the statement text as it stands, so only letters, digits and underscores
    // are accepted.
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_'))
            return; // only plain names; anything else the user creates
    const QString admin = QStringLiteral("demogen_admin");
    {
        // A separately named connection leaves the caller's "demogen" connection untouched.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), admin);
        db.setHostName(target.hostName());
        db.setPort(target.port());
        db.setUserName(target.userName());
        db.setPassword(target.password());
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery q(db);
            // An encoding other than the template's needs template0, so the new database is UTF8
            // whatever the server's default template uses.
            if (q.exec(QStringLiteral("CREATE DATABASE ") + name +
                       QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0")))
                print(QStringLiteral("Base de dados %1 criada.").arg(name));
        }
        db.close();
    }
    // The QSqlDatabase handle went out of scope with the block above, as removeDatabase expects no
    // copy of the connection to be alive.
    QSqlDatabase::removeDatabase(admin);
}

// Checks the options, opens or creates the target, runs demo::generate with a percentage on stderr
// and prints a summary on stdout. Every failure leaves as AppError for main to report.
int run(const QCommandLineParser& args)
{
    const QString driver = args.value(QStringLiteral("driver"));
    const QString database = args.value(QStringLiteral("database"));
    if (database.isEmpty())
        throw AppError(QStringLiteral("Indique a base de dados com --database."));

    demo::Options options;
    bool ok = true;
    // Zero reads is accepted, a negative count or non-numeric text is not.
    options.reads = args.value(QStringLiteral("reads")).toInt(&ok);
    if (!ok || options.reads < 0)
        throw AppError(QStringLiteral("Número de leituras inválido."));
    options.days = args.value(QStringLiteral("days")).toInt(&ok);
    if (!ok || options.days < 1)
        throw AppError(QStringLiteral("Número de dias inválido."));
    // toUInt rejects a minus sign, so the seed spans 0 to 4294967295.
    options.seed = args.value(QStringLiteral("seed")).toUInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("Semente inválida."));
    options.maxPhotos = args.value(QStringLiteral("max-photos")).toInt(&ok);
    if (!ok || options.maxPhotos < 0)
        throw AppError(QStringLiteral("Número de fotografias inválido."));
    options.end = parseEnd(args.value(QStringLiteral("end-date")));

    const QString connection = QStringLiteral("demogen");
    QSqlDatabase db;
    if (driver == u"sqlite") {
        // generate needs an empty database, so an existing file is deleted, but only with --force.
        if (QFile::exists(database)) {
            if (!args.isSet(QStringLiteral("force")))
                throw AppError(
                    QStringLiteral("O ficheiro %1 já existe (use --force para o substituir).")
                        .arg(database));
            if (!QFile::remove(database))
                throw AppError(QStringLiteral("Não foi possível apagar ") + database);
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(database);
    } else if (driver == u"postgresql") {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setDatabaseName(database);
        db.setHostName(args.value(QStringLiteral("host")));
        // Without --port the driver's default port is kept.
        if (args.isSet(QStringLiteral("port")))
            db.setPort(args.value(QStringLiteral("port")).toInt());
        db.setUserName(args.value(QStringLiteral("user")));
        db.setPassword(args.value(QStringLiteral("password")));
    } else {
        throw AppError(
            QStringLiteral("Controlador desconhecido: %1 (sqlite ou postgresql).").arg(driver));
    }
    // Only PostgreSQL gets a second attempt; a failed SQLite open goes straight to the error
    // below.
    if (!db.open() && db.driverName() == u"QPSQL") {
        // A database that does not exist yet is created through the server's
        // maintenance database (the user needs the right to create databases).
        createPostgresDatabase(db);
        // Success is checked through isOpen below, which also covers a failed creation.
        db.open();
    }
    if (!db.isOpen())
        throw AppError(QStringLiteral("Não foi possível abrir a base de dados: ") +
                       db.lastError().text());
    if (db.driverName() == u"QSQLITE") {
        // A throw-away build: nothing is lost if the machine stops midway.
        QSqlQuery pragma(db);
        // Keeping the journal in memory and skipping disk syncs speeds up the inserts.
        pragma.exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        pragma.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    }

    QElapsedTimer timer;
    timer.start();
    int lastPercent = -1;
    // An AppError from generate passes out of run untouched, and the database then keeps none of
    // its rows.
    const demo::Summary sum = demo::generate(db, options, [&](qint64 done, qint64 total) {
        // The max guards against a total of zero.
        const int percent = int(done * 100 / std::max<qint64>(total, 1));
        // lastPercent starts at -1 and -1 / 10 is 0 in C++, so 0% to 9% print nothing and the
        // first output is 10%, then one update per tens step up to 100%.
        if (percent / 10 != lastPercent / 10) {
            lastPercent = percent;
            // The carriage return makes each percentage overwrite the last on the same line.
            std::fprintf(stderr, "\r%3d%%", percent);
            std::fflush(stderr);
        }
    });
    // Ends the progress line so the summary starts on a fresh one.
    std::fputs("\n", stderr);
    const double seconds = double(timer.elapsed()) / 1000.0;

    // Milliseconds become seconds with one decimal: 12345 ms prints as 12.3.
    print(QStringLiteral("Base de dados de demonstração criada em %1 s.").arg(seconds, 0, 'f', 1));
    print(QStringLiteral(
              "  instalações %1, utilizadores %2, perfis %3, estados %4, pontos %5, rondas %6, "
              "pontos de ronda %7")
              .arg(sum.installations)
              .arg(sum.users)
              .arg(sum.memberships)
              .arg(sum.warningStates)
              .arg(sum.checkpoints)
              .arg(sum.rounds)
              .arg(sum.roundEntries));
    // The byte count is divided by 1024 and rounded down, so under 1 KB of photos shows 0.
    print(QStringLiteral("  leituras %1 (com problema %2, fotografias %3, %4 KB), de %5 a %6")
              .arg(sum.reads)
              .arg(sum.problemReads)
              .arg(sum.photos)
              .arg(sum.photoBytes / 1024)
              .arg(sum.firstRead.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                   sum.lastRead.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    // These credentials come from the fixed demo constants, not from the generated rows.
    print(QStringLiteral(
              "  entrada: utilizador \"%1\", palavra-passe \"%2\" (administrador no grupo %3 e nas "
              "instalações 1 a %4)")
              .arg(QString::fromUtf16(demo::kAdminUser), QString::fromUtf16(demo::kAdminPassword))
              .arg(demo::kGroupId)
              .arg(demo::kInstallationCount));
    db.close();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Photos carry a caption, which needs fonts: a GUI application without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("rondas-demogen"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates a demonstration database for Rondas."));
    parser.addHelpOption();
    // The defaults here mean reads, seed, days and max-photos always have text, so the checks in
    // run only ever meet what the user typed; end-date has none and arrives empty.
    parser.addOptions({
        {QStringLiteral("driver"), QStringLiteral("sqlite or postgresql."),
         QStringLiteral("driver"), QStringLiteral("sqlite")},
        {QStringLiteral("database"), QStringLiteral("SQLite file or PostgreSQL database name."),
         QStringLiteral("name")},
        {QStringLiteral("host"), QStringLiteral("PostgreSQL host."), QStringLiteral("host"),
         QStringLiteral("localhost")},
        {QStringLiteral("port"), QStringLiteral("PostgreSQL port."), QStringLiteral("port")},
        {QStringLiteral("user"), QStringLiteral("PostgreSQL user."), QStringLiteral("user")},
        {QStringLiteral("password"), QStringLiteral("PostgreSQL password."),
         QStringLiteral("password")},
        {QStringLiteral("reads"), QStringLiteral("Number of checkpoint reads."),
         QStringLiteral("n"), QStringLiteral("30000")},
        {QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("n"),
         QStringLiteral("20141021")},
        {QStringLiteral("days"), QStringLiteral("Days of reads, ending with the end date."),
         QStringLiteral("n"), QStringLiteral("28")},
        {QStringLiteral("end-date"),
         QStringLiteral("Last read time, yyyy-MM-dd[ HH:mm:ss] (default: now)."),
         QStringLiteral("when")},
        {QStringLiteral("max-photos"), QStringLiteral("Most photos to store (newest reads first)."),
         QStringLiteral("n"), QStringLiteral("2000")},
        {QStringLiteral("force"), QStringLiteral("Replace an existing SQLite file.")},
    });
    // process exits on --help or on an unknown option or a missing value, before run is reached.
    parser.process(app);
    try {
        // Only AppError is caught; any other exception ends the program without this message.
        return run(parser);
    } catch (const AppError& e) {
        std::fprintf(stderr, "rondas-demogen: %s\n", e.what());
        // Exit code 1 for every reported failure, 0 from run on success.
        return 1;
    }
}
