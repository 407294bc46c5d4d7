#include "engine/HttpsConnection.h"

#include <boost/asio/post.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include <openssl/err.h>

#include <QLoggingCategory>

#include <climits>
#include <cstring>
#include <exception>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcConnection, "engine.http.connection", QtInfoMsg)

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

// A local player completes its handshake and request in milliseconds; a connection still
// silent after these limits is abandoned or hostile.
constexpr auto HandshakeLimit = 5s;
constexpr auto RequestLimit = 10s; // after the handshake, or after the previous answer
// A paused player stops reading; its connection must survive the pause rather than be cut
// short, so one piece may wait long to go out. It holds no thread meanwhile.
constexpr auto WriteLimit = 600s;
constexpr auto ShutdownLimit = 2s;

constexpr uint32_t MaxHeadBytes = 16 * 1024;
constexpr uint64_t MaxBodyBytes = 1024 * 1024;
constexpr size_t ReadBytes = 16 * 1024;
constexpr int MaxRequestsPerConnection = 1000;
constexpr int64_t PieceBytes = 256 * 1024;

// Nothing has gone out yet when the first piece cannot be read, so the failure can still be
// told as such.
HttpResponse unavailable()
{
    return HttpResponse::text(502, "unavailable");
}

std::string statusLine(int status)
{
    const beast::string_view reason = http::obsolete_reason(http::int_to_status(unsigned(status)));
    return "HTTP/1.1 " + std::to_string(status) + ' ' + std::string(reason) + "\r\n";
}

bool wantsSocket(int sslError)
{
    return sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE;
}

}

char *HttpsConnection::Piece::fill(size_t length)
{
    if (length > capacity) {
        bytes = std::make_unique_for_overwrite<char[]>(length);
        capacity = length;
    }
    size = length;
    return bytes.get();
}

HttpsConnection::HttpsConnection(tcp::socket socket, SSL_CTX *tls, const HttpsServer::Handler &handler,
                                 net::thread_pool::executor_type workers)
    : m_socket(std::move(socket)),
      m_tls(tls),
      m_ssl(nullptr, &SSL_free),
      m_deadline(m_socket.get_executor()),
      m_handler(handler),
      m_workers(workers),
      m_in(MaxHeadBytes + 2 * ReadBytes)
{
}

void HttpsConnection::start()
{
    boost::system::error_code error;
    m_socket.non_blocking(true, error);
    if (error)
        return abort();
    setDeadline(HandshakeLimit);
    // The TLS state is made once the client speaks, so a silent connection costs little.
    awaitSocket(SSL_ERROR_WANT_READ, [this] {
        m_ssl.reset(SSL_new(m_tls));
        if (!m_ssl || SSL_set_fd(m_ssl.get(), int(m_socket.native_handle())) != 1)
            return abort();
        SSL_set_accept_state(m_ssl.get());
        handshake();
    });
}

void HttpsConnection::setDeadline(std::chrono::steady_clock::duration limit)
{
    m_deadline.expires_after(limit);
    m_deadline.async_wait([self = shared_from_this()](boost::system::error_code error) {
        // A wait that had already expired when the deadline moved still reports success.
        if (!error && self->m_deadline.expiry() <= std::chrono::steady_clock::now()) {
            qCDebug(lcConnection) << "time limit reached; dropping the connection";
            self->abort();
        }
    });
}

void HttpsConnection::awaitSocket(int sslError, std::function<void()> next)
{
    const auto wait = sslError == SSL_ERROR_WANT_WRITE ? tcp::socket::wait_write : tcp::socket::wait_read;
    m_socket.async_wait(wait, [self = shared_from_this(), next = std::move(next)](boost::system::error_code error) {
        if (!error && !self->m_ended)
            next();
    });
}

void HttpsConnection::handshake()
{
    ERR_clear_error();
    const int result = SSL_do_handshake(m_ssl.get());
    if (result == 1)
        return readRequest();
    const int error = SSL_get_error(m_ssl.get(), result);
    if (wantsSocket(error))
        return awaitSocket(error, [this] { handshake(); });
    qCDebug(lcConnection) << "TLS handshake failed";
    abort();
}

void HttpsConnection::readRequest()
{
    m_parser.emplace();
    m_parser->header_limit(MaxHeadBytes);
    m_parser->body_limit(MaxBodyBytes);
    m_parser->eager(true);
    m_continueSent = false;
    setDeadline(RequestLimit);
    parseRequest();
}

