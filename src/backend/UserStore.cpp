/*
 * Reads and writes accounts, their refresh tokens and their devices through SQL, and keeps a
 * document per account beside the row. Lookups turn a row into a User, whose methods then judge
 * VIP status and token times from the loaded fields alone. Changing a password, disabling an
 * account and revoking sessions share one helper that moves valid_since_ms forward and marks the
 * refresh tokens revoked. Slow password hashing stays outside the transactions, while related
 * writes share one.
 */
#include "backend/UserStore.h"

#include "backend/BackendDatabase.h"
#include "backend/DocumentStore.h"
#include "common/Clock.h"
#include "common/Digest.h"
#include "common/RandomToken.h"
#include "common/VietnamTime.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include <sodium.h>

#include <stdexcept>

// readUser picks columns by position, so a change of order here must be made there too. The
// trailing space lets callers append their WHERE clause.
static constexpr auto UserColumns =
    "SELECT uid, email, display_name, vip, vip_expiry, disabled, created_ms, last_login_ms, valid_since_ms FROM users ";

// Expects a statement already standing on a row: callers check next() first.
static UserStore::User readUser(const SqlStatement &row)
{
    UserStore::User user;
    user.uid = row.text(0);
    user.email = row.text(1);
    user.displayName = row.text(2);
    user.vip = row.int64(3) != 0;
    // NULL in the table and an empty string in memory both mean no expiry; create and setProfile
    // convert the other way.
    user.vipExpiry = row.isNull(4) ? QString() : row.text(4);
    user.disabled = row.int64(5) != 0;
    user.createdMs = row.int64(6);
    user.lastLoginMs = row.int64(7);
    user.validSinceMs = row.int64(8);
    return user;
}

bool UserStore::User::isActiveVip(qint64 nowMs) const
{
    if (!vip)
        return false;
    // The flag without an expiry date counts as VIP without end, just like the permanent marker.
    if (vipExpiry.isEmpty() || vipExpiry == QString::fromUtf8(PermanentExpiry))
        return true;
    // With "2025-03-10" the account stays VIP until 16:59:59 UTC that day, which is the end of the
    // day in UTC+7. Text that is no date makes it inactive.
    const QDate last = QDate::fromString(vipExpiry, QStringLiteral("yyyy-MM-dd"));
    return last.isValid() && VietnamTime::at(nowMs).date() <= last;
}

bool UserStore::User::acceptsTokenIssuedAt(qint64 iatSeconds) const
{
    // With validSinceMs at 11000, a token issued at second 10 is refused and one issued at second
    // 11 is accepted.
    return iatSeconds * 1000 >= validSinceMs;
}

qint64 UserStore::User::tokenIssueSeconds(qint64 nowMs) const
{
    // Rounds validSinceMs up to a whole second, so the result passes acceptsTokenIssuedAt. After a
    // revocation at 10400 ms validSinceMs is 11000, and a token made at 10500 ms is dated 11
    // instead of 10.
    return qMax(nowMs / 1000, (validSinceMs + 999) / 1000);
}

QJsonObject UserStore::User::claims() const
{
    // This is the stored flag, not the result of isActiveVip: it stays true after the last VIP
    // day, and vip_expiry tells the reader when that was.
    QJsonObject claims{{"vip", vip}};
    if (!vipExpiry.isEmpty())
        claims.insert("vip_expiry", vipExpiry);
    return claims;
}

UserStore::UserStore(BackendDatabase &db, DocumentStore &documents)
    : m_db(db)
    , m_documents(documents)
{
}

// Accepts the same forms that isActiveVip can read: none, permanent or a real calendar date.
bool UserStore::isValidExpiry(const QString &expiry)
{
    return expiry.isEmpty() || expiry == QString::fromUtf8(PermanentExpiry)
           || QDate::fromString(expiry, QStringLiteral("yyyy-MM-dd")).isValid();
}

bool UserStore::isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

