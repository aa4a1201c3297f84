#pragma once

#include <QString>

#include <exception>

// The general error of the client: an operation that cannot go on throws one
// carrying the Portuguese message the user will see in the error box.
class AppError : public std::exception
{
public:
    explicit AppError(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};
