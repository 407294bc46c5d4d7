// How failed function answers become errors, for each of the three call forms.
#include "services/CloudFunctionsClient.h"


#include <QTest>

using namespace Qt::StringLiterals;

// Feeds an HTTP status and a raw body to one static mapping at a time, without any network. The
// forms differ mainly in their fallbacks: a signed call says "HTTP Error" and may append the body,
// an open call says "Server Error" without it, and a plain call says "Lỗi server" with it and is
// checked for its message only.
class CloudFunctionsErrorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signedCallMapping_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // A textual reason needs no error member: it becomes the message unchanged, under the
        // client's own quota code.
        QTest::addRow("quota reason") << 429 << QByteArray(R"({"reason":"LIMIT_REACHED: hết lượt"})")
                                      << u"quota-exceeded"_s << u"LIMIT_REACHED: hết lượt"_s;
        // An error object supplies both parts, its status as the code and its message as the text.
        // The server's upper-case INTERNAL stays distinct from the lower-case fallback used in the
        // rows below.
        QTest::addRow("error object") << 500 << QByteArray(R"({"error":{"message":"boom","status":"INTERNAL"}})")
                                      << u"INTERNAL"_s << u"boom"_s;
        QTest::addRow("error text") << 403 << QByteArray(R"({"error":"Bị chặn"})") << u"internal"_s << u"Bị chặn"_s;
        // A JSON object that merely lacks the error member gives the bare status number. A body
        // that is not an object, as in the next row, is appended after a colon.
        QTest::addRow("no error member") << 502 << QByteArray(R"({"x":1})") << u"internal"_s << u"HTTP Error 502"_s;
        QTest::addRow("html page") << 500 << QByteArray("<html>oops</html>") << u"internal"_s
                                   << u"HTTP Error 500: <html>oops</html>"_s;
        // An empty body takes the same path as the HTML page, so the expected text ends in a colon
        // and a space with nothing after them.
        QTest::addRow("empty body") << 503 << QByteArray() << u"internal"_s << u"HTTP Error 503: "_s;
        QTest::addRow("array body") << 500 << QByteArray("[1]") << u"internal"_s << u"HTTP Error 500: [1]"_s;
        // A member of the wrong type is handled like an unreadable body: the raw text is appended
        // even though it is a valid JSON object.
        QTest::addRow("numeric reason") << 429 << QByteArray(R"({"reason":5})") << u"internal"_s
                                        << uR"(HTTP Error 429: {"reason":5})"_s;
        // The message is still usable here and takes the place of "HTTP Error 500" as the prefix,
        // while the unusable status leaves the fallback code and brings in the raw body.
        QTest::addRow("status not a text") << 500 << QByteArray(R"({"error":{"message":"m","status":13}})")
                                           << u"internal"_s << uR"(m: {"error":{"message":"m","status":13}})"_s;
        QTest::addRow("error a number") << 500 << QByteArray(R"({"error":7})") << u"internal"_s
                                        << uR"(HTTP Error 500: {"error":7})"_s;
        // A 2xx status other than 200 still maps to an error, and the result in the body is
        // ignored.
        QTest::addRow("other 2xx") << 201 << QByteArray(R"({"result":1})") << u"internal"_s << u"HTTP Error 201"_s;
    }

    void signedCallMapping()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const FunctionError error = CloudFunctionsClient::signedCallError(status, body);
        // QTEST compares with the current row's column of that name, so the expected values need
        // no QFETCH.
        QTEST(error.code(), "code");
        QTEST(error.message(), "message");
    }

    void openCallMapping_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addRow("error object") << 400 << QByteArray(R"({"error":{"message":"Thiếu","status":"INVALID_ARGUMENT"}})")
                                      << u"INVALID_ARGUMENT"_s << u"Thiếu"_s;
        // Two routes lead to resource-exhausted: this status, or LIMIT inside the message as in
        // the next row, which overrides both the 403 and PERMISSION_DENIED. Other statuses such as
        // INVALID_ARGUMENT pass through unchanged.
        QTest::addRow("exhausted status") << 429 << QByteArray(R"({"error":{"message":"x","status":"RESOURCE_EXHAUSTED"}})")
                                          << u"resource-exhausted"_s << u"x"_s;
        QTest::addRow("LIMIT in message, any status")
            << 403 << QByteArray(R"({"error":{"message":"DEVICE_LIMIT_REACHED","status":"PERMISSION_DENIED"}})")
            << u"resource-exhausted"_s << u"DEVICE_LIMIT_REACHED"_s;
        QTest::addRow("message only") << 500 << QByteArray(R"({"error":{"message":"m"}})") << u"internal"_s << u"m"_s;
        // An error object without a message falls back to the same text as an HTML page; neither
        // adds the body.
        QTest::addRow("no error text") << 500 << QByteArray(R"({"error":{}})") << u"internal"_s << u"Server Error 500"_s;
        QTest::addRow("html page") << 500 << QByteArray("<html/>") << u"internal"_s << u"Server Error 500"_s;
        // A status of the wrong type costs only the code. The message stays "m", where the signed
        // form would append the whole body.
        QTest::addRow("status not a text") << 500 << QByteArray(R"({"error":{"message":"m","status":1}})")
                                           << u"internal"_s << u"m"_s;
    }

    void openCallMapping()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const FunctionError error = CloudFunctionsClient::openCallError(status, body);
        QTEST(error.code(), "code");
        QTEST(error.message(), "message");
    }

    void plainCallMapping_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The status inside the error object has no effect on the text, and this form has no code
        // column to check.
        QTest::addRow("error object") << 429 << QByteArray(R"({"error":{"message":"quá giới hạn","status":"X"}})")
                                      << u"quá giới hạn"_s;
        QTest::addRow("error text") << 400 << QByteArray(R"({"error":"sai"})") << u"sai"_s;
        QTest::addRow("html page") << 500 << QByteArray("<h1>x</h1>") << u"Lỗi server (500): <h1>x</h1>"_s;
        // Whenever no error text can be read, the body is appended as received, be it HTML, an
        // empty object or a message that is a number.
        QTest::addRow("no error member") << 500 << QByteArray("{}") << u"Lỗi server (500): {}"_s;
        QTest::addRow("message a number") << 500 << QByteArray(R"({"error":{"message":3}})")
                                          << uR"(Lỗi server (500): {"error":{"message":3}})"_s;
    }

    void plainCallMapping()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QTEST(CloudFunctionsClient::plainCallError(status, body).message(), "message");
    }

    // Known answers, worked out apart from the client's code: "T:" + SHA-256 hex of the UTF-8
    // of name + T + API key.
    void signatureIsTimeAndDigest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("timeMs");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("signature");
        // The time appears twice, in clear before the colon and inside the digest: the hashed text
        // here is "confirmView1700000000123key".
        QTest::addRow("ascii") << u"confirmView"_s << qint64(1700000000123) << u"key"_s
                               << u"1700000000123:091b10196b0caba832e942ad923a02494dbbb1679b67f0f1da09641eae2549aa"_s;
        // The accented letters make the encoding count: hashing Latin-1 or UTF-16 bytes would give
        // another digest, while the ASCII row could not tell Latin-1 from UTF-8.
        QTest::addRow("non-ascii key") << u"requestPlaybackAccess"_s << qint64(1765843200000) << u"Khóa-API"_s
                                       << u"1765843200000:5d62ea8e79c3eda3b173eea6719884c5c0fb70d5db7a868378a0a3eb5bd88289"_s;
    }
    void signatureIsTimeAndDigest()
    {
        QFETCH(QString, name);
        QFETCH(qint64, timeMs);
        QFETCH(QString, apiKey);
        QTEST(CloudFunctionsClient::signature(name, timeMs, apiKey), "signature");
    }
};

// The mappings are pure functions, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(CloudFunctionsErrorsTest)
#include "CloudFunctionsErrorsTest.moc"
