/*
 * Builds the demo SQLite file only when it is absent, showing progress in a cancellable window.
 * The result is true when the file already exists or was built. It is false when the user cancels,
 * or after an AppError has been shown in an error box.
 */
#include "app/DemoDatabase.h"

#include "common/AppError.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/ProcessWindows.h"

#include <QFileInfo>

namespace {

// Thrown from the progress callback to stop the build; the generator undoes its work.
struct Cancelled
{
};

} // namespace

bool ensureDemoDatabase(const QString& file, const demo::Options& options)
{
    // An existing file is used as it is, and its contents are never checked.
    if (QFileInfo::exists(file))
        return true;
    try {
        CancellableProcess process;
        if (process.window())
            process.window()->setWindowTitle(QStringLiteral("Base de dados de demonstração"));
        demo::createSqliteFile(file, options, [&process](qint64 done, qint64 total) {
            // A false result from step means the user cancelled, so throwing Cancelled leaves
            // createSqliteFile at once.
            if (!process.step(QStringLiteral("%1 de %2 leituras").arg(done).arg(total)))
                throw Cancelled{};
        });
        return true;
    } catch (const Cancelled&) {
        return false;
    } catch (const AppError& e) {
        Dialogs::error(
            QStringLiteral("Não foi possível criar a base de dados de demonstração %1: %2")
                .arg(file, e.message()));
        return false;
    }
}
