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

using namespace Qt::StringLiterals;

namespace {

void print(const QString& text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

QDateTime parseEnd(const QString& text)
{
    if (text.isEmpty())
        return {};
    for (const QString& format : {u"yyyy-MM-dd HH:mm:ss.zzz"_s, u"yyyy-MM-dd HH:mm:ss"_s,
                                  u"yyyy-MM-dd HH:mm"_s, u"yyyy-MM-ddTHH:mm:ss"_s}) {
        const QDateTime dt = QDateTime::fromString(text, format);
        if (dt.isValid())
            return dt;
    }
    const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
    if (date.isValid()) // the whole day
        return QDateTime(date, QTime(23, 59, 59, 0));
    throw AppError(u"Data final inválida: "_s + text);
}

void createPostgresDatabase(const QSqlDatabase& target)
{
    const QString name = target.databaseName();
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_'))
            return; // only plain names; anything else the user creates
    const QString admin = u"demogen_admin"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, admin);
        db.setHostName(target.hostName());
        db.setPort(target.port());
        db.setUserName(target.userName());
        db.setPassword(target.password());
        db.setDatabaseName(u"postgres"_s);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(u"CREATE DATABASE "_s + name + u" ENCODING 'UTF8' TEMPLATE template0"_s))
                print(u"Base de dados %1 criada."_s.arg(name));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(admin);
}

int run(const QCommandLineParser& args)
{
    const QString driver = args.value(u"driver"_s);
    const QString database = args.value(u"database"_s);
    if (database.isEmpty())
        throw AppError(u"Indique a base de dados com --database."_s);

    demo::Options options;
    bool ok = true;
    options.reads = args.value(u"reads"_s).toInt(&ok);
    if (!ok || options.reads < 0)
        throw AppError(u"Número de leituras inválido."_s);
    options.days = args.value(u"days"_s).toInt(&ok);
    if (!ok || options.days < 1)
        throw AppError(u"Número de dias inválido."_s);
    options.seed = args.value(u"seed"_s).toUInt(&ok);
    if (!ok)
        throw AppError(u"Semente inválida."_s);
    options.maxPhotos = args.value(u"max-photos"_s).toInt(&ok);
    if (!ok || options.maxPhotos < 0)
        throw AppError(u"Número de fotografias inválido."_s);
    options.end = parseEnd(args.value(u"end-date"_s));

    const QString connection = u"demogen"_s;
    QSqlDatabase db;
    if (driver == u"sqlite") {
        if (QFile::exists(database)) {
            if (!args.isSet(u"force"_s))
                throw AppError(
                    u"O ficheiro %1 já existe (use --force para o substituir)."_s.arg(database));
            if (!QFile::remove(database))
                throw AppError(u"Não foi possível apagar "_s + database);
        }
        db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(database);
    } else if (driver == u"postgresql") {
        db = QSqlDatabase::addDatabase(u"QPSQL"_s, connection);
        db.setDatabaseName(database);
        db.setHostName(args.value(u"host"_s));
        if (args.isSet(u"port"_s))
            db.setPort(args.value(u"port"_s).toInt());
        db.setUserName(args.value(u"user"_s));
        db.setPassword(args.value(u"password"_s));
    } else {
        throw AppError(u"Controlador desconhecido: %1 (sqlite ou postgresql)."_s.arg(driver));
    }
    if (!db.open() && db.driverName() == u"QPSQL") {
        // A database that does not exist yet is created through the server's
        // maintenance database (the user needs the right to create databases).
        createPostgresDatabase(db);
        db.open();
    }
    if (!db.isOpen())
        throw AppError(u"Não foi possível abrir a base de dados: "_s + db.lastError().text());
    if (db.driverName() == u"QSQLITE") {
        // A throw-away build: nothing is lost if the machine stops midway.
        QSqlQuery pragma(db);
        pragma.exec(u"PRAGMA journal_mode = MEMORY"_s);
        pragma.exec(u"PRAGMA synchronous = OFF"_s);
    }

    QElapsedTimer timer;
    timer.start();
    int lastPercent = -1;
    const demo::Summary sum = demo::generate(db, options, [&](qint64 done, qint64 total) {
        const int percent = int(done * 100 / std::max<qint64>(total, 1));
        if (percent / 10 != lastPercent / 10) {
            lastPercent = percent;
            std::fprintf(stderr, "\r%3d%%", percent);
            std::fflush(stderr);
        }
    });
    std::fputs("\n", stderr);
    const double seconds = double(timer.elapsed()) / 1000.0;

    print(u"Base de dados de demonstração criada em %1 s."_s.arg(seconds, 0, 'f', 1));
    print(u"  instalações %1, utilizadores %2, perfis %3, estados %4, pontos %5, rondas %6, "
          u"pontos de ronda %7"_s.arg(sum.installations)
              .arg(sum.users)
              .arg(sum.memberships)
              .arg(sum.warningStates)
              .arg(sum.checkpoints)
              .arg(sum.rounds)
              .arg(sum.roundEntries));
    print(u"  leituras %1 (com problema %2, fotografias %3, %4 KB), de %5 a %6"_s.arg(sum.reads)
              .arg(sum.problemReads)
              .arg(sum.photos)
              .arg(sum.photoBytes / 1024)
              .arg(sum.firstRead.toString(u"yyyy-MM-dd HH:mm"_s),
                   sum.lastRead.toString(u"yyyy-MM-dd HH:mm"_s)));
    print(u"  entrada: utilizador \"%1\", palavra-passe \"%2\" (administrador no grupo %3 e nas "
          u"instalações 1 a %4)"_s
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
    QGuiApplication::setApplicationName(u"rondas-demogen"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Creates a demonstration database for Rondas."_s);
    parser.addHelpOption();
    parser.addOptions({
        {u"driver"_s, u"sqlite or postgresql."_s, u"driver"_s, u"sqlite"_s},
        {u"database"_s, u"SQLite file or PostgreSQL database name."_s, u"name"_s},
        {u"host"_s, u"PostgreSQL host."_s, u"host"_s, u"localhost"_s},
        {u"port"_s, u"PostgreSQL port."_s, u"port"_s},
        {u"user"_s, u"PostgreSQL user."_s, u"user"_s},
        {u"password"_s, u"PostgreSQL password."_s, u"password"_s},
        {u"reads"_s, u"Number of checkpoint reads."_s, u"n"_s, u"30000"_s},
        {u"seed"_s, u"Random seed."_s, u"n"_s, u"20141021"_s},
        {u"days"_s, u"Days of reads, ending with the end date."_s, u"n"_s, u"28"_s},
        {u"end-date"_s, u"Last read time, yyyy-MM-dd[ HH:mm:ss] (default: now)."_s, u"when"_s},
        {u"max-photos"_s, u"Most photos to store (newest reads first)."_s, u"n"_s, u"2000"_s},
        {u"force"_s, u"Replace an existing SQLite file."_s},
    });
    parser.process(app);
    try {
        return run(parser);
    } catch (const AppError& e) {
        std::fprintf(stderr, "rondas-demogen: %s\n", e.what());
        return 1;
    }
}
