// Measures the streaming engine on loopback against a plain static HTTPS server serving the
// same file: sequential throughput, time to first byte of mid-file Range requests, and 200
// concurrent Range requests checked byte for byte.
//
//   engine_bench [size in MB, default 200]
//
// Helpers for measuring with outside tools (see compare_with_nginx.sh); both run until
// their standard input closes:
//   engine_bench --serve FOLDER     starts the engine serving FOLDER, prints "PORT TOKEN"
//   engine_bench --idle PORT COUNT  holds COUNT TCP connections to PORT that send nothing,
//                                   opening a new one whenever the server closes one
// Needs quillora-engine beside this program (the build's bin folder).

#include "common/RandomToken.h"
#include "common/SecretBox.h"
#include "engine/SelfSignedCertificate.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int RangeRequests = 200;
constexpr int ConcurrentRequests = 200;
constexpr int64_t RangeLength = 256 * 1024;
const std::string AssetTag = "quillora-stream-asset";

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int freePort()
{
    QTcpServer server;
    // Port 0 lets the system choose an unused port. The socket closes when server goes out of
    // scope, which frees the number for the engine to bind.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// One HTTPS endpoint that serves the test file: its URL prefix and request headers.
struct Endpoint
{
    std::string name;
    int port;
    std::string pathPrefix; // path before the file name
    std::string query;
    httplib::Headers headers;

    std::unique_ptr<httplib::SSLClient> client() const
    {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        client->enable_server_certificate_verification(false);
        client->set_keep_alive(true);
        client->set_read_timeout(60);
        return client;
    }
    std::string target(const std::string &file) const { return pathPrefix + file + query; }
};

// Answers with the file's bytes through httplib's own range handling, or 404.
void serveFile(const QString &path, httplib::Response &response)
{
    // The content provider below outlives this call, so it shares ownership of the file.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        response.status = 404;
        return;
    }
    response.set_content_provider(size_t(file->size()), "video/x-matroska",
                                  [file](size_t offset, size_t length, httplib::DataSink &sink) {
                                      // httplib calls the provider again until the requested
                                      // length is sent, so one call may send less. A 256 KiB range
                                      // fits this buffer, while a 200 MiB body takes at least 400
                                      // calls. Each worker thread reuses its own buffer between
                                      // responses.
                                      thread_local std::vector<char> buffer(512 * 1024);
                                      file->seek(qint64(offset));
                                      const qint64 got = file->read(buffer.data(), qint64(std::min(length, buffer.size())));
                                      return got > 0 && sink.write(buffer.data(), size_t(got));
                                  });
}

