/*
 * Holds a real main window (TFMain) on a test database and drives its start-up by hand. The
 * constructor builds the configuration from the database's settings. It replaces the program's
 * terminate call with a hook that records the exit code, and it ties the session clock to
 * SessionFixture::now. start() then runs the two start-up steps in order. seedGroup writes groups
 * and installations straight to the database before any fixture reads them.
 */
#include "ShellFixture.h"

#include "SessionFixture.h"

#include "app/TFMain.h"
#include "widgets/dialogs/Dialogs.h"

#include <QApplication>
#include <QTest>

ShellFixture::ShellFixture(std::unique_ptr<TestDatabase> db, std::optional<SessionScope> scope)
    : m_db(std::move(db))
{
    Dialogs::setTestMode(true);
    Dialogs::resetForTest();
    m_config.connection = m_db->settings();
    m_config.scope = scope;
    m_config.mailComposer = QStringLiteral("auto");
    // The hook captures this, so the destructor clears it once the window is gone.
    TFMain::setTerminateHook([this](int code) { m_terminated = code; });
    m_main = std::make_unique<TFMain>(m_config);
    m_main->session().clock().set(&SessionFixture::now);
    m_main->show();
}

ShellFixture::~ShellFixture()
{
    // The window goes first, while the hook can still record into this fixture, and only then is
    // the hook removed.
    m_main.reset();
    TFMain::setTerminateHook(nullptr);
    Dialogs::resetForTest();
}

void ShellFixture::start()
{
    // The connection check comes before the rest of start-up, as the start-up timer would run
    // them.
    m_main->VerificarLigacaoServidorBD();
    m_main->CompleteStartup();
}

void ShellFixture::signIn(int userId, bool administrator)
{
    m_main->session().userId = quint32(userId);
    m_main->session().manager = administrator;
    m_main->session().signedIn = true;
}

// Numbering continues past the largest IdRegInst. On an empty database {"Sede", "Filial"} get 1
// and 2, and a second call for group 2 with {"Outra"} gets 3. The Grupo row is written before the
// transaction; the installations and their GrpInst links are committed together.
QList<int> ShellFixture::seedGroup(TestDatabase& db, const QStringList& names, int groupId)
{
    db.exec(QStringLiteral("Insert into Grupo (IdRegGrp, NomeGrupo) values (?, ?)"),
            {groupId, QStringLiteral("Grupo Teste")});
    QList<int> ids;
    const QSqlDatabase raw = db.raw();
    // QSqlDatabase(raw) is a copy of the handle to the same named connection, so the transaction
    // covers the statements exec runs on raw().
    QSqlDatabase(raw).transaction();
    int next =
        db.exec(QStringLiteral("Select Coalesce(Max(IdRegInst), 0) from Instalacao")).toInt() + 1;
    for (const QString& name : names) {
        db.exec(QStringLiteral("Insert into Instalacao (IdRegInst, NomeInstalacao) values (?, ?)"),
                {next, name});
        db.exec(QStringLiteral("Insert into GrpInst (ApGrp, ApInst) values (?, ?)"),
                {groupId, next});
        ids << next++;
    }
    QSqlDatabase(raw).commit();
    return ids;
}
