/*
 * Serves HTTP from one poll loop and a pool of workers that share connections by handing over
 * ownership. A connection enters through acceptConnections, collects bytes in readFrom until
 * parseHead knows where the request ends, passes through dispatch to handle on a worker, and comes
 * back through giveBack and takeBackReturned. Only the loop closes connections, because the counts
 * of open ones are kept without a lock. The mutex-guarded queue and the wake pipe carry
 * connections from the workers to the loop. The socket must be bound, and useTls called if TLS is
 * wanted, before serve runs.
 */
#include "backend/EventLoopServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

// One client socket and the progress of its current request. Either the loop or a single worker
// holds it at a time, so its fields need no lock. Destroying it does not release the descriptor or
// the SSL object; close does that.
struct EventLoopServer::Connection
{
    int fd = -1;
    SSL *ssl = nullptr;
    bool handshakeDone = false;
    bool wantsWrite = false;      // TLS must send before it can go on
    bool requestStarted = false;  // the head clock runs
    // Set at the end of the client's input. A complete request already buffered is still answered.
    bool peerClosed = false;
    // Decided by the worker in handle and carried out by the loop in takeBackReturned.
    bool closeAfterAnswer = false;
    bool refused = false;         // answered with an error; input is dropped until the end
    // Also the key into m_perAddress, so it must stay the same from accept to close.
    std::string remoteAddress;
    int remotePort = 0;
    std::string localAddress;
    int localPort = 0;
    std::string buffer;           // received, not yet answered
    size_t requestEnd = 0;        // head and body of the first buffered request; 0 until its head is read
    // Its meaning follows the phase: handshake and head, idle wait, body, or linger after a
    // refusal. It is checked only while the connection is in m_waiting.
    Clock::time_point deadline;
    size_t served = 0;
};

// The buffered request for httplib's parser; answers go straight to the socket, waiting at
// most the write timeout each time the client does not take them.
class EventLoopServer::ConnectionStream : public httplib::Stream
{
public:
    ConnectionStream(Connection &connection, int writeTimeoutMs)
        : m_connection(connection)
        , m_writeTimeoutMs(writeTimeoutMs)
    {
    }

    // Answers from the buffer alone, since a worker gets the connection only after the whole
    // request has arrived.
    bool is_readable() const override { return m_read < m_connection.requestEnd; }
    bool is_writable() const override { return waitFor(POLLOUT); }

    // Copies from memory and returns 0 once the request is used up. With requestEnd 300 and 250
    // bytes read, asking for 100 gives 50, and the next call gives 0.
    ssize_t read(char *ptr, size_t size) override
    {
        // Never past this request: the rest belongs to the next one.
        const size_t count = std::min(size, m_connection.requestEnd - m_read);
        std::memcpy(ptr, m_connection.buffer.data() + m_read, count);
        m_read += count;
        return ssize_t(count);
    }

    // Returns after the first successful write, which may cover less than size, so the result has
    // to be checked for a remainder. -1 means that the connection failed or the client took
    // nothing within the timeout.
    ssize_t write(const char *ptr, size_t size) override
    {
        for (;;) {
            if (m_connection.ssl) {
                // SSL_write takes an int length, so a larger block is cut here and reported as a
                // partial write.
                const int written = SSL_write(m_connection.ssl, ptr, int(std::min<size_t>(size, INT_MAX)));
                if (written > 0)
                    return written;
                const int error = SSL_get_error(m_connection.ssl, written);
                // TLS may have to receive before it can send, so the wait is for the direction
                // OpenSSL names. The retry then repeats the same data, as OpenSSL requires.
                if ((error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ)
                    || !waitFor(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN))
                    return -1;
            } else {
                // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise
                // SIGPIPE, which ends the process by default.
                const ssize_t written = ::send(m_connection.fd, ptr, size, MSG_NOSIGNAL);
                if (written >= 0)
                    return written;
                if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !waitFor(POLLOUT))
                    return -1;
            }
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = m_connection.remoteAddress;
        port = m_connection.remotePort;
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = m_connection.localAddress;
        port = m_connection.localPort;
    }

    socket_t socket() const override { return m_connection.fd; }

private:
    // Blocks the calling worker, never the loop. The timeout applies to each call and starts again
    // after a signal, so it does not limit the whole answer.
    bool waitFor(short events) const
    {
        pollfd descriptor{m_connection.fd, events, 0};
        int ready;
        do {
            ready = ::poll(&descriptor, 1, m_writeTimeoutMs);
        } while (ready < 0 && errno == EINTR);
        return ready > 0 && !(descriptor.revents & (POLLERR | POLLNVAL));
    }

