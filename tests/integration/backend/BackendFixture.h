#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <string>

// A real `quillora-backend serve` on a free loopback port over a fresh data folder, plus
// small helpers to speak its wire formats over real HTTP.
class BackendFixture
{
public:
    struct Reply
    {
        int status = 0;
        QByteArray body;
        QJsonObject json;
        std::multimap<std::string, std::string> headers;
        QString header(const char *name) const;
        QJsonObject result() const { return json.value("result").toObject(); }
        QJsonObject error() const { return json.value("error").toObject(); }
    };

    struct Session
    {
        QString uid;
        QString idToken;
        QString refreshToken;
    };

    // `serveArguments` go to `serve` after the data folder and the listen address.
    explicit BackendFixture(const QStringList &serveArguments = {});
    ~BackendFixture();

    static QString program();
    // Runs a backend command against this data folder; returns its exit code.
    int cli(const QStringList &arguments, const QByteArray &input = {}, QByteArray *output = nullptr) const;
    QString addUser(const QString &email, const QString &password, const QStringList &extra = {}) const;
    void importCatalogue(const QJsonArray &movies, bool merge = false) const;

    QString dataDir() const { return m_dir.path(); }
    int port() const { return m_port; }
    qint64 serverProcessId() const { return m_server.processId(); }
    QString baseUrl() const;
    QString secret(const char *name) const { return m_secrets.value(QLatin1String(name)).toString(); }

    Reply get(const QString &path, const std::multimap<std::string, std::string> &headers = {}) const;
    Reply post(const QString &path, const QByteArray &body, const std::multimap<std::string, std::string> &headers = {},
               const char *contentType = "application/json") const;
    // A POST from another loopback address (e.g. "127.0.0.2"), as a second client machine.
    Reply postFrom(const char *sourceAddress, const QString &path, const QByteArray &body) const;
    Reply patch(const QString &path, const QByteArray &body, const std::multimap<std::string, std::string> &headers = {}) const;

    QString identityPath(const QString &method) const;
    QString documentPath(const QString &collection, const QString &id) const;

    Session signIn(const QString &email, const QString &password) const;
    Session registerAndSignIn(const QString &email, const QString &deviceId) const;
    static std::multimap<std::string, std::string> bearer(const Session &session);

    // "T:H" for a function name at a time, with this server's client API key.
    QString signature(const QString &functionName, qint64 atMs) const;
    // Milliseconds for a new signature: now, but never a time handed out before, since
    // the server takes each signature once.
    static qint64 signatureTime();
    // POST {"data": data}; `session` adds the token, `sign` the request signature.
    Reply call(const QString &name, const QJsonObject &data, const Session *session = nullptr, bool sign = false) const;
    // A challenge-guarded GET, with a fresh solved challenge.
    Reply challenged(const QString &pathAndQuery, const Session &session) const;
    QString solution(const QString &nonce) const;

private:
    void start(const QStringList &serveArguments);

    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
    QJsonObject m_secrets;
};
