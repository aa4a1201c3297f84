/*
 * Defines the client's four logging categories, each enabled from warnings up by default, and
 * logSwallowed, which reports the exception currently being handled.
 */
#include "common/Logging.h"

#include "common/AppError.h"

#include <exception>

Q_LOGGING_CATEGORY(lcDb, "rondas.db", QtWarningMsg)
Q_LOGGING_CATEGORY(lcReports, "rondas.reports", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMail, "rondas.mail", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "rondas.app", QtWarningMsg)

void logSwallowed(const QLoggingCategory& category, const char* where) noexcept
{
    try {
        // Rethrows the current exception so it can be sorted by type. Outside a catch block, this
        // throw calls std::terminate.
        throw;
    } catch (const AppError& e) {
        qCWarning(category, "%s: %s", where, qUtf8Printable(e.message()));
    } catch (const std::exception& e) {
        qCWarning(category, "%s: %s", where, e.what());
    } catch (...) {
        qCWarning(category, "%s: unknown exception", where);
    }
}
