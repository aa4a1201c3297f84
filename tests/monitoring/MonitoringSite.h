#pragma once

#include "SessionFixture.h"
#include "ShellFixture.h"
#include "TestDatabase.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>

class TFGestaoRondas;

// A database with two installations ("Sede Norte" = 1, controlled, and
// "Armazém Sul" = 2) to which a test adds warning states, checkpoints, rounds
// and reads, then opens the monitoring window on a session signed in on it.
class MonitoringSite
{
public:
    // nullptr-like (ok() false) for "pg" without a test server.
    explicit MonitoringSite(const QString& backend = QStringLiteral("sqlite"));
    ~MonitoringSite();

    bool ok() const { return m_db != nullptr; }
    TestDatabase& db() { return *m_db; }

    static constexpr int kInst = 1;
    static constexpr int kOtherInst = 2;

    int state(const QString& text, const QString& mail = {}, int inst = kInst, int id = 0);
    int point(const QString& description, int inst = kInst);
    int round(const QString& name, int inst = kInst);
    int entry(int round, int point, int position = 0);
    int read(int point, int round, const QDateTime& when, int code = 0,
             const QByteArray& photo = {}, const QString& obs = {}, int email = 0,
             int inst = kInst);

    // Connects, signs in and opens the monitoring window; nullptr when the
    // session could not start.
    TFGestaoRondas* open();
    SessionFixture& fixture() { return *m_fixture; }

private:
    std::unique_ptr<TestDatabase> m_owned;
    TestDatabase* m_db = nullptr;
    std::unique_ptr<SessionFixture> m_fixture;
};

// A real JPEG file of the given size.
QByteArray jpegBytes(int width, int height);
// A real PNG file (not a JPEG).
QByteArray pngBytes(int width, int height);
