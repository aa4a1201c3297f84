#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <type_traits>

class QWidget;

// The boundary of every event handler: runs `handler`, and an AppError or any other
// exception it throws ends the operation and is shown in the error box, so nothing
// crosses Qt's event loop. `context` (optional) is the window the handler belongs to;
// the error box is placed over it.
void guarded(QWidget* context, const std::function<void()>& handler) noexcept;

inline void guarded(const std::function<void()>& handler) noexcept
{
    guarded(nullptr, handler);
}

// connect() through guarded(): the handler is a callable or a member function of
// `receiver`, taking the signal's arguments or none.
//     connectGuarded(button, &QPushButton::clicked, this, &TFX::BtGravarClick);
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Receiver* receiver,
                                       Handler handler)
{
    static_assert(std::is_base_of_v<QObject, Receiver>);
    return QObject::connect(sender, signal, receiver, [receiver, handler](auto&&... args) {
        QWidget* context = nullptr;
        if constexpr (std::is_base_of_v<QWidget, Receiver>)
            context = receiver;
        guarded(context, [&] {
            if constexpr (std::is_member_function_pointer_v<Handler>) {
                if constexpr (std::is_invocable_v<Handler, Receiver*, decltype(args)...>)
                    std::invoke(handler, receiver, args...);
                else
                    std::invoke(handler, receiver);
            } else {
                if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>)
                    std::invoke(handler, args...);
                else
                    std::invoke(handler);
            }
        });
    });
}
