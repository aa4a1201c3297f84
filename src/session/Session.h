#pragma once

#include "common/Clock.h"
#include "db/AppConfig.h"

#include <QList>
#include <QString>

#include <memory>

class Connection;

struct InstallationRef
{
    qint32 id = 0;
    QString name;
};

// What every window of a running client shares: the one connection, the scope
// it controls (one installation or a group), the installation chosen for the
// next window, the signed-in user and the clock. The main window owns it and
// hands it to each window it opens; a window needs nothing else of the shell.
class Session
{
public:
    explicit Session(AppConfig config = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const AppConfig& config() const { return m_config; }
    Connection& connection() const { return *m_connection; }
    Clock& clock() { return m_clock; }
    const Clock& clock() const { return m_clock; }

    // Scope: a group shows its name; the installations are those that can be chosen.
    bool groupScope = false;
    qint32 groupId = 0;
    QString groupName;
    QList<InstallationRef> installations;
    // Every installation of the scope, also those beyond the ones listed.
    int installationCount = 0;
    // The installation a window opened now works on.
    InstallationRef selected;

    // Reads the scope of the configuration: the installation's name, or the
    // group's name and installations (up to 999 listed, every one counted).
    // False when the installation or group does not exist; DbError on failure.
    bool loadScope(const SessionScope& scope);

    // The signed-in user.
    bool signedIn = false;
    quint32 userId = 0;
    QString userName;
    bool manager = false;

private:
    AppConfig m_config;
    std::unique_ptr<Connection> m_connection;
    Clock m_clock;
};
