#pragma once

#include <httplib.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

// An httplib server whose connections cannot hold its threads while they are idle or slow.
// One event loop accepts every connection, completes the TLS handshake and reads each
// request, head and body, into memory, without blocking on any client; only a complete
// request goes to a worker thread, which runs httplib's routing on it and writes the
// answer, then hands the connection back to the loop to wait for the next request.
//
// Time limits (from the moment the loop starts waiting): a new connection has HeadTimeout
// to complete its handshake and request head, a kept-alive one IdleTimeout before its next
// request begins and then HeadTimeout for its head; a body gets BodyTimeout plus one
// second per 64 KiB. Whoever misses them is disconnected. Connections are bounded in all
// and per client address, so one address cannot take every slot.
class EventLoopServer : public httplib::Server
{
public:
    static constexpr std::chrono::milliseconds HeadTimeout{10000};
    static constexpr std::chrono::milliseconds IdleTimeout{5000};
    static constexpr std::chrono::milliseconds BodyTimeout{10000};
    // After a refusal, what the client still sends is read and dropped for this long, so
    // that it reads the answer instead of a reset.
    static constexpr std::chrono::milliseconds LingerTimeout{2000};
    static constexpr size_t MaxHeadBytes = 16 * 1024;
    static constexpr int MaxConnectionsPerAddress = 256;
    static constexpr int Workers = 32;

    EventLoopServer();
    ~EventLoopServer() override;

    // Serves TLS with this certificate chain and key (PEM files); false when they do not
    // load. Call before serving.
    bool useTls(const std::string &certificateChainFile, const std::string &privateKeyFile);

    // Serves on the socket bound with bind_to_port or bind_to_any_port until the process
    // ends; false when it cannot start.
    bool serve();

private:
    struct Connection;
    class ConnectionStream;
    using Clock = std::chrono::steady_clock;

    // False when the process ran out of descriptors.
    bool acceptConnections(Clock::time_point now);
    // Reads what the client sent; hands the connection to a worker once a request is
    // complete. False when the connection is to be closed.
    bool readFrom(Connection &connection, Clock::time_point now);
    // Once the head is complete: the length of the whole request, or a refusal.
    void parseHead(Connection &connection, Clock::time_point now);
    void dispatch(std::unique_ptr<Connection> connection);
    void handle(std::unique_ptr<Connection> connection);
    // From a worker: back to the loop, to wait for the next request or to be closed.
    void giveBack(std::unique_ptr<Connection> connection);
    void takeBackReturned(Clock::time_point now);
    void close(std::unique_ptr<Connection> connection);
    static void refuse(Connection &connection, const char *statusLine, Clock::time_point now);

    SSL_CTX *m_tls = nullptr;
    std::unique_ptr<httplib::TaskQueue> m_workers;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    size_t m_maxConnections = 1024;

    // Only the loop's thread touches these.
    std::vector<std::unique_ptr<Connection>> m_waiting;
    std::unordered_map<std::string, int> m_perAddress;
    size_t m_open = 0;

    std::mutex m_returnedMutex;
    std::deque<std::unique_ptr<Connection>> m_returned;
};
