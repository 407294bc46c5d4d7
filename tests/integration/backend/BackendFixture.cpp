/*
 * Runs the real backend program as a child process and talks to it over loopback HTTP.
 * Construction runs `init` on a temporary folder, reads that folder's secrets.json, starts `serve`
 * and takes the port from its first output line, and the request helpers depend on that port and
 * those secrets. Each request opens its own httplib client and goes through toReply, so a test
 * gets status, body, parsed JSON and headers as one value. The sign-in helpers build on post and
 * call, while cli runs separate processes on the live server's data folder.
 */
#include "BackendFixture.h"

#include "common/Digest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <stdexcept>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

QString BackendFixture::Reply::header(const char *name) const
{
    // This map compares names byte for byte, so `name` must have the letter case in which the
    // header arrived.
    const auto it = headers.find(name);
    return it == headers.end() ? QString() : QString::fromStdString(it->second);
}

QString BackendFixture::program()
{
    // Tests and benchmarks are built beside the programs; ctest names the folder.
    return qEnvironmentVariable("QUILLORA_BIN_DIR", QCoreApplication::applicationDirPath()) + "/quillora-backend";
}

BackendFixture::BackendFixture(const QStringList &serveArguments)
{
    // init has to finish before secrets.json is read and before `serve` opens the folder. A crash
    // counts as failure too, since cli then returns -1.
    if (cli({"init", "--data", m_dir.path()}) != 0)
        throw std::runtime_error("quillora-backend init failed");
    QFile secrets(m_dir.path() + "/secrets.json");
    secrets.open(QIODevice::ReadOnly);
    // Read once for the fixture's lifetime. secret() looks names up in this object and gives an
    // empty string for one it lacks.
    m_secrets = QJsonDocument::fromJson(secrets.readAll()).object();
    start(serveArguments);
}

BackendFixture::~BackendFixture()
{
    // The wait lets the process end before m_dir, destroyed after m_server, removes the folder it
    // works in.
    m_server.kill();
    m_server.waitForFinished(5000);
}

void BackendFixture::start(const QStringList &serveArguments)
{
    // With standard error sent to a file, the pipe carries standard output alone, which is where
    // the port line is awaited.
    m_server.setStandardErrorFile(m_dir.path() + "/server.log");
#ifdef Q_OS_LINUX
    // A test that aborts must not leave its server running.
    m_server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // Port 0 lets the system choose a free port, so several fixtures can run side by side.
    m_server.start(program(), QStringList{"serve", "--data", m_dir.path(), "--listen", "127.0.0.1:0"} + serveArguments);
    if (!m_server.waitForStarted(10000))
        throw std::runtime_error("cannot start quillora-backend");
    // One read may deliver part of a line, so the loop waits for a whole one; the ten seconds
    // apply to each wait. If this throws, the destructor above does not run, and the QProcess
    // member's own destructor ends the child.
    while (!m_server.canReadLine()) {
        if (!m_server.waitForReadyRead(10000))
            throw std::runtime_error("quillora-backend printed no port");
    }
    // The line must be the bare number, as toInt gives 0 for other text.
    m_port = m_server.readLine().trimmed().toInt();
}

int BackendFixture::cli(const QStringList &arguments, const QByteArray &input, QByteArray *output) const
{
    QProcess process;
    QStringList args = arguments;
    // A caller that passes its own --data works on another folder; otherwise the fixture's folder
    // is added at the end.
    if (!args.contains("--data"))
        args << "--data" << m_dir.path();
    process.start(program(), args);
    process.waitForStarted();
    process.write(input);
    // Closing the channel gives the command an end of input, without which one that reads to the
    // end would keep waiting.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    // Standard output comes first and standard error after it, not in the order they were written.
    if (output)
        *output = process.readAllStandardOutput() + process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString BackendFixture::addUser(const QString &email, const QString &password, const QStringList &extra) const
{
    QByteArray output;
    // The password goes in through standard input, ended by a newline, and not as an argument.
    if (cli(QStringList{"user", "add", "--email", email} + extra, password.toUtf8() + '\n', &output) != 0)
        throw std::runtime_error("user add failed: " + output.toStdString());
    // Output containing "uid abc123" gives "abc123"; output without such a part gives an empty
    // string.
    return QRegularExpression("uid (\\w+)").match(QString::fromUtf8(output)).captured(1);
}

void BackendFixture::importCatalogue(const QJsonArray &movies, bool merge) const
{
    // The name is fixed, so each import overwrites the file of the one before.
    const QString path = m_dir.path() + "/import.json";
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(QJsonObject{{"movies", movies}}).toJson());
    // Closing flushes the data, which the command reads from another process.
    file.close();
    QByteArray output;
    QStringList args{"import-catalogue", path};
    if (merge)
        args.append("--merge");
    if (cli(args, {}, &output) != 0)
        throw std::runtime_error("import failed: " + output.toStdString());
}

QString BackendFixture::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

static BackendFixture::Reply toReply(const httplib::Result &result)
{
    BackendFixture::Reply reply;
    // Without an HTTP response the status stays 0, so a test that compares it with a real status
    // fails there.
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    // A body that is not a JSON object leaves `json` empty; the raw bytes remain in `body`.
    reply.json = QJsonDocument::fromJson(reply.body).object();
    for (const auto &[name, value] : result->headers)
        reply.headers.emplace(name, value);
    return reply;
}

static httplib::Headers toHeaders(const std::multimap<std::string, std::string> &headers)
{
    // httplib's type orders its keys by a comparison of its own, so the entries are copied over;
    // repeated names are kept.
    return httplib::Headers(headers.begin(), headers.end());
}

