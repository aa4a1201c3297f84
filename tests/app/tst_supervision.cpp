// Connection supervision against a real PostgreSQL server that the test stops,
// starts and whose backend it kills.
#include "TestDatabase.h"

#include "app/TFMain.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DbError.h"
#include "db/schema/Schema.h"
#include "widgets/dialogs/Dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Created on the private server by initTestCase and named as the database in the client
// configuration.
const char* const kDatabase = "rondas_supervisao";

// Runs a throwaway PostgreSQL instance through the program named in RONDAS_PG_CTL, called as
// "start <data folder> <port>" or "stop <data folder>". The data folder sits inside a
// QTemporaryDir removed with the object; the destructor body stops the server before that happens.
class PrivateServer
{
public:
    PrivateServer()
    {
        m_ctl = qEnvironmentVariable("RONDAS_PG_CTL");
        if (m_ctl.isEmpty() || !m_dir.isValid())
            return;
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup);
        // A free port is found by listening on localhost with port 0 and releasing it at once. The
        // server is later started on that number, which stays free unless another process takes it
        // in between.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        m_port = probe.serverPort();
        probe.close();
    }
    ~PrivateServer() { stop(); }
    // Both the control program and a port are required; if either is missing, initTestCase skips
    // the whole test.
    bool usable() const { return !m_ctl.isEmpty() && m_port != 0; }
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }
    int port() const { return m_port; }
    bool start()
    {
        return QProcess::execute(m_ctl,
                                 {QStringLiteral("start"), m_dir.filePath(QStringLiteral("data")),
                                  QString::number(m_port)}) == 0;
    }
    void stop()
    {
        QProcess::execute(m_ctl, {QStringLiteral("stop"), m_dir.filePath(QStringLiteral("data"))});
    }

private:
    QString m_ctl;
    QTemporaryDir m_dir;
    int m_port = 0;
};

// Keeps one named Qt connection per database ("sup-<database>"), reused and reconfigured on later
// calls, always as user postgres on 127.0.0.1. An open failure is not reported here; callers check
// isOpen() and lastError().
QSqlDatabase adminTo(int port, const QString& database)
{
    const QString name = QStringLiteral("sup-%1").arg(database);
    QSqlDatabase db = QSqlDatabase::contains(name)
                          ? QSqlDatabase::database(name, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port);
    db.setUserName(QStringLiteral("postgres"));
    db.setDatabaseName(database);
    db.open();
    return db;
}

} // namespace

class TestSupervision : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startWithServerDownThenSim();
    void startWithServerDownThenNao();
    void brokenLinkWhileSignedInThenRetry();
    void refusedStatementChangesNothing();
    void serverStoppedWhileRowsStream();

private:
    std::unique_ptr<TFMain> makeMain();
    std::unique_ptr<PrivateServer> m_server;
    AppConfig m_config;
    int m_terminated = -1;
};

// The server is started once to create the database, the schema and group 1 with installations
// Norte and Sul, then stopped again. Each test starts it only if it needs it, so a test that
// doesn't begins with the server down. The client configuration points at it with a 5-second
// connect timeout and group 1 as scope.
void TestSupervision::initTestCase()
{
    m_server = std::make_unique<PrivateServer>();
    if (!m_server->usable())
        QSKIP("no private PostgreSQL server control (RONDAS_PG_CTL)");
    QVERIFY(m_server->start());
    {
        QSqlDatabase admin = adminTo(m_server->port(), QStringLiteral("postgres"));
        QVERIFY2(admin.isOpen(), qPrintable(admin.lastError().text()));
        QSqlQuery q(admin);
        QVERIFY(q.exec(QStringLiteral("CREATE DATABASE %1").arg(QString::fromLatin1(kDatabase))));
        QSqlDatabase db = adminTo(m_server->port(), QString::fromLatin1(kDatabase));
        Schema::create(db);
        QSqlQuery s(db);
        QVERIFY(
            s.exec(QStringLiteral("Insert into Grupo (IdRegGrp, NomeGrupo) values (1, 'Grupo')")));
        QVERIFY(s.exec(QStringLiteral(
            "Insert into Instalacao (IdRegInst, NomeInstalacao) values (1, 'Norte'), (2, 'Sul')")));
        QVERIFY(
            s.exec(QStringLiteral("Insert into GrpInst (ApGrp, ApInst) values (1, 1), (1, 2)")));
        db.close();
        admin.close();
    }
    m_server->stop();
    m_config.connection = ConnectionSettings::builtInDefaults(DriverKind::Postgresql);
    m_config.connection.NomeServidorBD = QStringLiteral("127.0.0.1");
    m_config.connection.port = m_server->port();
    m_config.connection.userName = QStringLiteral("postgres");
    m_config.connection.NomeDaBaseDados = QString::fromLatin1(kDatabase);
    m_config.connection.connectTimeoutSeconds = 5;
    m_config.scope = SessionScope{SessionScope::Kind::Group, 1};
}

