#pragma once

#include <QLoggingCategory>

// What the client does behind the user's back goes here, so that a failure it
// carried on from still leaves a trace: QT_LOGGING_RULES="rondas.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcReports)
Q_DECLARE_LOGGING_CATEGORY(lcMail)
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// Call inside a catch block that carries on: logs the exception being handled
// (its message when it is one of ours) with where it happened.
void logSwallowed(const QLoggingCategory& category, const char* where) noexcept;
