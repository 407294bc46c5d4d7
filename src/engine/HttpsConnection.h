#pragma once

#include "engine/HttpExchange.h"
#include "engine/HttpsServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>

#include <openssl/ssl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One client connection of HttpsServer: TLS handshake, then requests one after another
// (kept alive), each answered by the server's handler on a worker thread.
//
// OpenSSL works on the non-blocking socket itself and the connection waits for the socket
// to become ready when it asks to, so no thread ever waits on a client, and the bytes of an
// answer are encrypted straight from the piece they were read into. Every wait on the
// client has a time limit.
//
// A file body is streamed with one piece read ahead: while a piece is written to the
// client, a worker reads the next one. A read that fails ends the connection, so the
// client sees a body shorter than its Content-Length rather than a wrong one.
class HttpsConnection : public std::enable_shared_from_this<HttpsConnection>
{
public:
    HttpsConnection(boost::asio::ip::tcp::socket socket, SSL_CTX *tls, const HttpsServer::Handler &handler,
                    boost::asio::thread_pool::executor_type workers);

    void start();

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    // A reusable piece of an answer; its bytes are not initialised before they are filled.
    struct Piece
    {
        std::unique_ptr<char[]> bytes;
        size_t capacity = 0;
        size_t size = 0;

        char *fill(size_t length); // room for `length` bytes, which become the contents
    };
    // Where the rest of an answer's file body is, once its first bytes are in m_readPiece.
    struct Answer
    {
        std::shared_ptr<StoredFile> file;
        int64_t next = 0;  // first byte of the file not yet read
        int64_t end = 0;   // end of the range served
        int64_t total = 0; // bytes of head and body
    };

    void setDeadline(std::chrono::steady_clock::duration limit);
    // Runs `next` once the socket is ready for what OpenSSL's `sslError` asks for.
    void awaitSocket(int sslError, std::function<void()> next);

    void handshake();
    void readRequest();
    void parseRequest();
    bool readMore();
    void onRequest();
    std::optional<HttpResponse> respond(const HttpRequest &request, bool mayWait) const;
    Answer putFirstBytes(const HttpResponse &response);
    StoredFile::Outcome readFirstPiece(const HttpResponse &response, const Answer &answer, bool mayWait);
    std::string headOf(const HttpResponse &response) const;
    void refuseMalformed(boost::beast::error_code error);
    void send(const Answer &answer);
    void continueBody();
    void readPiece();
    void onPieceRead(bool read);
    void writePiece();
    void write(const char *data, size_t size, std::function<void()> then);
    void finishResponse();
    void close();
    void linger();
    void abort();

    boost::asio::ip::tcp::socket m_socket;
    SSL_CTX *const m_tls;
    std::unique_ptr<SSL, decltype(&SSL_free)> m_ssl;
    boost::asio::steady_timer m_deadline;
    const HttpsServer::Handler &m_handler;
    boost::asio::thread_pool::executor_type m_workers;

    boost::beast::flat_buffer m_in;
    std::optional<Parser> m_parser;
    bool m_continueSent = false;
    std::string m_interim; // a "100 Continue" answer
    int m_requests = 0;
    bool m_keepAlive = false;
    bool m_http10 = false;
    bool m_ended = false;

    // The answer being written: a worker fills m_readPiece (the head and the first bytes,
    // then each further piece of a file body) while m_writePiece goes out.
    std::shared_ptr<StoredFile> m_file;
    int64_t m_nextRead = 0;
    int64_t m_end = 0;
    int64_t m_unwritten = 0; // head and body bytes
    Piece m_readPiece;
    Piece m_writePiece;
    bool m_pieceReady = false;
    bool m_readFailed = false;
    bool m_writing = false;
};