    // Borrowed: handle keeps the connection alive for longer than the stream.
    Connection &m_connection;
    const int m_writeTimeoutMs;
    // Stays between 0 and requestEnd, which keeps the unsigned subtraction in read from wrapping.
    size_t m_read = 0;
};

// Asks for numeric forms only, because a name lookup would block the loop. On failure host and
// port keep what they held.
static void numericAddress(const sockaddr_storage &address, socklen_t length, std::string &host, int &port)
{
    char text[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&address), length, text, sizeof text, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV)
        == 0) {
        host = text;
        port = std::atoi(service);
    }
}

// The size comparison must come first: std::equal is given no end for b and would otherwise read
// past it.
static bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Returns a view into the caller's text, valid only as long as that text. Blanks alone give an
// empty view, which parseHead refuses as a Content-Length.
static std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

EventLoopServer::EventLoopServer()
{
    // handle counts requests against this limit, so the hundredth answer on a connection is its
    // last.
    set_keep_alive_max_count(100);
}

EventLoopServer::~EventLoopServer()
{
    if (m_tls)
        SSL_CTX_free(m_tls);
}

// Loads everything into a new context and replaces m_tls only at the end, so a failed call leaves
// an earlier setup in place.
bool EventLoopServer::useTls(const std::string &certificateChainFile, const std::string &privateKeyFile)
{
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    if (!context)
        return false;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // Partial writes let SSL_write report progress before the whole block is sent. The second mode
    // lets a retry pass the same data from another address.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(context, certificateChainFile.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(context, privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(context) != 1) {
        // OpenSSL keeps errors in a queue per thread, and one left behind could distort a later
        // SSL_get_error.
        ERR_clear_error();
        SSL_CTX_free(context);
        return false;
    }
    if (m_tls)
        SSL_CTX_free(m_tls);
    m_tls = context;
    return true;
}

bool EventLoopServer::serve()
{
    const int listener = svr_sock_;
    // Both ends are non-blocking: the loop can drain the pipe until it is empty, and a worker
    // never hangs on a full one.
    int wake[2];
    if (listener < 0 || ::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    // The library listens with a backlog of 5: a burst of connections would be dropped and
    // retried by the kernel seconds later.
    ::listen(listener, SOMAXCONN);
    ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);

    // Every waiting connection is a descriptor: take what the system allows, keeping some
    // for files and the database.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // Raises the soft limit to the hard one, but to 65536 at most.
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
        // A limit of 65536 leaves 65280 connections and 1024 leaves 768. At 512 or below half is
        // used, so 256 gives 128 and the subtraction cannot wrap. If the limit cannot be read, the
        // default stays.
        m_maxConnections = files.rlim_cur > 512 ? size_t(files.rlim_cur) - 256 : size_t(files.rlim_cur) / 2;
    }
    m_workers.reset(new httplib::ThreadPool(Workers));

    std::vector<pollfd> descriptors;
    Clock::time_point acceptPausedUntil;
    for (;;) {
        const Clock::time_point before = Clock::now();
        const bool room = m_open < m_maxConnections;
        const bool paused = before < acceptPausedUntil;
        // Slot 0 is the wake pipe, slot 1 the listener, and slot i + 2 belongs to m_waiting[i].
        // That mapping holds only while m_waiting is unchanged, until the walk after poll is done.
        descriptors.clear();
        descriptors.push_back({m_wakeRead, POLLIN, 0});
        // poll ignores a negative descriptor and reports no events for it, so the slot keeps its
        // place while nothing is accepted.
        descriptors.push_back({room && !paused ? listener : -1, POLLIN, 0});
        // A paused listener is not polled, so the end of the pause must itself wake the loop.
        // Without room no timer is needed, since closing a connection is what makes room.
        Clock::time_point earliest = room && paused ? acceptPausedUntil : Clock::time_point::max();
        for (const auto &connection : m_waiting) {
            descriptors.push_back({connection->fd, short(connection->wantsWrite ? POLLOUT : POLLIN), 0});
            earliest = std::min(earliest, connection->deadline);
        }
        int timeoutMs = -1;
        // Rounds up, so 0.4 ms left waits 1 ms instead of spinning on a timeout of 0. A deadline
        // already past gives 0, and the wait is capped at a minute.
        if (earliest != Clock::time_point::max())
            timeoutMs = int(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(earliest - before).count(), 0, 60000));
        if (::poll(descriptors.data(), descriptors.size(), timeoutMs) < 0 && errno != EINTR)
            return false;

        // Taken again because poll may have slept for a long time.
        const Clock::time_point now = Clock::now();
        std::vector<std::unique_ptr<Connection>> waiting;
        for (size_t i = 0; i < m_waiting.size(); ++i) {
            std::unique_ptr<Connection> &connection = m_waiting[i];
            // Input is read before the deadline is checked, so a request whose last bytes have
            // just arrived is still served. Connections that are closed or dispatched leave an
            // empty pointer behind; the others move to the new list.
            if (descriptors[i + 2].revents != 0 && !readFrom(*connection, now))
                close(std::move(connection));
            else if (connection->requestEnd != 0 && connection->buffer.size() >= connection->requestEnd)
                dispatch(std::move(connection));
            else if (now >= connection->deadline)
                close(std::move(connection));
            else
                waiting.push_back(std::move(connection));
        }
        // Must precede the two calls below, which append to m_waiting and would otherwise lose
        // their connections here.
        m_waiting = std::move(waiting);

        if (descriptors[0].revents != 0) {
            char drained[256];
            // The pipe is emptied before the queue is taken. A connection returned after that
            // leaves a fresh byte, so the next poll wakes for it.
            while (::read(m_wakeRead, drained, sizeof drained) > 0) {
            }
            takeBackReturned(now);
        }
        // Out of descriptors below the limit: stop accepting for a moment rather than spin
        // on a listener that stays readable.
        if (descriptors[1].revents != 0 && !acceptConnections(now))
            acceptPausedUntil = now + 100ms;
    }
}

