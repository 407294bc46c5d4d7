#include "data/TitleRecordList.h"

#include "data/DatabaseError.h"
#include "data/RecordParsing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cstring>
#include <string>
#include <unordered_set>

namespace {

// Cuts a body into its records without indexing all of it: only strings and nesting
// are followed here, and every record's own JSON is checked when it is parsed.
class RecordScanner
{
public:
    explicit RecordScanner(QByteArrayView body)
        : m_at(body.data())
        , m_end(body.data() + body.size())
    {
    }

    // The records of a list, or of the "movies" list of an object.
    std::vector<std::string_view> records()
    {
        std::vector<std::string_view> records;
        skipSpace();
        if (peek() == '{')
            findMovies();
        else if (peek() != '[')
            fail("expected a list of records or an object holding \"movies\"");
        ++m_at;
        skipSpace();
        if (peek() == ']')
            return records;
        for (;;) {
            const char *start = m_at;
            skipValue();
            records.emplace_back(start, size_t(m_at - start));
            skipSpace();
            if (peek() == ']')
                return records;
            expect(',');
            skipSpace();
        }
    }

private:
    [[noreturn]] static void fail(const char *problem)
    {
        throw DatabaseError(std::string("malformed title list: ") + problem);
    }

    char peek() const { return m_at < m_end ? *m_at : '\0'; }

    void expect(char c)
    {
        if (peek() != c)
            fail("unexpected character or end of text");
        ++m_at;
    }

    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // Moves past a string; m_at is on its opening quote. Strings hold most of the text, so
    // the closing quote is searched for with memchr.
    void skipString()
    {
        const char *from = m_at + 1;
        for (;;) {
            const auto *quote = static_cast<const char *>(std::memchr(from, '"', size_t(m_end - from)));
            if (!quote)
                fail("unexpected end of text");
            const char *escapes = quote;
            while (escapes > from && escapes[-1] == '\\')
                --escapes;
            from = quote + 1;
            if ((quote - escapes) % 2 == 0)
                break;  // not escaped
        }
        m_at = from;
    }

    void skipValue()
    {
        const char first = peek();
        if (first == '"') {
            skipString();
        } else if (first == '{' || first == '[') {
            skipCompound();
        } else {
            const char *start = m_at;
            while (m_at < m_end && !std::strchr(",]} \n\r\t", *m_at))
                ++m_at;
            if (m_at == start)
                fail("missing value");
        }
    }

    // Moves past a list or object by counting its brackets, jumping over strings.
    void skipCompound()
    {
        int depth = 0;
        while (m_at < m_end) {
            switch (*m_at) {
            case '"':
                skipString();
                continue;
            case '{':
            case '[':
                ++depth;
                break;
            case '}':
            case ']':
                if (--depth == 0) {
                    ++m_at;
                    return;
                }
                break;
            default:
                break;
            }
            ++m_at;
        }
        fail("unexpected end of text");
    }

    // Moves to the "movies" member's value, which must be a list.
    void findMovies()
    {
        ++m_at;
        for (;;) {
            skipSpace();
            if (peek() != '"')
                fail("no \"movies\" list");
            const char *key = m_at;
            skipString();
            const bool isMovies = std::string_view(key, size_t(m_at - key)) == "\"movies\"";
            skipSpace();
            expect(':');
            skipSpace();
            if (isMovies) {
                if (peek() != '[')
                    fail("\"movies\" is not a list");
                return;
            }
            skipValue();
            skipSpace();
            expect(',');
        }
    }

    const char *m_at;
    const char *m_end;
};

}

std::optional<TitleRecordList> TitleRecordList::fromJson(QByteArray json)
{
    TitleRecordList list;
    list.m_json = std::move(json);
    try {
        list.m_records = RecordScanner(list.m_json).records();
    } catch (const DatabaseError &) {
        return std::nullopt;
    }
    return list;
}

QCoro::Task<std::optional<TitleRecordList>> TitleRecordList::read(QByteArray json)
{
    co_return co_await QtConcurrent::run(&TitleRecordList::fromJson, std::move(json));
}

QJsonArray TitleRecordList::recordsWithCodes(const QSet<QString> &codes) const
{
    std::unordered_set<std::string> wanted;
    for (const QString &code : codes)
        wanted.insert(code.toStdString());
    QJsonArray found;
    simdjson::ondemand::parser parser;
    simdjson::padded_string copy;
    for (const std::string_view record : m_records) {
        // Only the code is looked at; the records asked for are decoded whole.
        simdjson::ondemand::document document;
        std::string_view code;
        if (iterateRecord(parser, record, textEnd(), copy).get(document)
            || document.find_field_unordered("code").get_string().get(code)
            || !wanted.contains(std::string(code)))
            continue;
        const QJsonDocument decoded = QJsonDocument::fromJson(QByteArray(record.data(), qsizetype(record.size())));
        if (!decoded.isObject())
            break;
        found.append(decoded.object());
    }
    return found;
}
