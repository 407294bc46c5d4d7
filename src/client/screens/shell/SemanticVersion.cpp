/*
 * Turns version text into numbers and pre-release identifiers, all or nothing, and orders two
 * parsed versions by their first differing part, so that "1.10" ranks above "1.9".
 */
#include "screens/shell/SemanticVersion.h"

#include <QRegularExpression>

std::optional<SemanticVersion> SemanticVersion::parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^v?(\d+)(?:\.(\d+))?(?:\.(\d+))?(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z.-]+)?$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    SemanticVersion version;
    // The pattern accepts any count of digits, so a match can still hold a number too large for 64
    // bits; ok then turns false and the whole text is rejected.
    bool ok = true;
    version.major = match.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // An absent part has to be caught before the conversion, which would report failure on an
    // empty string. "1.2" thus becomes 1, 2, 0.
    version.minor = match.captured(2).isEmpty() ? 0 : match.captured(2).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    version.patch = match.captured(3).isEmpty() ? 0 : match.captured(3).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    if (!match.captured(4).isEmpty())
        version.preRelease = match.captured(4).split(u'.');
    return version;
}

int SemanticVersion::compare(const SemanticVersion &a, const SemanticVersion &b)
{
    // The first differing number decides: 1.10.0 against 1.9.5 stops at the minor part, 10 against
    // 9, and returns 1 without looking at the patch.
    for (const auto &[x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
        if (x != y)
            return x < y ? -1 : 1;
    }
    // A pre-release is lower than the release itself.
    if (a.preRelease.isEmpty() != b.preRelease.isEmpty())
        return a.preRelease.isEmpty() ? 1 : -1;
    const qsizetype shared = std::min(a.preRelease.size(), b.preRelease.size());
    for (qsizetype i = 0; i < shared; ++i) {
        bool aNumeric = false;
        bool bNumeric = false;
        const qint64 aNumber = a.preRelease[i].toLongLong(&aNumeric);
        const qint64 bNumber = b.preRelease[i].toLongLong(&bNumeric);
        // Two numeric identifiers compare by value, so rc.2 is lower than rc.10; as text, "10"
        // would come before "2".
        if (aNumeric && bNumeric) {
            if (aNumber != bNumber)
                return aNumber < bNumber ? -1 : 1;
        } else if (aNumeric != bNumeric) {
            // A numeric identifier ranks below a textual one: 1.0.0-1 is lower than 1.0.0-alpha.
            return aNumeric ? -1 : 1;
        } else if (const int order = QString::compare(a.preRelease[i], b.preRelease[i]); order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    // Equal on every part of the shorter list: the versions count as equal.
    return 0;
}
