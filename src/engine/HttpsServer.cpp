#include "engine/HttpsServer.h"

#include "engine/HttpsConnection.h"

#include <boost/asio/strand.hpp>

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

Q_LOGGING_CATEGORY(lcHttps, "engine.https")

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

// What may wait on storage (an origin read with retries) runs on these threads, and so do
// the reads of the pieces of long bodies.
constexpr int WorkerThreads = 16;
constexpr unsigned MaxIoThreads = 4;
// Accepting fails when descriptors run out; it is tried again shortly instead of spinning.
constexpr auto AcceptRetryDelay = 50ms;

unsigned ioThreadCount()
{
    return std::clamp(std::thread::hardware_concurrency(), 2u, MaxIoThreads);
}

// Every waiting connection holds a descriptor; let them use all the system allows.
void raiseOpenFileLimit()
{
#ifndef _WIN32
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

}

HttpsServer::HttpsServer(X509 *certificate, EVP_PKEY *key, Handler handler)
    : m_tls(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free),
      m_acceptor(m_io),
      m_acceptRetry(m_io),
      m_handler(std::move(handler)),
      m_workers(WorkerThreads)
{
    SSL_CTX *tls = m_tls.get();
    if (!tls)
        return;
    SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
    SSL_CTX_set_options(tls, SSL_OP_NO_RENEGOTIATION);
    // Writes return after each record that went out, so a slow reader never blocks a
    // thread; idle connections keep no TLS buffers; a request comes in as few reads as it
    // can.
    SSL_CTX_set_mode(tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_read_ahead(tls, 1);
    m_valid = SSL_CTX_use_certificate(tls, certificate) == 1 && SSL_CTX_use_PrivateKey(tls, key) == 1
              && SSL_CTX_check_private_key(tls) == 1;
}

HttpsServer::~HttpsServer()
{
    stop();
    m_workers.join();
}

int HttpsServer::port() const
{
    boost::system::error_code error;
    return m_acceptor.local_endpoint(error).port();
}

bool HttpsServer::listen(const std::string &address, int port)
{
    boost::system::error_code error;
    const tcp::endpoint endpoint(net::ip::make_address(address, error), static_cast<unsigned short>(port));
    if (error)
        return false;
    m_acceptor.open(endpoint.protocol(), error);
#ifdef _WIN32
    // Without this, another program could bind the same port beside the engine.
    if (!error) {
        const BOOL exclusive = TRUE;
        if (::setsockopt(m_acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                         reinterpret_cast<const char *>(&exclusive), sizeof exclusive) != 0)
            error = boost::system::error_code(::WSAGetLastError(), boost::system::system_category());
    }
#else
    if (!error)
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
#endif
    if (!error)
        m_acceptor.bind(endpoint, error);
    if (!error)
        m_acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) {
        qCWarning(lcHttps) << "cannot listen:" << error.message().c_str();
        m_acceptor.close(error);
        return false;
    }
    raiseOpenFileLimit();
    return true;
}

void HttpsServer::run()
{
    accept();
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < ioThreadCount(); ++i)
        threads.emplace_back([this] { m_io.run(); });
    m_io.run();
    for (std::thread &thread : threads)
        thread.join();
}

void HttpsServer::stop()
{
    m_io.stop();
}

void HttpsServer::accept()
{
    m_acceptor.async_accept(net::make_strand(m_io), [this](boost::system::error_code error, tcp::socket socket) {
        if (error == net::error::operation_aborted)
            return;
        if (error) {
            qCDebug(lcHttps) << "accept failed:" << error.message().c_str();
            m_acceptRetry.expires_after(AcceptRetryDelay);
            m_acceptRetry.async_wait([this](boost::system::error_code waitError) {
                if (!waitError)
                    accept();
            });
            return;
        }
        socket.set_option(tcp::no_delay(true), error);
        std::make_shared<HttpsConnection>(std::move(socket), m_tls.get(), m_handler, m_workers.get_executor())->start();
        accept();
    });
}
