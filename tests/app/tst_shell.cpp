// The main window on a real SQLite database: scope, menu routing, sign-in.
#include "ShellFixture.h"

#include "app/TFMain.h"
#include "app/dialogs/Dialogs.h"

#include <QComboBox>
#include <QTest>

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void installationScope();
};

void TestShell::installationScope()
{
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    ShellFixture f(std::move(db), SessionScope{SessionScope::Kind::Installation, 1});
    f.start();
    QCOMPARE(f.main().cTotalInstalacoes, quint16(1));
    QCOMPARE(f.main().CBInstalacao->currentText(), QStringLiteral("Sede"));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