// Parses what has arrived and reads more until the request is complete.
void HttpsConnection::parseRequest()
{
    for (;;) {
        if (m_in.size() > 0) {
            beast::error_code error;
            const size_t used = m_parser->put(m_in.data(), error);
            m_in.consume(used);
            if (error && error != http::error::need_more)
                return refuseMalformed(error);
            if (m_parser->is_done())
                return onRequest();
            if (used > 0 && m_in.size() > 0)
                continue;
        }
        // A client that waits for leave to send its body gets it.
        if (m_parser->is_header_done() && !m_continueSent
            && beast::iequals(m_parser->get()[http::field::expect], "100-continue")) {
            m_continueSent = true;
            m_interim = "HTTP/1.1 100 Continue\r\n\r\n";
            return write(m_interim.data(), m_interim.size(), [this] { parseRequest(); });
        }
        if (!readMore())
            return;
    }
}

// True when bytes arrived; otherwise the connection waits for more, or has ended.
bool HttpsConnection::readMore()
{
    net::mutable_buffer space;
    try {
        space = m_in.prepare(ReadBytes);
    } catch (const std::length_error &) {
        refuseMalformed(http::error::header_limit);
        return false;
    }
    ERR_clear_error();
    const int got = SSL_read(m_ssl.get(), space.data(), int(space.size()));
    if (got > 0) {
        m_in.commit(size_t(got));
        return true;
    }
    const int error = SSL_get_error(m_ssl.get(), got);
    if (wantsSocket(error))
        awaitSocket(error, [this] { parseRequest(); });
    else
        abort(); // the client closed the connection, or broke it
    return false;
}

void HttpsConnection::onRequest()
{
    m_deadline.expires_at(std::chrono::steady_clock::time_point::max());
    auto request = std::make_shared<HttpRequest>(m_parser->release());
    m_parser.reset();
    ++m_requests;
    m_keepAlive = request->keep_alive() && m_requests < MaxRequestsPerConnection;
    m_http10 = request->version() == 10;

    // Answered here when nothing has to wait, the common case; otherwise on a worker.
    std::optional<HttpResponse> response = respond(*request, false);
    if (response) {
        const Answer answer = putFirstBytes(*response);
        switch (answer.file ? readFirstPiece(*response, answer, false) : StoredFile::Outcome::Done) {
        case StoredFile::Outcome::Done:
            return send(answer);
        case StoredFile::Outcome::Failed:
            return send(putFirstBytes(unavailable()));
        case StoredFile::Outcome::WouldWait:
            break;
        }
    }
    // Nothing of this connection is in use until the answer comes back.
    net::post(m_workers, [self = shared_from_this(), request, response = std::move(response)]() mutable {
        if (!response)
            response = self->respond(*request, true);
        Answer answer = self->putFirstBytes(*response);
        if (answer.file && self->readFirstPiece(*response, answer, true) != StoredFile::Outcome::Done)
            answer = self->putFirstBytes(unavailable());
        net::post(self->m_socket.get_executor(), [self, answer] {
            if (!self->m_ended)
                self->send(answer);
        });
    });
}

std::optional<HttpResponse> HttpsConnection::respond(const HttpRequest &request, bool mayWait) const
{
    std::optional<HttpResponse> response;
    try {
        response = m_handler(request, mayWait);
    } catch (const std::exception &) {
        response = HttpResponse::text(500, "internal error");
    }
    if (response && request.method() == http::verb::head) {
        response->headers.emplace_back("Content-Length", std::to_string(response->bodyLength()));
        response->file.reset();
        response->body.clear();
    }
    return response;
}

// Reads the first piece of the file body into m_readPiece, after the head.
StoredFile::Outcome HttpsConnection::readFirstPiece(const HttpResponse &response, const Answer &answer, bool mayWait)
{
    const int64_t length = answer.next - response.first;
    char *room = m_readPiece.bytes.get() + m_readPiece.size - size_t(length);
    if (!mayWait)
        return answer.file->readAtOnce(response.first, length, answer.end, room);
    return answer.file->read(response.first, length, answer.end, room) ? StoredFile::Outcome::Done
                                                                       : StoredFile::Outcome::Failed;
}

// Puts the head of `response` into m_readPiece, followed by its short body or room for the
// first piece of its file body.
HttpsConnection::Answer HttpsConnection::putFirstBytes(const HttpResponse &response)
{
    const std::string head = headOf(response);
    Answer answer;
    answer.total = int64_t(head.size()) + response.bodyLength();
    size_t firstBodyBytes = response.body.size();
    if (response.file && response.length > 0) {
        answer.file = response.file;
        answer.end = response.first + response.length;
        answer.next = std::min(answer.end, response.first + PieceBytes);
        firstBodyBytes = size_t(answer.next - response.first);
    }
    char *bytes = m_readPiece.fill(head.size() + firstBodyBytes);
    std::memcpy(bytes, head.data(), head.size());
    if (!answer.file)
        std::memcpy(bytes + head.size(), response.body.data(), response.body.size());
    return answer;
}

