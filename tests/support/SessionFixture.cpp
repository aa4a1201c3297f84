/*
 * Builds a Session in the state that start-up and sign-in leave it, on a TestDatabase the fixture
 * owns, and keeps the windows shown on it so they are deleted before the session is. Every
 * session's clock reads SessionFixture::now, which calls one function shared by all fixtures.
 * setClock therefore changes the time even for sessions that are already running.
 */
#include "SessionFixture.h"

#include "db/Connection.h"
#include "widgets/dialogs/Dialogs.h"

namespace {
std::function<QDateTime()> fixtureClock;
} // namespace

void SessionFixture::setClock(std::function<QDateTime()> clock)
{
    fixtureClock = std::move(clock);
}

QDateTime SessionFixture::now()
{
    // With no function set, this falls back to the computer's clock.
    return fixtureClock ? fixtureClock() : QDateTime::currentDateTime();
}

SessionFixture::SessionFixture(std::unique_ptr<TestDatabase> db, const SessionScope& scope)
    : m_db(std::move(db))
{
    Dialogs::setTestMode(true);
    Dialogs::resetForTest();
    AppConfig config;
    config.connection = m_db->settings();
    config.scope = scope;
    config.mailComposer = QStringLiteral("auto");
    m_session = std::make_unique<Session>(config);
    m_session->clock().set(&SessionFixture::now);
    m_session->connection().applySettings(config.connection);
    // A failed open or scope load is logged, not thrown. m_ok then stays false, and the test
    // checks ok().
    try {
        m_session->connection().open();
        m_ok = m_session->loadScope(scope);
    } catch (const std::exception& e) {
        qWarning("SessionFixture: %s", e.what());
    }
}

SessionFixture::~SessionFixture()
{
    // Windows hold queries on the session's connection: they go first.
    for (const QPointer<QWidget>& w : std::as_const(m_windows))
        delete w.data();
    // Closed windows were already deleted through WA_DeleteOnClose, and their null QPointer makes
    // the delete above do nothing. The session goes before m_db, which still holds the database it
    // used.
    m_session.reset();
    Dialogs::resetForTest();
}

void SessionFixture::signIn(int userId, bool administrator)
{
    m_session->userId = quint32(userId);
    m_session->manager = administrator;
    m_session->signedIn = true;
}

void SessionFixture::select(int index)
{
    // QList::value gives a default-built installation for an index outside the list.
    m_session->selected = m_session->installations.value(index);
}
