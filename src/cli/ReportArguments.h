#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The command line of `rondas report ...`: what to make, from which data,
// and where to write it.
struct ReportArguments
{
    enum class Kind
    {
        Weekly,
        Reads,
        Validation,
        Digest
    };
    enum class Problem
    {
        All,
        Ok,
        Problem,
        State
    };
    enum class Order
    {
        Time,
        Point,
        Problem
    };
    enum class Mode
    {
        FirstListed,
        AllReads
    };

    Kind kind = Kind::Weekly;
    QString configFile;
    QString out;
    qint32 installation = 0; // digest: 0 = every installation of the scope
    QDate today;             // weekly: the last day
    QDateTime from, to;      // reads, validation
    Problem problem = Problem::All;
    qint32 stateId = 0; // with Problem::State
    QString point;      // description filter, as typed in the window
    qint32 round = 0;   // reads: 0 = every round; validation: required
    Order order = Order::Time;
    bool descending = false;
    Mode mode = Mode::AllReads;
    QString html;                  // digest: the HTML summary to write too
    bool failOnExceptions = false; // digest: exit 5 when anything is not "completa"
    bool help = false;
};

// A usage error: exit code 2, the message names the argument and what it
// expects.
class UsageError : public std::exception
{
public:
    explicit UsageError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// `arguments` starts after "report". Throws UsageError.
ReportArguments parseReportArguments(const QStringList& arguments, const QDate& today);

QString reportHelpText();

// Parses "YYYY-MM-DD hh:mm:ss.zzz" (or without milliseconds or seconds, or a
// bare date: the start or the end of that day) as a wall-clock value, years 1
// to 9999. Null when it cannot.
QDateTime parseReportDateTime(const QString& text, bool endOfDay);
// "YYYY-MM-DD", a calendar date of years 1 to 9999; null otherwise.
QDate parseReportDate(const QString& text);
