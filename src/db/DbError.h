#pragma once

#include "common/AppError.h"

// A statement or connection failure; carries the server's own message.
class DbError : public AppError
{
public:
    using AppError::AppError;
};