bool EventLoopServer::acceptConnections(Clock::time_point now)
{
    while (m_open < m_maxConnections) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        // The flags are set for the new socket itself, because Linux does not pass on the
        // listener's non-blocking mode.
        const int fd = ::accept4(svr_sock_, reinterpret_cast<sockaddr *>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // A client that gave up before it was accepted says nothing about the listener, so the
            // next one is tried.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // An empty accept queue ends up here too and counts as success; only a lack of
            // descriptors makes the loop pause.
            return errno != EMFILE && errno != ENFILE;
        }
        // An answer goes out as its head, then its body: with Nagle's algorithm on, the body's
        // last piece waits for the peer's delayed acknowledgement of the head, 40 ms on every
        // request after the first on a kept connection.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        numericAddress(address, length, connection->remoteAddress, connection->remotePort);
        int &fromAddress = m_perAddress[connection->remoteAddress];
        // This connection is not counted yet, so only its descriptor is closed. The member close
        // would take it off counts it never joined.
        if (fromAddress >= MaxConnectionsPerAddress) {
            ::close(fd);
            continue;
        }
        // From here on the connection must end through the member close, which gives back both
        // counts.
        ++fromAddress;
        ++m_open;
        sockaddr_storage local{};
        socklen_t localLength = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) == 0)
            numericAddress(local, localLength, connection->localAddress, connection->localPort);
        // The clock runs from the accept, so the first byte does not extend the time for handshake
        // and head.
        connection->requestStarted = true;
        connection->deadline = now + HeadTimeout;
        if (m_tls) {
            connection->ssl = SSL_new(m_tls);
            if (!connection->ssl) {
                close(std::move(connection));
                continue;
            }
            SSL_set_fd(connection->ssl, fd);
            // Selects the server's role, which SSL_do_handshake needs to know.
            SSL_set_accept_state(connection->ssl);
        }
        m_waiting.push_back(std::move(connection));
    }
    return true;
}

