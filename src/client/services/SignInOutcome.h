#pragma once

#include <QString>

// What the sign-in form shows after a submission.
struct SignInOutcome
{
    enum class Kind {
        Done,              // signed in; the account switch moves on
        ErrorLine,         // `message` under the form
        DeviceLimitDialog  // registration refused at the device limit
    };

    Kind kind = Kind::Done;
    QString message;
};
