/*
 * Runs a handler so that no exception can leave the noexcept boundary, turning whatever it throws
 * into an error box over the given widget. An AppError gives its own message, bad_alloc a fixed
 * out-of-memory text, any other std::exception its what() read as UTF-8, and anything else a
 * generic text.
 */
#include "app/dialogs/Guarded.h"

#include "app/dialogs/Dialogs.h"
#include "common/AppError.h"

#include <QWidget>

#include <exception>
#include <new>

using namespace Qt::StringLiterals;

void guarded(QWidget* context, const std::function<void()>& handler) noexcept
{
    QString message;
    try {
        handler();
        return;
    } catch (const AppError& e) {
        message = e.message();
    } catch (const std::bad_alloc&) {
        message = u"Memória insuficiente: o modelo ou o livro é grande demais."_s;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = u"Erro desconhecido"_s;
    }
    // Showing the box can itself fail (out of memory); it must not escape either.
    try {
        Dialogs::error(message, context);
    } catch (...) {
    }
}
