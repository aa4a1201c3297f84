#pragma once

#include <QString>

#include <optional>

class QWidget;

// Opens a program or a document the way the desktop does, with the result codes of the
// classic shell "open": above 32 is success. "EXCEL.EXE" stands for the spreadsheet
// program: the one named in the configuration (OpenWith), else the desktop's default
// application for the file (xdg-open).
//
// Failures (missing program or file, no application for the file, access denied, ...)
// raise AppError with the Portuguese message of their code; any other code is returned.
quint32 ShellOpenFile(QWidget* hWnd, const QString& AFileName, const QString& AParams,
                      const QString& ADefaultDir);

// Code returned when the program or document was handed over.
inline constexpr quint32 kShellOpenSuccess = 42;

// The message of a failure code; nullopt for a code that is returned to the caller.
std::optional<QString> shellResultMessage(quint32 code);
// Throws AppError for a failure code, otherwise returns the code.
quint32 checkShellResult(quint32 code);

// Launches without raising: the code of the table or kShellOpenSuccess.
quint32 shellOpen(const QString& fileName, const QString& params, const QString& defaultDir);

// The configuration's OpenWith: the program that stands for "EXCEL.EXE" (empty: the
// desktop's default application). The main window sets it once at start.
void setSpreadsheetProgram(const QString& program);

// Tests name the program that stands for "EXCEL.EXE" here instead of in the
// configuration (an empty text ends the override).
void setSpreadsheetProgramForTest(const QString& program);