// Takes the handshake as far as it goes, then reads until the socket is empty or the buffer full,
// then examines the head. It does not dispatch: both callers compare requestEnd with the buffer
// size afterwards.
bool EventLoopServer::readFrom(Connection &connection, Clock::time_point now)
{
    if (connection.ssl && !connection.handshakeDone) {
        const int done = SSL_do_handshake(connection.ssl);
        if (done != 1) {
            const int error = SSL_get_error(connection.ssl, done);
            ERR_clear_error();
            connection.wantsWrite = error == SSL_ERROR_WANT_WRITE;
            // An unfinished handshake keeps the connection waiting for the direction TLS asked
            // for; another error closes it.
            return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
        }
        // Goes on to read at once, since the first request may already lie inside OpenSSL, where
        // poll does not see it.
        connection.handshakeDone = true;
        connection.wantsWrite = false;
    }
    // Room for one complete request and a little of the next; a larger request is refused
    // by its head.
    const size_t room = MaxHeadBytes + payload_max_length_ + 64 * 1024;
    char chunk[16 * 1024];
    connection.wantsWrite = false;
    if (connection.refused)
        connection.buffer.clear();
    // With a payload limit of 1 MiB, reading stops once 1104 KiB are buffered, which the last
    // chunk may overshoot by less than 16 KiB.
    while (connection.buffer.size() < room && !connection.peerClosed) {
        ssize_t received;
        if (connection.ssl) {
            received = SSL_read(connection.ssl, chunk, int(sizeof chunk));
            if (received <= 0) {
                const int error = SSL_get_error(connection.ssl, int(received));
                ERR_clear_error();
                if (error == SSL_ERROR_WANT_READ)
                    break;
                if (error == SSL_ERROR_WANT_WRITE) {
                    connection.wantsWrite = true;
                    break;
                }
                // An orderly TLS close is treated like the end of a plain connection; other errors
                // drop it without an answer.
                if (error != SSL_ERROR_ZERO_RETURN)
                    return false;
                received = 0;
            }
        } else {
            received = ::recv(connection.fd, chunk, sizeof chunk, 0);
            if (received < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                return false;
            }
        }
        if (received == 0) {
            connection.peerClosed = true;
            break;
        }
        // The first byte after an idle wait ends IdleTimeout and starts the limit for the head.
        // Later bytes do not extend it.
        if (!connection.requestStarted) {
            connection.requestStarted = true;
            connection.deadline = now + HeadTimeout;
        }
        if (!connection.refused)
            connection.buffer.append(chunk, size_t(received));
    }
    // Runs again with each read until the head is complete, and not after that, so arriving body
    // data cannot renew the body's deadline.
    if (connection.requestEnd == 0 && !connection.refused)
        parseHead(connection, now);
    // Keeps a refused connection until the client closes or LingerTimeout passes.
    if (connection.refused)
        return !connection.peerClosed;
    const bool complete = connection.requestEnd != 0 && connection.buffer.size() >= connection.requestEnd;
    // A client that closed its side after a complete request still gets the answer.
    return complete || !connection.peerClosed;
}

// Leaves requestEnd at 0 when more bytes are needed, sets it when the head is valid, or refuses
// the request.
void EventLoopServer::parseHead(Connection &connection, Clock::time_point now)
{
    // Views into the connection's buffer, which refuse clears; each refusal must therefore be
    // followed by a return.
    const std::string_view buffer(connection.buffer);
    const size_t blankLine = buffer.find("\r\n\r\n");
    if (blankLine == std::string_view::npos || blankLine > MaxHeadBytes) {
        if (buffer.size() <= MaxHeadBytes)
            return;
        refuse(connection, "431 Request Header Fields Too Large", now);
        return;
    }
    size_t contentLength = 0;
    bool hasLength = false;
    // Starts after the request line. For "GET / HTTP/1.1" and "Host: a", the first header is at 16
    // and ends at 23, which is blankLine; line then becomes 25 and the loop stops.
    for (size_t line = buffer.find("\r\n") + 2; line < blankLine + 2;) {
        const size_t lineEnd = buffer.find("\r\n", line);
        const std::string_view header = buffer.substr(line, lineEnd - line);
        line = lineEnd + 2;
        const size_t colon = header.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = header.substr(0, colon);
        const std::string_view value = trimmed(header.substr(colon + 1));
        // A chunked body has no length to wait for; no client of this server sends one.
        if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            refuse(connection, "411 Length Required", now);
            return;
        }
        if (equalsIgnoringCase(name, "Content-Length")) {
            // A repeated length is refused even if equal, so that the end of the request is never
            // in doubt. Fifteen digits at most keep stoull and the deadline arithmetic below from
            // overflowing.
            if (hasLength || value.empty() || value.size() > 15
                || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                refuse(connection, "400 Bad Request", now);
                return;
            }
            contentLength = std::stoull(std::string(value));
            hasLength = true;
        }
    }
    if (contentLength > payload_max_length_) {
        refuse(connection, "413 Payload Too Large", now);
        return;
    }
    // The 4 is the blank line's own "\r\n\r\n": a head ending at 100 with a body of 20 gives 124.
    connection.requestEnd = blankLine + 4 + contentLength;
    // A body of 1 MiB gets 10 s plus 16 s. Without a body the head's deadline stays.
    if (contentLength > 0)
        connection.deadline = now + BodyTimeout + std::chrono::milliseconds(contentLength * 1000 / (64 * 1024));
}

