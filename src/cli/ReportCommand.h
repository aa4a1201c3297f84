#pragma once

#include <QStringList>

// `rondas report ...`: makes one of the client's workbooks without a window.
// `arguments` are those after "report". Returns the exit code: 0 written, 2 bad
// arguments or a missing object, 3 database unreachable or refused, 4 template
// or output problem (no file left at --out), 5 exceptions in the digest with
// --fail-on-exceptions.
int runReportCommand(const QStringList& arguments);

namespace ReportExit {
inline constexpr int Written = 0;
inline constexpr int BadArguments = 2;
inline constexpr int Database = 3;
inline constexpr int Output = 4;
// The digest with --fail-on-exceptions: written, and something is not "completa".
inline constexpr int Exceptions = 5;
} // namespace ReportExit
