#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class BackendDatabase;
class DocumentStore;

// Accounts: e-mail, Argon2id password hash, display name, VIP flag and expiry, disabled
// flag; their refresh tokens (stored as hashes) and their devices.
class UserStore
{
public:
    static constexpr auto PermanentExpiry = "Vĩnh viễn";
    static constexpr int MaxPasswordLength = 4096;

    struct User
    {
        QString uid;
        QString email;
        QString displayName;
        bool vip = false;
        QString vipExpiry; // "" = none, "Vĩnh viễn", or the last VIP day "yyyy-MM-dd"
        bool disabled = false;
        qint64 createdMs = 0;
        qint64 lastLoginMs = 0;
        qint64 validSinceMs = 0; // tokens issued before it are revoked

        // VIP up to and including the expiry day, counted in UTC+7.
        bool isActiveVip(qint64 nowMs) const;
        // A token of this account issued at `iatSeconds` survived every revocation.
        bool acceptsTokenIssuedAt(qint64 iatSeconds) const;
        // The issue time to write into a new token: now, or the first second the account
        // accepts when sessions were revoked within the current second.
        qint64 tokenIssueSeconds(qint64 nowMs) const;
        // The custom claims carried in ID tokens and answered by "getUserClaims".
        QJsonObject claims() const;
    };

    struct NewUser
    {
        QString email;
        QString password;
        QString displayName;
        bool vip = false;
        QString vipExpiry;
    };

    struct RefreshToken
    {
        QString uid;
        bool revoked = false;
    };

    UserStore(BackendDatabase &db, DocumentStore &documents);

    // Creates the account and its user document. Throws std::invalid_argument when the
    // e-mail is taken. `inTransaction` runs after the insert inside the same transaction
    // (e.g. a device limit); whatever it throws undoes the creation.
    User create(const NewUser &user, const std::function<void(const User &)> &inTransaction = {});
    std::optional<User> byEmail(const QString &email) const;
    std::optional<User> byUid(const QString &uid) const;
    // An unknown uid costs the same hashing work as a known one (a check against a stand-in
    // hash) and fails, so the time taken tells nothing about which accounts exist.
    bool checkPassword(const QString &uid, const QString &password) const;
    // Computes the stand-in hash now rather than during the first check of an unknown uid.
    static void prepareStandInHash();
    // A new password ends every session of the account, as revokeSessions does.
    void setPassword(const QString &uid, const QString &password);
    void setProfile(const QString &uid, const QString &displayName, bool vip, const QString &vipExpiry);
    // Disabling also revokes every session of the account.
    void setDisabled(const QString &uid, bool disabled);
    // Ends every session: refresh tokens are revoked, ID and custom tokens issued until now
    // are no longer accepted.
    void revokeSessions(const QString &uid);
    void recordLogin(const QString &uid);

    QString issueRefreshToken(const QString &uid);
    // The owner of a refresh token and whether it was revoked; none for an unknown token.
    std::optional<RefreshToken> refreshToken(const QString &token) const;

    // Accounts registered from one device, and the devices one account signed in on.
    int accountsOnDevice(const QString &deviceId) const;
    void addAccountToDevice(const QString &deviceId, const QString &uid);
    // False when the device is new and the account already uses `limit` devices.
    bool recordDevice(const QString &uid, const QString &deviceId, const QString &deviceName, int limit);

    static bool isValidExpiry(const QString &expiry);
    static bool isValidEmail(const QString &email);

    // Argon2id, slow on purpose: run it outside the database lock.
    static QString hashPassword(const QString &password);

private:
    void markSessionsRevoked(const QString &uid);

    BackendDatabase &m_db;
    DocumentStore &m_documents;
};