QString UserStore::hashPassword(const QString &password)
{
    // The resulting text contains the salt and the cost settings, so checkPassword needs nothing
    // else to verify it, and raising the limits here leaves older hashes usable. It is plain
    // ASCII, hence the Latin-1 conversion.
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, utf8.constData(), size_t(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QString::fromLatin1(hash);
}

UserStore::User UserStore::create(const NewUser &newUser, const std::function<void(const User &)> &inTransaction)
{
    // Hashing is slow on purpose; keep it outside the database lock.
    const QString hash = hashPassword(newUser.password);
    // The lookup and the insert share one transaction, so no other registration can take the
    // e-mail between them.
    return m_db.transaction([&] {
        if (byEmail(newUser.email))
            throw std::invalid_argument("EMAIL_EXISTS");
        User user;
        user.uid = RandomToken::fromAlphabet(28, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        user.email = newUser.email.trimmed().toLower();
        user.displayName = newUser.displayName;
        user.vip = newUser.vip;
        user.vipExpiry = newUser.vipExpiry;
        user.createdMs = Clock::nowMs();
        // Columns not named here, such as disabled and valid_since_ms, start with the table's
        // defaults.
        m_db.prepare("INSERT INTO users(uid, email, password_hash, display_name, vip, vip_expiry, created_ms) "
                     "VALUES(?, ?, ?, ?, ?, ?, ?)")
            .bindAll(user.uid, user.email, hash, user.displayName, user.vip,
                     user.vipExpiry.isEmpty() ? QVariant() : QVariant(user.vipExpiry), user.createdMs)
            .exec();
        QJsonObject fields{
            {"email", user.email},
            {"displayName", user.displayName},
            {"favoriteMovieCodes", QJsonArray()},
            {"watchHistory", QJsonArray()},
            {"notifications", QJsonArray()},
            {"daily_view_counts", QJsonObject()},
            {"currentDailyBinhNuoc", 0},
            {"linhkhi", 0},
            {"createdAt", DocumentStore::timestamp(user.createdMs)},
        };
        // The document is stored under the uid, the key by which setProfile and the view counting
        // find it again.
        m_documents.put("users", user.uid, fields);
        // Runs last, so the callback can already query the new row and document. An empty function
        // must be skipped, as calling it would throw.
        if (inTransaction)
            inTransaction(user);
        return user;
    });
}

std::optional<UserStore::User> UserStore::byEmail(const QString &email) const
{
    return m_db.transaction([&]() -> std::optional<User> {
        auto query = m_db.prepare((QByteArray(UserColumns) + "WHERE email = ?").constData());
        // Trimmed as in create, so surrounding spaces do not hide an existing account.
        query.bindAll(email.trimmed());
        if (!query.next())
            return std::nullopt;
        return readUser(query);
    });
}

std::optional<UserStore::User> UserStore::byUid(const QString &uid) const
{
    return m_db.transaction([&]() -> std::optional<User> {
        auto query = m_db.prepare((QByteArray(UserColumns) + "WHERE uid = ?").constData());
        query.bindAll(uid);
        if (!query.next())
            return std::nullopt;
        return readUser(query);
    });
}

// Hash of a random password that is kept nowhere. The local static computes it once, on first use,
// even when several threads arrive together.
static const QString &standInHash()
{
    static const QString hash = UserStore::hashPassword(RandomToken::urlSafe(24));
    return hash;
}

void UserStore::prepareStandInHash()
{
    standInHash();
}

bool UserStore::checkPassword(const QString &uid, const QString &password) const
{
    // Only the read holds the transaction; the slow verification follows outside it. An empty or
    // unknown uid leaves the hash empty.
    const QString hash = uid.isEmpty() ? QString() : m_db.transaction([&] {
        auto query = m_db.prepare("SELECT password_hash FROM users WHERE uid = ?");
        query.bindAll(uid);
        return query.next() ? query.text(0) : QString();
    });
    const QByteArray utf8 = password.toUtf8();
    const bool matches = crypto_pwhash_str_verify((hash.isEmpty() ? standInHash() : hash).toLatin1().constData(),
                                                  utf8.constData(), size_t(utf8.size()))
                         == 0;
    // The verification has already run at this point, so a missing account is turned down only
    // after the full work is done.
    return matches && !hash.isEmpty();
}

void UserStore::setPassword(const QString &uid, const QString &password)
{
    const QString hash = hashPassword(password);
    // The new hash and the revocation are written together, so the old sessions do not outlive the
    // old password.
    m_db.transaction([&] {
        m_db.prepare("UPDATE users SET password_hash = ? WHERE uid = ?").bindAll(hash, uid).exec();
        markSessionsRevoked(uid);
    });
}

void UserStore::setProfile(const QString &uid, const QString &displayName, bool vip, const QString &vipExpiry)
{
    // The display name lives in both the row and the document and must change in both; the VIP
    // fields are written to the row only.
    m_db.transaction([&] {
        m_db.prepare("UPDATE users SET display_name = ?, vip = ?, vip_expiry = ? WHERE uid = ?")
            .bindAll(displayName, vip, vipExpiry.isEmpty() ? QVariant() : QVariant(vipExpiry), uid)
            .exec();
        m_documents.update("users", uid, [&](QJsonObject &fields) { fields.insert("displayName", displayName); });
    });
}

// Opens no transaction of its own: callers wrap it, so that both updates take effect together with
// their own change.
void UserStore::markSessionsRevoked(const QString &uid)
{
    // Token times are whole seconds: revoke up to the next one, so that every token issued
    // before now falls before it, and tokens issued afterwards are dated from it.
    const qint64 nextSecondMs = (Clock::nowMs() / 1000 + 1) * 1000;
    m_db.prepare("UPDATE users SET valid_since_ms = ? WHERE uid = ?").bindAll(nextSecondMs, uid).exec();
    m_db.prepare("UPDATE refresh_tokens SET revoked = 1 WHERE uid = ?").bindAll(uid).exec();
}

void UserStore::revokeSessions(const QString &uid)
{
    m_db.transaction([&] { markSessionsRevoked(uid); });
}

void UserStore::setDisabled(const QString &uid, bool disabled)
{
    m_db.transaction([&] {
        m_db.prepare("UPDATE users SET disabled = ? WHERE uid = ?").bindAll(disabled, uid).exec();
        // Enabling an account again does not bring its sessions back; the user has to sign in
        // anew.
        if (disabled)
            markSessionsRevoked(uid);
    });
}

void UserStore::recordLogin(const QString &uid)
{
    m_db.transaction([&] {
        m_db.prepare("UPDATE users SET last_login_ms = ? WHERE uid = ?")
            .bindAll(Clock::nowMs(), uid)
            .exec();
    });
}

QString UserStore::issueRefreshToken(const QString &uid)
{
    const QString token = RandomToken::urlSafe(48);
    m_db.transaction([&] {
        // Only the digest is stored, so the returned text is the sole copy of the token and cannot
        // be read back later.
        m_db.prepare("INSERT INTO refresh_tokens(token_hash, uid, created_ms) VALUES(?, ?, ?)")
            .bindAll(Digest::sha256Hex(token.toUtf8()), uid, Clock::nowMs())
            .exec();
    });
    return token;
}

std::optional<UserStore::RefreshToken> UserStore::refreshToken(const QString &token) const
{
    return m_db.transaction([&]() -> std::optional<RefreshToken> {
        auto query = m_db.prepare("SELECT uid, revoked FROM refresh_tokens WHERE token_hash = ?");
        query.bindAll(Digest::sha256Hex(token.toUtf8()));
        if (!query.next())
            return std::nullopt;
        // A revoked token is still found, so callers must look at the flag and not just at whether
        // there is a result.
        return RefreshToken{query.text(0), query.int64(1) != 0};
    });
}

int UserStore::accountsOnDevice(const QString &deviceId) const
{
    return m_db.transaction([&] {
        auto query = m_db.prepare("SELECT COUNT(*) FROM device_accounts WHERE device_id = ?");
        query.bindAll(deviceId);
        // COUNT yields a row even when nothing matches, so the result of next() needs no check.
        query.next();
        return int(query.int64(0));
    });
}

void UserStore::addAccountToDevice(const QString &deviceId, const QString &uid)
{
    m_db.transaction([&] {
        // A pair that is already recorded is skipped and keeps its first created_ms.
        m_db.prepare("INSERT OR IGNORE INTO device_accounts(device_id, uid, created_ms) VALUES(?, ?, ?)")
            .bindAll(deviceId, uid, Clock::nowMs())
            .exec();
    });
}

bool UserStore::recordDevice(const QString &uid, const QString &deviceId, const QString &deviceName, int limit)
{
    return m_db.transaction([&] {
        const qint64 now = Clock::nowMs();
        // The update doubles as the test for a known device: one changed row means it exists, and
        // it is accepted even when the account is at its limit.
        if (m_db.prepare("UPDATE user_devices SET device_name = ?, last_seen_ms = ? WHERE uid = ? AND device_id = ?")
                .bindAll(deviceName, now, uid, deviceId)
                .exec()
            == 1)
            return true;
        auto count = m_db.prepare("SELECT COUNT(*) FROM user_devices WHERE uid = ?");
        count.bindAll(uid);
        count.next();
        // With a limit of 3, an account with two devices may add a third, and a fourth is refused.
        // Counting and inserting in one transaction keeps parallel sign-ins from both taking the
        // last place.
        if (count.int64(0) >= limit)
            return false;
        m_db.prepare("INSERT INTO user_devices(uid, device_id, device_name, first_seen_ms, last_seen_ms) VALUES(?, ?, ?, ?, ?)")
            .bindAll(uid, deviceId, deviceName, now, now)
            .exec();
        return true;
    });
}