void TestSupervision::init()
{
    Dialogs::setTestMode(true);
    Dialogs::resetForTest();
    m_terminated = -1;
    // The hook records the terminate code instead of ending the process, so a "Não" answer can be
    // observed; cleanup removes it again.
    TFMain::setTerminateHook([this](int code) { m_terminated = code; });
}

void TestSupervision::cleanup()
{
    TFMain::setTerminateHook(nullptr);
    // Stopping after every test means the next one starts with the server down, as
    // startWithServerDownThenSim and startWithServerDownThenNao need.
    m_server->stop();
}

std::unique_ptr<TFMain> TestSupervision::makeMain()
{
    auto main = std::make_unique<TFMain>(m_config);
    main->show();
    return main;
}

// With the server down, status panel 0 reads "Erro Lig", both error panels show, the window is
// disabled and the start-up timer stays active to ask again.
void TestSupervision::startWithServerDownThenSim()
{
    auto main = makeMain();
    main->VerificarLigacaoServidorBD();
    QCOMPARE(main->statusPanelText(0), QStringLiteral("Erro Lig"));
    QVERIFY(main->PainelLigarServ->isVisible());
    QVERIFY(main->PainelErroLigacao->isVisible());
    QCOMPARE(main->LbErroLig->text(), QStringLiteral("Erro lig. servidor"));
    QVERIFY(!main->isEnabled());
    QVERIFY(main->TimerIniciarAplicacao->isActive());

    // The server comes back before the question; the user answers "Sim".
    QVERIFY(m_server->start());
    // The answer is queued before the question appears, so the timer-driven question consumes it
    // without blocking.
    Dialogs::queueAnswer(6);
    QTRY_COMPARE_WITH_TIMEOUT(main->statusPanelText(0), QStringLiteral("OKBR"), 10000);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Pergunta),
             QStringLiteral("Erro na ligação ao servidor....\nTentar nova ligação (S/N) ?"));
    QVERIFY(main->PainelLigarServ->isHidden());
    QVERIFY(main->PainelErroLigacao->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(main->isEnabled(), 5000);
    QCOMPARE(main->CBInstalacao->count(), 2);
    QCOMPARE(main->CBInstalacao->currentText(), QStringLiteral("Norte"));
    QVERIFY(main->BtInicioSessao->isEnabled());
    QCOMPARE(m_terminated, -1);
}

void TestSupervision::startWithServerDownThenNao()
{
    auto main = makeMain();
    main->VerificarLigacaoServidorBD();
    Dialogs::queueAnswer(7);
    QTRY_COMPARE_WITH_TIMEOUT(m_terminated, 1, 5000);
    QVERIFY(!main->isEnabled());
}

