#pragma once

#include <QString>

// Folder of the program file, ending with the separator. Report templates are
// found relative to it.
QString ProgramFolder();
// Folder for temporary files: $TEMP with a separator when it names an existing
// folder, otherwise the system's temporary folder (never the program folder).
QString TempFolder();
// Reads both once; called when the main window is created (and by tests that
// change TEMP).
void InitProgramFolders();