std::string HttpsConnection::headOf(const HttpResponse &response) const
{
    std::string head = statusLine(response.status);
    bool lengthGiven = false;
    for (const auto &[name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
        lengthGiven = lengthGiven || beast::iequals(name, "Content-Length");
    }
    if (!lengthGiven)
        head += "Content-Length: " + std::to_string(response.bodyLength()) + "\r\n";
    if (!m_keepAlive)
        head += "Connection: close\r\n";
    else if (m_http10)
        head += "Connection: keep-alive\r\n";
    return head + "\r\n";
}

void HttpsConnection::refuseMalformed(beast::error_code error)
{
    // A request that ended before it was complete is not answered; the connection goes.
    if (error == http::error::partial_message)
        return abort();
    int status = 400;
    if (error == http::error::header_limit)
        status = 431;
    else if (error == http::error::body_limit)
        status = 413;
    qCDebug(lcConnection) << "malformed request:" << error.message().c_str();
    m_deadline.expires_at(std::chrono::steady_clock::time_point::max());
    m_keepAlive = false;
    send(putFirstBytes(HttpResponse::text(status, "bad request")));
}

void HttpsConnection::send(const Answer &answer)
{
    m_file = answer.file;
    m_nextRead = answer.next;
    m_end = answer.end;
    m_unwritten = answer.total;
    m_readFailed = false;
    m_pieceReady = true;
    writePiece();
}

void HttpsConnection::continueBody()
{
    if (m_unwritten == 0) {
        m_file.reset();
        return finishResponse();
    }
    if (m_readFailed)
        return abort();
    if (m_pieceReady)
        writePiece();
    // Otherwise the piece being read continues the body when it arrives.
}

void HttpsConnection::readPiece()
{
    const int64_t offset = m_nextRead;
    const int64_t length = std::min(PieceBytes, m_end - offset);
    m_nextRead += length;
    net::post(m_workers, [self = shared_from_this(), offset, length] {
        const bool read = self->m_file->read(offset, length, self->m_end, self->m_readPiece.fill(size_t(length)));
        net::post(self->m_socket.get_executor(), [self, read] { self->onPieceRead(read); });
    });
}

void HttpsConnection::onPieceRead(bool read)
{
    if (m_ended)
        return;
    if (!read) {
        m_readFailed = true;
        if (!m_writing)
            abort();
        return;
    }
    m_pieceReady = true;
    if (!m_writing)
        writePiece();
}

void HttpsConnection::writePiece()
{
    std::swap(m_readPiece, m_writePiece);
    m_pieceReady = false;
    if (m_file && m_nextRead < m_end)
        readPiece();
    m_writing = true;
    setDeadline(WriteLimit);
    write(m_writePiece.bytes.get(), m_writePiece.size, [this] {
        m_writing = false;
        m_unwritten -= int64_t(m_writePiece.size);
        continueBody();
    });
}

// Writes all of [data, data + size), then runs `then` (not from within this call).
void HttpsConnection::write(const char *data, size_t size, std::function<void()> then)
{
    while (size > 0) {
        ERR_clear_error();
        // A write that has to wait is repeated with the same arguments, as OpenSSL requires.
        const int written = SSL_write(m_ssl.get(), data, int(std::min<size_t>(size, INT_MAX)));
        if (written > 0) {
            data += written;
            size -= size_t(written);
            continue;
        }
        const int error = SSL_get_error(m_ssl.get(), written);
        if (!wantsSocket(error))
            return abort();
        return awaitSocket(error, [this, data, size, then = std::move(then)]() mutable {
            write(data, size, std::move(then));
        });
    }
    // Queued rather than called, so that answers which go out at once, one after another,
    // never nest calls.
    net::post(m_socket.get_executor(), [self = shared_from_this(), then = std::move(then)] {
        if (!self->m_ended)
            then();
    });
}

void HttpsConnection::finishResponse()
{
    if (m_keepAlive)
        return readRequest();
    close();
}

// Sends close_notify and ends the sending side, then reads until the client closes too, so
// that nothing it still sends can make the system reset the connection before the client
// has read the answer.
void HttpsConnection::close()
{
    ERR_clear_error();
    SSL_shutdown(m_ssl.get());
    boost::system::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_send, ignored);
    setDeadline(ShutdownLimit);
    linger();
}

void HttpsConnection::linger()
{
    m_socket.async_wait(tcp::socket::wait_read, [self = shared_from_this()](boost::system::error_code error) {
        if (error || self->m_ended)
            return;
        char scratch[4096];
        for (;;) {
            self->m_socket.read_some(net::buffer(scratch), error);
            if (error == net::error::would_block)
                return self->linger();
            if (error)
                return self->abort(); // the client closed its side
        }
    });
}

// Ends the connection at once. The descriptor stays open (shut down) until the last work
// on this connection has let go of it, so that it can never name another connection.
void HttpsConnection::abort()
{
    if (m_ended)
        return;
    m_ended = true;
    m_deadline.cancel();
    boost::system::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_socket.cancel(ignored);
}
