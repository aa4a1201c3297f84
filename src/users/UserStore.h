#pragma once

#include "db/AppConfig.h"
#include "users/UserRules.h"

#include <QDateTime>
#include <QString>

#include <optional>

class Connection;
class Dataset;

// What the user list shows: the whole scope or one user, a name filter, and
// its order.
struct UserListFilter
{
    // Only this user (a user who is no administrator sees himself alone).
    std::optional<qint32> onlyUser;
    // The text typed in the search field; empty lists every name.
    QString nameText;
    bool orderById = false;
    bool descending = false;
};

// The users of a scope (a group or one installation) and their memberships.
// A user belongs to a scope through a row of UtilizGrp or UtilizInst, which
// also holds his profile there ("Estado"). Every change of several statements
// lands whole or not at all; a failure throws with the server's message.
class UserStore
{
public:
    explicit UserStore(Connection& connection) : m_connection(connection) {}

    // Opens `users` on the members of the scope, each row a user joined with
    // his membership there.
    static void openList(Dataset& users, const SessionScope& scope, const UserListFilter& filter);

    // Opens `users` on the members of the scope who may sign in (any profile
    // but out of service), by name ignoring case.
    static void openSignInList(Dataset& users, const SessionScope& scope);
    // Writes when the user signed in; throws when he no longer exists.
    void recordEntry(qint32 user, const QDateTime& entrada);

    // Adds a user and his membership of the scope; returns his identity.
    qint32 add(const SessionScope& scope, const UserValues& values, const QDateTime& entrada);
    // Writes a member's name, password, e-mail and his profile in the scope.
    // Throws when he is no longer a member or no longer exists.
    void alter(const SessionScope& scope, qint32 user, const UserValues& values);
    // Whether the membership of the scope is the user's only one: removing
    // it then removes the user too.
    bool lastMembership(const SessionScope& scope, qint32 user);
    // Removes the user's membership of the scope, and the user with it when it
    // was his last; true when the user was removed.
    bool remove(const SessionScope& scope, qint32 user);

private:
    int count(const QString& sql, qint32 user, const QString& scopeParam = {}, qint32 scopeId = 0);

    Connection& m_connection;
};
