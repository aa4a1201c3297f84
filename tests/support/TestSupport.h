#pragma once

#include <QString>

namespace testsupport {

// Root of the source tree (fixtures, templates); set by CTest.
QString sourceDir();
// Root of the build tree (the program, its Relatorios folder).
QString binaryDir();
// Python with Debian's packages (openpyxl): never the first python3 on PATH.
QString systemPython();

} // namespace testsupport
