#pragma once

#include <QString>

// The sign-in form's field rules; each returns the message to show under the field, or
// an empty text when the field is fine.
namespace LoginValidation {
QString emailError(const QString &email);
QString passwordError(const QString &password);
QString confirmationError(const QString &confirmation, const QString &password);
}
