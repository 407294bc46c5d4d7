/*
 * Checks the fields independently of each other and of any form state. Each function tests for an
 * empty field first, so a missing value gets its own message instead of a format or mismatch one.
 */
#include "screens/account/LoginValidation.h"

#include <QRegularExpression>

namespace LoginValidation {

QString emailError(const QString &email)
{
    // Matched at the start only, not anchored at the end: only the beginning must look
    // like an address.
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9.a-zA-Z0-9.!#$%&'*+-/=?^_`{|}~]+@[a-zA-Z0-9]+\\.[a-zA-Z]+"));
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Vui lòng nhập email");
    if (!pattern.match(trimmed).hasMatch())
        return QStringLiteral("Vui lòng nhập đúng định dạng email");
    return {};
}

QString passwordError(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Vui lòng nhập mật khẩu");
    // Passwords are not trimmed, so spaces count towards the six characters.
    if (password.size() < 6)
        return QStringLiteral("Mật khẩu phải có ít nhất 6 ký tự");
    return {};
}

QString confirmationError(const QString &confirmation, const QString &password)
{
    if (confirmation.isEmpty())
        return QStringLiteral("Vui lòng xác nhận mật khẩu");
    // The comparison is exact: letter case and surrounding spaces matter.
    if (confirmation != password)
        return QStringLiteral("Mật khẩu không khớp");
    return {};
}

}
