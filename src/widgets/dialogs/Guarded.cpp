/*
 * Runs a handler and turns anything it throws into a message shown in the error box, so no
 * exception leaves the function.
 */
#include "widgets/dialogs/Guarded.h"

#include "common/AppError.h"
#include "widgets/dialogs/Dialogs.h"

#include <QWidget>

#include <exception>
#include <new>

void guarded(QWidget* context, const std::function<void()>& handler) noexcept
{
    QString message;
    try {
        handler();
        // Returning from inside the try skips the error box when the handler succeeds.
        return;
    } catch (const AppError& e) {
        message = e.message();
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Memória insuficiente: o modelo ou o livro é grande demais.");
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Erro desconhecido");
    }
    // Showing the box can itself fail (out of memory); it must not escape either.
    try {
        // Going through Dialogs::error adds the closing full stop and logs the message for tests.
        Dialogs::error(message, context);
    } catch (...) {
    }
}