void EventLoopServer::refuse(Connection &connection, const char *statusLine, Clock::time_point now)
{
    const std::string answer = std::string("HTTP/1.1 ") + statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // One attempt: a client that does not take a short answer at once does not get it.
    if (connection.ssl) {
        SSL_write(connection.ssl, answer.data(), int(answer.size()));
        ERR_clear_error();
    } else {
        ::send(connection.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(connection.fd, SHUT_WR);
    }
    // Later input is now dropped, and requestEnd stays 0, so the connection cannot reach a worker.
    connection.refused = true;
    connection.buffer.clear();
    connection.deadline = now + LingerTimeout;
}

void EventLoopServer::dispatch(std::unique_ptr<Connection> connection)
{
    // The queued task must be copyable, which a lambda holding a unique_ptr is not, so ownership
    // travels as a raw pointer until handle takes it again.
    Connection *raw = connection.release();
    m_workers->enqueue([this, raw] { handle(std::unique_ptr<Connection>(raw)); });
}

// Runs on a worker. Whatever happens to the request, the connection goes back to the loop, which
// alone can close and uncount it.
void EventLoopServer::handle(std::unique_ptr<Connection> connection)
{
    const bool lastRequest = connection->peerClosed || ++connection->served >= keep_alive_max_count_;
    bool clientAskedToClose = false;
    bool answered = false;
    try {
        ConnectionStream stream(*connection, int(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
        // lastRequest tells httplib to announce the close in its answer; clientAskedToClose
        // reports the client's own wish.
        answered = process_request(stream, lastRequest, clientAskedToClose, {});
    } catch (...) {
        answered = false;
    }
    // Removes just this request; bytes of a following one stay for takeBackReturned. This needs
    // requestEnd, so it comes before the reset.
    connection->buffer.erase(0, connection->requestEnd);
    // A kept-alive connection should not keep the room of a large body it no longer needs.
    if (connection->buffer.capacity() > 64 * 1024)
        connection->buffer.shrink_to_fit();
    connection->requestEnd = 0;
    connection->closeAfterAnswer = !answered || lastRequest || clientAskedToClose;
    giveBack(std::move(connection));
}

void EventLoopServer::giveBack(std::unique_ptr<Connection> connection)
{
    {
        // Queued before the wake byte is written, so the loop finds the connection when it wakes.
        // The worker must not touch it afterwards.
        std::lock_guard lock(m_returnedMutex);
        m_returned.push_back(std::move(connection));
    }
    // The result of the write can be ignored: if the pipe is full, unread bytes will wake the loop
    // anyway.
    const char wake = 1;
    (void)!::write(m_wakeWrite, &wake, 1);
}

void EventLoopServer::takeBackReturned(Clock::time_point now)
{
    std::deque<std::unique_ptr<Connection>> returned;
    {
        std::lock_guard lock(m_returnedMutex);
        // Swapping keeps the lock short; the reads and closes below run without holding up
        // workers.
        returned.swap(m_returned);
    }
    for (std::unique_ptr<Connection> &connection : returned) {
        if (connection->closeAfterAnswer) {
            close(std::move(connection));
            continue;
        }
        // Leftover bytes mean the next request has begun, so it gets the head's limit instead of
        // the idle one.
        connection->requestStarted = !connection->buffer.empty();
        connection->deadline = now + (connection->requestStarted ? HeadTimeout : IdleTimeout);
        // The next request may be buffered already, here or inside TLS, where no poll
        // would report it.
        if (!readFrom(*connection, now))
            close(std::move(connection));
        else if (connection->requestEnd != 0 && connection->buffer.size() >= connection->requestEnd)
            dispatch(std::move(connection));
        else
            m_waiting.push_back(std::move(connection));
    }
}

void EventLoopServer::close(std::unique_ptr<Connection> connection)
{
    if (connection->ssl) {
        // Sends the TLS closing notice without waiting for the client's.
        if (connection->handshakeDone)
            SSL_shutdown(connection->ssl);
        SSL_free(connection->ssl);
        ERR_clear_error();
    }
    ::close(connection->fd);
    const auto count = m_perAddress.find(connection->remoteAddress);
    // Entries that reach zero are removed, or the map would keep every address ever seen.
    if (count != m_perAddress.end() && --count->second <= 0)
        m_perAddress.erase(count);
    --m_open;
}