BackendFixture::Reply BackendFixture::get(const QString &path, const std::multimap<std::string, std::string> &headers) const
{
    httplib::Client client("127.0.0.1", m_port);
    return toReply(client.Get(path.toStdString(), toHeaders(headers)));
}

BackendFixture::Reply BackendFixture::post(const QString &path, const QByteArray &body,
                                           const std::multimap<std::string, std::string> &headers,
                                           const char *contentType) const
{
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(30);
    return toReply(client.Post(path.toStdString(), toHeaders(headers), body.toStdString(), contentType));
}

BackendFixture::Reply BackendFixture::postFrom(const char *sourceAddress, const QString &path, const QByteArray &body) const
{
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(30);
    // The callback runs before the socket connects, so the bound address is the one the server
    // sees as the client. The zeroed port lets the system pick a free source port.
    client.set_socket_options([sourceAddress](int socket) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, sourceAddress, &source.sin_addr);
        ::bind(socket, reinterpret_cast<const sockaddr *>(&source), sizeof source);
    });
    return toReply(client.Post(path.toStdString(), body.toStdString(), "application/json"));
}

BackendFixture::Reply BackendFixture::patch(const QString &path, const QByteArray &body,
                                            const std::multimap<std::string, std::string> &headers) const
{
    httplib::Client client("127.0.0.1", m_port);
    return toReply(client.Patch(path.toStdString(), toHeaders(headers), body.toStdString(), "application/json"));
}

QString BackendFixture::identityPath(const QString &method) const
{
    return "/identitytoolkit.googleapis.com/v1/accounts:" + method + "?key=" + secret("webApiKey");
}

QString BackendFixture::documentPath(const QString &collection, const QString &id) const
{
    // Collection "movies" and id "42" end the path in "/documents/movies/42".
    return "/v1/projects/" + secret("projectId") + "/databases/(default)/documents/" + collection + '/' + id;
}

BackendFixture::Session BackendFixture::signIn(const QString &email, const QString &password) const
{
    const Reply reply = post(identityPath("signInWithPassword"),
                             QJsonDocument(QJsonObject{{"email", email}, {"password", password}, {"returnSecureToken", true}})
                                 .toJson());
    // Throws on refusal, so a test that expects a refused sign-in has to post the request itself.
    if (reply.status != 200)
        throw std::runtime_error("sign-in failed: " + reply.body.toStdString());
    return {reply.json.value("localId").toString(), reply.json.value("idToken").toString(),
            reply.json.value("refreshToken").toString()};
}

BackendFixture::Session BackendFixture::registerAndSignIn(const QString &email, const QString &deviceId) const
{
    // The password is fixed, so a test can later call signIn with the same e-mail and "secret123".
    // The reply holds a custom token, which the next request exchanges for ID and refresh tokens.
    const Reply registered = call("registerAccount", {{"email", email}, {"password", "secret123"}, {"deviceId", deviceId}});
    if (registered.status != 200)
        throw std::runtime_error("registration failed: " + registered.body.toStdString());
    const Reply reply = post(identityPath("signInWithCustomToken"),
                             QJsonDocument(QJsonObject{{"token", registered.result().value("token").toString()},
                                                       {"returnSecureToken", true}})
                                 .toJson());
    if (reply.status != 200)
        throw std::runtime_error("custom token sign-in failed: " + reply.body.toStdString());
    return {registered.result().value("uid").toString(), reply.json.value("idToken").toString(),
            reply.json.value("refreshToken").toString()};
}

std::multimap<std::string, std::string> BackendFixture::bearer(const Session &session)
{
    return {{"Authorization", "Bearer " + session.idToken.toStdString()}};
}

qint64 BackendFixture::signatureTime()
{
    static std::atomic<qint64> last{0};
    qint64 previous = last.load();
    qint64 next;
    do {
        // With `last` at 1000, a clock at 1000 gives 1001 and a clock at 1500 gives 1500. When
        // another thread gets in first, the failed exchange reloads `previous` and the time is
        // worked out again.
        next = qMax(QDateTime::currentMSecsSinceEpoch(), previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

QString BackendFixture::signature(const QString &functionName, qint64 atMs) const
{
    const QString time = QString::number(atMs);
    // The time stands in clear before the hash that covers it: name "f" at 5 gives "5:" and the
    // hash of "f5" followed by the key.
    return time + ':' + Digest::sha256Hex((functionName + time + secret("clientApiKey")).toUtf8());
}

BackendFixture::Reply BackendFixture::call(const QString &name, const QJsonObject &data, const Session *session,
                                           bool sign) const
{
    std::multimap<std::string, std::string> headers;
    if (session)
        headers = bearer(*session);
    // The signature covers the same name that forms the path, so it fits this function alone.
    if (sign)
        headers.emplace("X-Client-Signature", signature(name, signatureTime()).toStdString());
    return post('/' + name, QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact), headers);
}

QString BackendFixture::solution(const QString &nonce) const
{
    return Digest::sha256Hex((nonce + secret("clientApiKey")).toUtf8());
}

BackendFixture::Reply BackendFixture::challenged(const QString &pathAndQuery, const Session &session) const
{
    // Each call fetches its own nonce, then sends it back together with its solution.
    const QString nonce = get("/getChallenge").json.value("nonce").toString();
    auto headers = bearer(session);
    headers.emplace("X-Challenge-Nonce", nonce.toStdString());
    headers.emplace("X-Challenge-Solution", solution(nonce).toStdString());
    return get(pathAndQuery, headers);
}
