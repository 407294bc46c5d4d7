#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <string_view>
#include <vector>

// A list of title records kept as the JSON text it arrived in: a list, or the sync answer
// {"movies":[...]} that holds one. The text is only cut into records, never decoded as a
// whole, so ingestion reads each record once, with its members in the order the backend
// wrote them, and a large answer never becomes a JSON document on the UI thread.
class TitleRecordList
{
public:
    TitleRecordList() = default;

    // The list in `json`; none when the text holds no list of records.
    static std::optional<TitleRecordList> fromJson(QByteArray json);
    // The same on a pool thread: cutting a sync answer of tens of megabytes takes longer
    // than a frame.
    static QCoro::Task<std::optional<TitleRecordList>> read(QByteArray json);

    qsizetype size() const { return qsizetype(m_records.size()); }
    bool isEmpty() const { return m_records.empty(); }

    // The JSON text of one record, a view into the whole text, which ends at textEnd().
    std::string_view record(qsizetype index) const { return m_records[size_t(index)]; }
    const char *textEnd() const { return m_json.constData() + m_json.size(); }

    // The records whose code is in `codes`, decoded, in list order. Records whose code
    // cannot be read are passed over; reading stops at the first record asked for that does
    // not decode as an object, and the records before it are returned.
    QJsonArray recordsWithCodes(const QSet<QString> &codes) const;

private:
    QByteArray m_json;  // never changed after the records were cut, so the views stay valid
    std::vector<std::string_view> m_records;
};
