#pragma once

#include <QByteArray>
#include <QString>

// The backend's data folder: database, token-signing key, secrets, media and episode storage.
//
//   backend.sqlite3      accounts, documents, catalogue, nonces (WAL)
//   token-signing.pem    RSA private key for ID and custom tokens (0600)
//   secrets.json         project id, web API key, client API key, engine credentials key (0600)
//   storage/<folder>/    episode files, served to the engine under /storage
//   media/posters/       poster images, served publicly under /media/posters
class DataFolder
{
public:
    explicit DataFolder(QString root);

    // Creates the folder and its keys; refuses to touch an existing initialised folder.
    void initialise(const QString &projectId) const;
    bool isInitialised() const;
    // Reads secrets.json and the signing key; throws when the folder was not initialised.
    void load();

    QString root() const { return m_root; }
    QString databasePath() const;
    QString signingKeyPath() const;
    QString storageRoot() const;
    QString postersDir() const;
    QString demoAccountsPath() const;

    QString projectId() const { return m_projectId; }
    QString webApiKey() const { return m_webApiKey; }
    QString clientApiKey() const { return m_clientApiKey; }
    QString engineCredentialsKey() const { return m_engineCredentialsKey; }
    // Signs the storage credentials handed out with episodes. Derived from the token-signing
    // key, which never leaves the server (unlike everything handed to clients).
    QByteArray storageSigningKey() const { return m_storageSigningKey; }

    // Writes a file readable by the owner only (secrets, keys, passwords).
    static void writePrivateFile(const QString &path, const QByteArray &content);

private:
    QString path(const char *name) const;

    QString m_root;
    QString m_projectId;
    QString m_webApiKey;
    QString m_clientApiKey;
    QString m_engineCredentialsKey;
    QByteArray m_storageSigningKey;
};
