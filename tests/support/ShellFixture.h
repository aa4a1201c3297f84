#pragma once

#include "TestDatabase.h"

#include "db/AppConfig.h"

#include <memory>

class TFMain;

// A main window on a real test database, started the way the program starts
// (connect, then load the scope) without waiting for the start-up timer.
// Dialogs run in test mode; the program's "end at once" is recorded instead.
class ShellFixture
{
public:
    ShellFixture(std::unique_ptr<TestDatabase> db, std::optional<SessionScope> scope);
    ~ShellFixture();

    TestDatabase& db() { return *m_db; }
    TFMain& main() { return *m_main; }
    const AppConfig& config() const { return m_config; }

    // Connects and loads the scope as the start-up timer would.
    void start();
    // Signs a user in as a successful sign-in dialog would.
    void signIn(int userId, bool administrator);
    // Exit code passed to the program's "end at once", -1 when none.
    int terminatedWith() const { return m_terminated; }

    // Seeds a group "Grupo Teste" (id 1) with installations named as given
    // (ids 1, 2, ...); returns their ids in insertion order.
    static QList<int> seedGroup(TestDatabase& db, const QStringList& installationNames,
                                int groupId = 1);

private:
    std::unique_ptr<TestDatabase> m_db;
    AppConfig m_config;
    std::unique_ptr<TFMain> m_main;
    int m_terminated = -1;
};
