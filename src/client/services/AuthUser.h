#pragma once

#include <QString>

// The signed-in account as the identity service reports it.
struct AuthUser
{
    QString uid;
    QString email;
    QString displayName;
    QString photoUrl;
};
