#include "common/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString programFolder;
QString tempFolder;
} // namespace

void InitProgramFolders()
{
    programFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!programFolder.endsWith(QDir::separator()))
        programFolder += QDir::separator();
    // Without a usable TEMP, the system's temporary folder: the program folder may be
    // shared, read-only or the user's own files.
    tempFolder = QDir::toNativeSeparators(QDir::tempPath());
    if (!tempFolder.endsWith(QDir::separator()))
        tempFolder += QDir::separator();
    const QString temp = qEnvironmentVariable("TEMP");
    if (!temp.isEmpty() && QFileInfo(temp).isDir()) {
        tempFolder = QDir::toNativeSeparators(temp);
        if (!tempFolder.endsWith(QDir::separator()))
            tempFolder += QDir::separator();
    }
}

QString ProgramFolder()
{
    if (programFolder.isEmpty())
        InitProgramFolders();
    return programFolder;
}

QString TempFolder()
{
    if (tempFolder.isEmpty())
        InitProgramFolders();
    return tempFolder;
}
