#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A semantic version as the version gate compares them: major, minor and patch (missing
// ones count as 0), an optional pre-release part; build metadata is ignored.
struct SemanticVersion
{
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    QStringList preRelease;

    // None when the text is not a version ("1.2", "v1.2.3" and "1.2.3-rc.1+build" parse).
    static std::optional<SemanticVersion> parse(const QString &text);

    // Negative, zero or positive as a is lower than, equal to or higher than b.
    static int compare(const SemanticVersion &a, const SemanticVersion &b);
};
