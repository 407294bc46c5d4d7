/*
 * Manages the backend's directory: where its files lie, how its keys are created and how they are
 * read back. A new folder needs initialise() and then load(), because initialise() writes to disk
 * without setting members, and the key getters stay empty until load() has run. secrets.json
 * doubles as the marker of a finished setup.
 */
#include "backend/DataFolder.h"

#include "backend/TokenIssuer.h"
#include "common/RandomToken.h"
#include "common/SecretBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include <stdexcept>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// A relative root is resolved against the working directory here, so a later change of directory
// doesn't move the folder.
DataFolder::DataFolder(QString root)
    : m_root(QDir(root).absolutePath())
{
}

QString DataFolder::path(const char *name) const
{
    return m_root + QLatin1Char('/') + QLatin1String(name);
}

QString DataFolder::databasePath() const { return path("backend.sqlite3"); }
QString DataFolder::signingKeyPath() const { return path("token-signing.pem"); }
QString DataFolder::storageRoot() const { return path("storage"); }
QString DataFolder::postersDir() const { return path("media/posters"); }
QString DataFolder::demoAccountsPath() const { return path("demo-accounts.txt"); }

bool DataFolder::isInitialised() const
{
    return QFileInfo::exists(path("secrets.json"));
}

// Replaces the file's content and throws if it can't be opened. Directories aren't created, so the
// parent must exist.
void DataFolder::writePrivateFile(const QString &filePath, const QByteArray &content)
{
#ifdef Q_OS_WIN
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + filePath.toStdString());
    // Permissions are narrowed while the file is still empty, before the content goes in.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(content);
#else
    // Created with 0600 from the start, so the secret is never readable by others.
    const QByteArray native = QFile::encodeName(filePath);
    // The mode passed to open() counts just when the file is created; fchmod() gives a file that
    // already existed the same 0600.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + filePath.toStdString());
    ::fchmod(fd, 0600);
    qsizetype written = 0;
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped. A result
    // of 0 counts as failure, which keeps the loop from spinning.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + filePath.toStdString());
        }
        written += n;
    }
    ::close(fd);
#endif
}

// If a step fails before secrets.json is written, the folder still counts as uninitialised and the
// command can be repeated; the repeat writes a fresh signing key over the earlier one.
void DataFolder::initialise(const QString &projectId) const
{
    if (isInitialised())
        throw std::runtime_error("data folder " + m_root.toStdString() + " is already initialised");
    QDir dir;
    for (const QString &sub : {m_root, storageRoot(), postersDir()}) {
        if (!dir.mkpath(sub))
            throw std::runtime_error("cannot create " + sub.toStdString());
    }
    // Owner-only access on the root also shields the files inside that don't go through
    // writePrivateFile(), such as the database.
    QFile::setPermissions(m_root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    writePrivateFile(signingKeyPath(), TokenIssuer::generatePrivateKeyPem());
    const QJsonObject secrets{
        {"projectId", projectId},
        {"webApiKey", "AIza" + RandomToken::urlSafe(26)},
        {"clientApiKey", RandomToken::urlSafe(32)},
        {"engineCredentialsKey", QString::fromLatin1(SecretBox::generateKey().toBase64())},
    };
    // Written last: its presence marks a complete initialisation.
    writePrivateFile(path("secrets.json"), QJsonDocument(secrets).toJson());
}

// Fills the members from disk. Malformed JSON parses to an empty object, so it ends in the
// "incomplete" error below.
void DataFolder::load()
{
    QFile file(path("secrets.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("data folder " + m_root.toStdString()
                                 + " is not initialised (run: quillora-backend init --data DIR)");
    const QJsonObject secrets = QJsonDocument::fromJson(file.readAll()).object();
    m_projectId = secrets.value("projectId").toString();
    m_webApiKey = secrets.value("webApiKey").toString();
    m_clientApiKey = secrets.value("clientApiKey").toString();
    m_engineCredentialsKey = secrets.value("engineCredentialsKey").toString();
    if (m_projectId.isEmpty() || m_clientApiKey.isEmpty() || m_engineCredentialsKey.isEmpty() || m_webApiKey.isEmpty())
        throw std::runtime_error("secrets.json in " + m_root.toStdString() + " is incomplete");
    // Folders of earlier versions also hold a "storageAccessKey": it was handed to every
    // client, so it opens nothing any more.
    QFile signingKey(signingKeyPath());
    if (!signingKey.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + signingKeyPath().toStdString());
    // HMAC-SHA256 with the key file's bytes as key and the fixed text as message. The result is
    // the same on each start, and replacing token-signing.pem changes it, so credentials signed
    // earlier no longer match.
    m_storageSigningKey = QMessageAuthenticationCode::hash("quillora storage credentials", signingKey.readAll(),
                                                           QCryptographicHash::Sha256);
}
