#pragma once

#include "engine/HttpExchange.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// An event-driven HTTPS/1.1 server. A few I/O threads wait on every connection at once, so
// a connection that is idle, slow or stalled costs a socket and some memory, never a
// thread: connections that have not finished their TLS handshake or request head are
// dropped after short time limits (see HttpsConnection), and any number of them leaves
// the others served at once.
//
// Routes run on the I/O threads while they need not wait; what has to wait on the network
// (an origin read, a storage switch) runs on a pool of worker threads instead. The pieces
// of a long file body are read there, each while the one before goes out.
class HttpsServer
{
public:
    // Answers a request, or gives nothing when that would wait and `mayWait` is false: it is
    // called on an I/O thread first, and again on a worker when it gave nothing.
    using Handler = std::function<std::optional<HttpResponse>(const HttpRequest &, bool mayWait)>;

    HttpsServer(X509 *certificate, EVP_PKEY *key, Handler handler);
    ~HttpsServer();

    // False when the certificate and key cannot be used.
    bool isValid() const { return m_valid; }
    // False when the address and port cannot be bound.
    bool listen(const std::string &address, int port);
    // The port listened on (the one the system chose when asked for port 0).
    int port() const;
    // Serves until stop(); blocks the calling thread.
    void run();
    // Safe from any thread.
    void stop();

private:
    void accept();

    boost::asio::io_context m_io;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> m_tls;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_acceptRetry;
    const Handler m_handler;
    boost::asio::thread_pool m_workers; // declared last: joined before the rest goes
    bool m_valid = false;
};