void TestSupervision::brokenLinkWhileSignedInThenRetry()
{
    QVERIFY(m_server->start());
    auto main = makeMain();
    main->VerificarLigacaoServidorBD();
    main->CompleteStartup();
    QVERIFY(main->isEnabled());
    main->SignedIn();
    main->BotaoMenuPressionado(6);
    QCOMPARE(main->childWindows().size(), 2);
    main->CBInstalacao->setCurrentIndex(1);

    // Kill the client's backend behind its back.
    {
        QSqlDatabase admin = adminTo(m_server->port(), QStringLiteral("postgres"));
        QSqlQuery q(admin);
        QVERIFY(q.exec(
            QStringLiteral(
                "Select pg_terminate_backend(pid) from pg_stat_activity where datname = '%1'")
                .arg(QString::fromLatin1(kDatabase))));
    }
    Dataset ds(main->MSLigacaoBD);
    ds.addSql(QStringLiteral("Select * from Instalacao"));
    QVERIFY_THROWS_EXCEPTION(DbError, ds.open());
    QCOMPARE(main->statusPanelText(0), QStringLiteral("L??"));
    QVERIFY(!main->BtInicioSessao->isEnabled());
    QVERIFY(!main->BtAmbienteDeTrabalho->isEnabled());
    QVERIFY(main->BtSairSessao->isEnabled());
    QVERIFY(main->session().signedIn);
    QVERIFY(main->isEnabled());

    // One second later the question; "Sim" reconnects and rebuilds the list.
    Dialogs::queueAnswer(6);
    QTRY_COMPARE_WITH_TIMEOUT(main->statusPanelText(0), QStringLiteral("OKBR"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(main->BtAmbienteDeTrabalho->isEnabled(), 5000);
    QCOMPARE(main->CBInstalacao->count(), 2);
    // Rebuilding the list resets the selection to index 0, although index 1 was chosen before the
    // break. Both child windows survive the reconnect.
    QCOMPARE(main->CBInstalacao->currentIndex(), 0);
    QVERIFY(main->session().signedIn);
    QCOMPARE(main->childWindows().size(), 2);
    ds.open();
    QCOMPARE(ds.recordCount(), 2);
}

// An error on a statement the server refuses, such as a missing table, is not treated as a lost
// link: status stays "OKBR", no error panel or retry timer appears, and the connection stays open.
void TestSupervision::refusedStatementChangesNothing()
{
    QVERIFY(m_server->start());
    auto main = makeMain();
    main->VerificarLigacaoServidorBD();
    main->CompleteStartup();
    QVERIFY_THROWS_EXCEPTION(DbError, main->MSLigacaoBD->execDirect(
                                          QStringLiteral("Delete from NaoExiste where Id = 1")));
    QCOMPARE(main->statusPanelText(0), QStringLiteral("OKBR"));
    QVERIFY(main->BtInicioSessao->isEnabled());
    QVERIFY(main->PainelErroLigacao->isHidden());
    QVERIFY(!main->TimerIniciarAplicacao->isActive());
    QVERIFY(main->MSLigacaoBD->isOpen());
}

// Catches: a server stopped while the rows of a list stream in taken as the
// end of the list (a short result, no message, the link still shown as up).
void TestSupervision::serverStoppedWhileRowsStream()
{
    QVERIFY(m_server->start());
    // pg_ctl is looked up in RONDAS_PG_BIN, with a fixed default folder when the variable is
    // unset.
    const QString pgCtl =
        qEnvironmentVariable("RONDAS_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin")) +
        QStringLiteral("/pg_ctl");
    {
        // The server stops itself at row 50: deterministic, whatever the timing.
        QSqlDatabase db = adminTo(m_server->port(), QString::fromLatin1(kDatabase));
        QSqlQuery q(db);
        QVERIFY2(
            q.exec(QStringLiteral(
                       "CREATE OR REPLACE FUNCTION rondas_para_servidor() RETURNS boolean "
                       "LANGUAGE plpgsql AS $$ BEGIN EXECUTE format('COPY (SELECT 1) TO PROGRAM "
                       "%L', '%1 stop -D %2 -m immediate -W'); RETURN true; END $$")
                       .arg(pgCtl, m_server->dataDir())),
            qPrintable(q.lastError().text()));
        db.close();
    }
    auto main = makeMain();
    main->VerificarLigacaoServidorBD();
    main->CompleteStartup();
    QCOMPARE(main->statusPanelText(0), QStringLiteral("OKBR"));
    QSignalSpy errors(main->MSLigacaoBD, &Connection::error);
    QSignalSpy lost(main->MSLigacaoBD, &Connection::afterDisconnect);
    Dataset ds(main->MSLigacaoBD);
    ds.addSql(QStringLiteral("SELECT i, CASE WHEN i = 50 THEN rondas_para_servidor() ELSE true "
                             "END AS v FROM generate_series(1, 100000) AS g(i)"));
    // open() must throw; reaching QFAIL means a list cut short by the stopped server was accepted
    // as complete.
    try {
        ds.open();
        QFAIL(qPrintable(QStringLiteral("a short read passed for the whole list: %1 rows")
                             .arg(ds.recordCount())));
    } catch (const DbError& e) {
        QVERIFY(!e.message().isEmpty());
    }
    // After the failure the dataset holds no rows, and the connection emits exactly one error and
    // one afterDisconnect, the same signals any other lost link produces.
    QCOMPARE(ds.recordCount(), 0);
    // The link supervision hears of it as of any lost link.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(lost.count(), 1);
    QVERIFY(!main->MSLigacaoBD->isOpen());
    QCOMPARE(main->statusPanelText(0), QStringLiteral("L??"));
}

QTEST_MAIN(TestSupervision)
#include "tst_supervision.moc"
