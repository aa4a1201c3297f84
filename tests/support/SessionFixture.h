#pragma once

#include "TestDatabase.h"

#include "session/Session.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

// A session on a real test database as the main window leaves it after start-up
// and sign-in, without the main window: a window test builds its window on it.
// Dialogs run in test mode.
class SessionFixture
{
public:
    // Connects and loads the scope; ok() is false when either failed.
    SessionFixture(std::unique_ptr<TestDatabase> db, const SessionScope& scope);
    ~SessionFixture();

    bool ok() const { return m_ok; }
    TestDatabase& db() { return *m_db; }
    Session& session() { return *m_session; }

    // Signs a user in as a successful sign-in dialog would.
    void signIn(int userId, bool administrator);
    // The installation the next window opens on: the index-th of the scope.
    void select(int index);

    // Shows a window built on the session as the main window shows its tabs:
    // it is deleted when it closes, and at the latest with the fixture.
    template <typename W>
    W* show(W* window)
    {
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(1280, 760);
        window->show();
        m_windows << QPointer<QWidget>(window);
        return window;
    }

    // "Now" of every fixture's session (the main windows' of ShellFixture too),
    // those already running included; an empty function gives back the
    // computer's clock.
    static void setClock(std::function<QDateTime()> clock);
    // What a session's clock reads under the fixtures.
    static QDateTime now();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Session> m_session;
    QList<QPointer<QWidget>> m_windows;
    bool m_ok = false;
};