// A plain static file server: cpp-httplib's SSLServer streaming the file from disk.
class StaticServer
{
public:
    explicit StaticServer(const QString &folder)
        : m_certificate("static"), m_server(m_certificate.certificate(), m_certificate.key())
    {
        // A worker stays with its connection while that is open, so at most 64 are served at once
        // and the rest of the 200 from concurrentRanges() wait. The server takes ownership of the
        // pool.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(64); };
        m_server.Get(R"(/files/(.+))", [folder](const httplib::Request &request, httplib::Response &response) {
            serveFile(folder + '/' + QString::fromStdString(request.matches[1].str()), response);
        });
        // Binding comes before the thread starts, so port() is already final when the constructor
        // returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~StaticServer()
    {
        // stop() makes listen_after_bind() return, which lets join() finish. The thread uses
        // m_server, so it must end before the members are destroyed.
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    // Must stay declared before m_server, whose initialiser takes the certificate and key from it.
    SelfSignedCertificate m_certificate;
    httplib::SSLServer m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A plain-HTTP origin laid out like the backend's storage endpoint, for the engine's
// origin storage.
class Origin
{
public:
    Origin(const QString &folder, std::string key)
    {
        m_server.Get(R"(/storage/(.+))", [folder, key](const httplib::Request &request, httplib::Response &response) {
            // The key has to equal the access_key in the credentials main() gives the engine; any
            // other request gets 401 before a file is opened.
            if (request.get_header_value("Authorization") != "Bearer " + key) {
                response.status = 401;
                return;
            }
            serveFile(folder + '/' + QString::fromStdString(request.matches[1].str()), response);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~Origin()
    {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Runs quillora-engine as a child process for as long as the object lives. The constructor hands
// it port, token and key over standard input and waits for an answer; play() then names the
// storage and must succeed before the URLs from endpoint() are used.
class Engine
{
public:
    Engine()
        : m_port(freePort()),
          m_token(RandomToken::lowerAlnum(16).toStdString()),
          m_key(QString::fromLatin1(SecretBox::generateKey().toBase64()))
    {
        const QJsonObject config{{"url", ""},
                                 {"token", QString::fromStdString(m_token)},
                                 {"port", QString::number(m_port)},
                                 {"credentials_key", m_key},
                                 {"asset_tag", QString::fromStdString(AssetTag)}};
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationDirPath() + "/quillora-engine", QStringList());
        m_process.waitForStarted();
        m_process.write(QJsonDocument(config).toJson(QJsonDocument::Compact) + '\n');
        m_process.waitForBytesWritten(); // stdin stays open: the engine ends when it closes
        // Any HTTP answer, whatever its status, ends the wait. 200 tries with 50 ms pauses give
        // about 10 s plus the time of the probes. If no answer comes, the constructor still
        // returns and play() gives false.
        for (int i = 0; i < 200; ++i) {
            httplib::SSLClient probe("127.0.0.1", m_port);
            probe.enable_server_certificate_verification(false);
            if (probe.Get("/"))
                break;
            QThread::msleep(50);
        }
    }
    ~Engine()
    {
        // Asks the process to end and allows it 5 s; the QProcess destructor kills it if it is
        // still running then.
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    // Seals the credentials with m_key, which the constructor also put into the configuration. The
    // X-Asset-Tag header carries the token here, whereas stream requests carry AssetTag in it and
    // the token in the query. False means no response or a status other than 200.
    bool play(const QJsonObject &credentials, const QString &folderId)
    {
        const QJsonObject body{{"encrypted_sa", QString::fromLatin1(SecretBox::fromBase64Key(m_key).seal(QJsonDocument(credentials).toJson()))},
                               {"folder_id", folderId},
                               {"file_path", ""}};
        httplib::SSLClient client("127.0.0.1", m_port);
        client.enable_server_certificate_verification(false);
        const auto result = client.Post("/api/play", {{"X-Asset-Tag", m_token}},
                                        QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                                        "application/json; charset=utf-8");
        return result && result->status == 200;
    }

    int port() const { return m_port; }
    const std::string &token() const { return m_token; }

    Endpoint endpoint(const std::string &name) const
    {
        return {name, m_port, "/stream/", "?token=" + m_token, {{"X-Asset-Tag", AssetTag}}};
    }

private:
    QProcess m_process;
    int m_port;
    std::string m_token;
    QString m_key;
};

double diskThroughput(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    std::vector<char> buffer(1024 * 1024);
    const auto start = Clock::now();
    qint64 total = 0;
    for (qint64 got; (got = file.read(buffer.data(), qint64(buffer.size()))) > 0;)
        total += got;
    // MB means 1e6 bytes here, but the size argument counts units of 1048576, so the default file
    // of 200 is 209.7 MB.
    return double(total) / 1e6 / secondsSince(start);
}

// One sequential read of the whole file on a new connection, in MB/s; 0 when it failed.
double httpsThroughput(const Endpoint &endpoint, const std::string &file, int64_t size)
{
    auto client = endpoint.client();
    int64_t received = 0;
    const auto start = Clock::now();
    // httplib connects on the first request, so the time includes the TCP and TLS handshakes. The
    // receiver only counts bytes, so the body is not kept in memory; returning true asks for more.
    const auto result = client->Get(endpoint.target(file), endpoint.headers, [&](const char *, size_t count) {
        received += int64_t(count);
        return true;
    });
    const double seconds = secondsSince(start);
    // A failed or short read gives 0, which sorts first in report(): it can lower the median but
    // not raise the best figure.
    if (!result || result->status != 200 || received != size)
        return 0;
    return double(size) / 1e6 / seconds;
}

struct Latency
{
    double medianMs;
    double p90Ms;
    int wrong;
};

// Range requests at random offsets in the middle of the file on one keep-alive connection;
// time from sending to the first body byte.
Latency rangeTimeToFirstByte(const Endpoint &endpoint, const std::string &file, const QByteArray &content)
{
    auto client = endpoint.client();
    // The fixed seed gives each endpoint the same offsets for the same content, so their latencies
    // can be compared.
    std::mt19937_64 random(42);
    std::uniform_int_distribution<int64_t> offsets(content.size() / 4, content.size() * 3 / 4);
    std::vector<double> times;
    int wrong = 0;
    for (int i = 0; i < RangeRequests; ++i) {
        const int64_t first = offsets(random);
        httplib::Headers headers = endpoint.headers;
        // Both ends of a Range are inclusive: 65536 bytes from offset 1000 are bytes=1000-66535.
        headers.emplace("Range", "bytes=" + std::to_string(first) + '-' + std::to_string(first + 65535));
        std::string body;
        double ttfb = -1;
        const auto start = Clock::now();
        const auto result = client->Get(endpoint.target(file), headers, [&](const char *data, size_t count) {
            if (ttfb < 0)
                ttfb = secondsSince(start) * 1000;
            body.append(data, count);
            return true;
        });
        // 206 is required, so a server that ignores Range and sends the whole file with 200 counts
        // as wrong.
        if (!result || result->status != 206 || QByteArray::fromStdString(body) != content.mid(first, 65536))
            ++wrong;
        times.push_back(ttfb);
    }
    std::sort(times.begin(), times.end());
    // With 200 sorted samples these are indices 100 and 180, the latter having 90% of the samples
    // before it.
    return {times[times.size() / 2], times[times.size() * 9 / 10], wrong};
}

struct Concurrency
{
    int correct;
    double seconds;
};

// Each thread prepares its client and headers, then waits at a barrier so that all requests are
// released together. Handshakes and the byte comparison come after the barrier and count towards
// the seconds.
Concurrency concurrentRanges(const Endpoint &endpoint, const std::string &file, const QByteArray &content)
{
    std::vector<std::thread> threads;
    std::atomic<int> correct = 0;
    // The extra place is for this thread, which starts the clock once the barrier opens.
    std::barrier start(ConcurrentRequests + 1);
    for (int i = 0; i < ConcurrentRequests; ++i) {
        // i is copied because the loop changes it while threads run. The rest can be captured by
        // reference since every thread is joined before the return.
        threads.emplace_back([&, i] {
            // Spreads the starts evenly; subtracting RangeLength keeps the last range inside the
            // file. With 209715200 bytes, request 1 starts at 1047265 and request 199 at
            // 208405790, ending at 208667933.
            const int64_t first = int64_t(i) * (content.size() - RangeLength) / ConcurrentRequests;
            auto client = endpoint.client();
            httplib::Headers headers = endpoint.headers;
            headers.emplace("Range", "bytes=" + std::to_string(first) + '-' + std::to_string(first + RangeLength - 1));
            start.arrive_and_wait();
            const auto result = client->Get(endpoint.target(file), headers);
            if (result && result->status == 206
                && QByteArray::fromStdString(result->body) == content.mid(first, RangeLength))
                ++correct;
        });
    }
    start.arrive_and_wait();
    const auto began = Clock::now();
    for (std::thread &thread : threads)
        thread.join();
    return {correct.load(), secondsSince(began)};
}

// The machine is shared, so rounds alternate between the servers and each keeps its best
// and its median round.
void report(const std::vector<Endpoint> &endpoints, const std::string &file, const QByteArray &content)
{
    constexpr int Rounds = 5;
    std::vector<std::vector<double>> throughputs(endpoints.size());
    for (int round = 0; round < Rounds; ++round) {
        for (size_t i = 0; i < endpoints.size(); ++i)
            throughputs[i].push_back(httpsThroughput(endpoints[i], file, content.size()));
    }
    // After the ascending sort the last round is the best and index 2 of 5 the median. Latency and
    // concurrency are measured once per endpoint, after all throughput rounds.
    for (size_t i = 0; i < endpoints.size(); ++i) {
        std::vector<double> &rounds = throughputs[i];
        std::sort(rounds.begin(), rounds.end());
        const Latency latency = rangeTimeToFirstByte(endpoints[i], file, content);
        const Concurrency concurrency = concurrentRanges(endpoints[i], file, content);
        std::printf("%-28s %6.0f MB/s best, %6.0f median | Range TTFB median %5.2f ms, p90 %5.2f ms (%d wrong) | "
                    "%3d/%d concurrent correct in %.2f s\n",
                    endpoints[i].name.c_str(), rounds.back(), rounds[Rounds / 2], latency.medianMs,
                    latency.p90Ms, latency.wrong, concurrency.correct, ConcurrentRequests, concurrency.seconds);
        std::fflush(stdout);
    }
}

}

void waitForStandardInputToClose()
{
    for (std::string line; std::getline(std::cin, line);) {
    }
}

int serve(const QString &folder)
{
    const QFileInfo info(folder);
    Engine engine;
    // The parent becomes the root and the last path part the folder id: /data/show gives root
    // /data and id show. If the path is not a folder, play() is skipped.
    if (!info.isDir() || !engine.play({{"type", "local"}, {"root", info.absolutePath()}}, info.fileName()))
        return std::fprintf(stderr, "engine refused the folder\n"), 1;
    std::printf("%d %s\n", engine.port(), engine.token().c_str());
    // Output to a pipe is buffered and the process keeps running, so without the flush a script
    // waiting for the port and token would not get them.
    std::fflush(stdout);
    waitForStandardInputToClose();
    return 0;
}

// Returns a connected socket that the caller must close, or -1 after closing it here.
int connectTo(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

int holdIdle(int port, int count)
{
    std::atomic<bool> done = false;
    std::thread holder([&] {
        std::vector<pollfd> sockets;
        while (!done) {
            while (int(sockets.size()) < count) {
                const int socket = connectTo(port);
                // A failed connection ends this round of topping up. The next try follows the
                // poll() below, at most about 50 ms later; with no sockets held, poll() simply
                // sleeps that long.
                if (socket < 0)
                    break;
                sockets.push_back({socket, POLLIN, 0});
            }
            ::poll(sockets.data(), sockets.size(), 50);
            // Whatever the server sends or closes ends that connection; a new one replaces it.
            std::erase_if(sockets, [](const pollfd &entry) {
                if (entry.revents == 0)
                    return false;
                ::close(entry.fd);
                return true;
            });
        }
        for (const pollfd &entry : sockets)
            ::close(entry.fd);
    });
    std::printf("holding %d idle connections to port %d\n", count, port);
    std::fflush(stdout);
    waitForStandardInputToClose();
    // The holder sees the flag after its current poll(), then closes its sockets. It uses this
    // function's locals by reference, so it must be joined before they go away.
    done = true;
    holder.join();
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--serve")
        return serve(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && std::string(argv[1]) == "--idle")
        return holdIdle(std::atoi(argv[2]), std::atoi(argv[3]));
    const int sizeMb = argc > 1 ? std::atoi(argv[1]) : 200;
    QTemporaryDir dir;
    // A subfolder, so the temporary directory can serve as storage root with "show" as folder id,
    // while StaticServer gets the subfolder itself.
    const QString folder = dir.filePath("show");
    QDir().mkpath(folder);
    const std::string file = "episode.mkv";
    // Stays in memory as the reference for checking ranges. With random bytes, data from a wrong
    // offset is practically certain to differ.
    QByteArray content;
    for (int i = 0; i < sizeMb; ++i)
        content += RandomToken::bytes(1024 * 1024);
    {
        // The inner scope closes the file, which flushes buffered data before the disk read and
        // the servers open it by path.
        QFile out(folder + '/' + QString::fromStdString(file));
        out.open(QIODevice::WriteOnly);
        out.write(content);
    }
    std::printf("file: %d MB of random bytes (in the page cache); %d Range requests of 64 KiB; "
                "%d concurrent Range requests of 256 KiB\n",
                sizeMb, RangeRequests, ConcurrentRequests);
    std::printf("%-30s %10.0f MB/s\n", "disk read", diskThroughput(folder + '/' + QString::fromStdString(file)));

    StaticServer staticServer(folder);
    Engine localEngine;
    if (!localEngine.play({{"type", "local"}, {"root", dir.path()}}, "show"))
        return std::fprintf(stderr, "engine refused the local storage\n"), 1;
    const std::string key = RandomToken::urlSafe(24).toStdString();
    // Has to be bound first, because its port goes into base_url below. Destruction runs in
    // reverse, so originEngine stops before the origin it was pointed at.
    Origin origin(dir.path(), key);
    Engine originEngine;
    const QJsonObject credentials{{"type", "http"},
                                  {"base_url", QString("http://127.0.0.1:%1/storage").arg(origin.port())},
                                  {"access_key", QString::fromStdString(key)}};
    if (!originEngine.play(credentials, "show"))
        return std::fprintf(stderr, "engine refused the origin storage\n"), 1;

    report({{"static HTTPS server", staticServer.port(), "/files/", "", {}},
            localEngine.endpoint("engine, local storage"),
            originEngine.endpoint("engine, HTTP origin storage")},
           file, content);
    return 0;
}
