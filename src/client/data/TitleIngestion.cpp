#include "data/TitleIngestion.h"

#include "data/DatabaseError.h"
#include "data/RecordParsing.h"
#include "data/SqliteConnection.h"
#include "data/SqliteStatement.h"
#include "data/SqliteTransaction.h"
#include "data/TitleRecordList.h"
#include "data/VietnameseFold.h"
#include "services/SecurityBridge.h"

#include <QtNumeric>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

const QStringList TitleIngestion::Columns = {
    QStringLiteral("code"),           QStringLiteral("name_vi"),          QStringLiteral("name_vi_no_accent"),
    QStringLiteral("name_en"),        QStringLiteral("group_name"),       QStringLiteral("thumbnail_1"),
    QStringLiteral("thumbnail_2"),    QStringLiteral("cover_art"),        QStringLiteral("linked"),
    QStringLiteral("year"),           QStringLiteral("genres"),           QStringLiteral("format"),
    QStringLiteral("f_audio"),        QStringLiteral("f_video"),          QStringLiteral("total_seasons"),
    QStringLiteral("current_season"), QStringLiteral("season"),           QStringLiteral("status"),
    QStringLiteral("episode_count"),  QStringLiteral("description"),      QStringLiteral("available_episodes"),
    QStringLiteral("episode_labels"), QStringLiteral("view_count"),       QStringLiteral("arlet"),
    QStringLiteral("last_updated_ms"), QStringLiteral("versions_json"),   QStringLiteral("available_labels"),
    QStringLiteral("tester_labels"),  QStringLiteral("episode_maps_json"), QStringLiteral("episode_groups_json"),
};

namespace {

namespace od = simdjson::ondemand;
using Value = TitleIngestion::Value;

constexpr std::string_view AvailablePrefix = "available_label_";
constexpr std::string_view TesterPrefix = "tester_label_";

QByteArray bytesOf(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

[[noreturn]] void malformed(std::string_view code, std::string_view problem)
{
    throw DatabaseError("malformed title record \"" + std::string(code) + "\": " + std::string(problem));
}

[[noreturn]] void notJson(simdjson::error_code error)
{
    throw DatabaseError(std::string("malformed title record: ") + simdjson::error_message(error));
}

// The value of a simdjson result; its error, if any, is thrown as a malformed record.
template <typename T, typename Result>
T need(Result &&result)
{
    T value{};
    if (const simdjson::error_code error = std::forward<Result>(result).get(value))
        notJson(error);
    return value;
}

// One member of a record as read in the single pass over it.
struct Field
{
    enum Kind { Absent, Null, Text, Integer, Real, Boolean, Compound };
    Kind kind = Absent;
    std::string_view text;  // Text: the string, pointing into the parser's buffer
    QByteArray json;        // Compound: the list or object as compact JSON
    qint64 integer = 0;     // Integer; Boolean as 0 or 1; Compound: a change time read from it
    double real = 0;

    bool isPresent() const { return kind != Absent && kind != Null; }
};

void readNumber(od::value &value, Field &field)
{
    od::number number = need<od::number>(value.get_number());
    switch (number.get_number_type()) {
    case od::number_type::signed_integer:
        field.kind = Field::Integer;
        field.integer = number.get_int64();
        return;
    case od::number_type::unsigned_integer:
        field.kind = Field::Real;  // beyond qint64
        field.real = double(number.get_uint64());
        return;
    case od::number_type::floating_point_number:
        break;
    }
    // A whole number written with decimals or an exponent counts as an integer.
    const double real = number.get_double();
    constexpr double Limit = 9223372036854775808.0;  // 2^63
    if (std::trunc(real) == real && real >= -Limit && real < Limit) {
        field.kind = Field::Integer;
        field.integer = qint64(real);
    } else {
        field.kind = Field::Real;
        field.real = real;
    }
}

QByteArray compactJson(od::value &value)
{
    const std::string_view raw = need<std::string_view>(simdjson::to_json_string(value));
    QByteArray json(qsizetype(raw.size()), Qt::Uninitialized);
    size_t length = 0;
    if (const simdjson::error_code error = simdjson::minify(raw.data(), raw.size(), json.data(), length))
        notJson(error);
    json.truncate(qsizetype(length));
    return json;
}

Field readField(od::value value)
{
    Field field;
    switch (need<od::json_type>(value.type())) {
    case od::json_type::string:
        field.kind = Field::Text;
        field.text = need<std::string_view>(value.get_string());
        break;
    case od::json_type::number:
        readNumber(value, field);
        break;
    case od::json_type::boolean:
        field.kind = Field::Boolean;
        field.integer = need<bool>(value.get_bool()) ? 1 : 0;
        break;
    case od::json_type::null:
        if (!need<bool>(value.is_null()))
            notJson(simdjson::N_ATOM_ERROR);
        field.kind = Field::Null;
        break;
    case od::json_type::array:
    case od::json_type::object:
        field.kind = Field::Compound;
        field.json = compactJson(value);
        break;
    }
    return field;
}

QByteArray shortestReal(double real)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::general);
    return QByteArray(buffer, result.ptr - buffer);
}

// The text form of a value: a string as it is, a whole number without decimals, other
// numbers in shortest form, true/false/null as words, lists and objects as compact JSON.
QByteArray textForm(const Field &field)
{
    switch (field.kind) {
    case Field::Text:
        return bytesOf(field.text);
    case Field::Integer:
        return QByteArray::number(field.integer);
    case Field::Real:
        return shortestReal(field.real);
    case Field::Boolean:
        return field.integer ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case Field::Compound:
        return field.json;
    case Field::Absent:
    case Field::Null:
        break;
    }
    return QByteArrayLiteral("null");
}

// The change time an object holds: an integer `_seconds` times 1000, else 0.
qint64 secondsOfTimestamp(od::value value)
{
    od::object object = need<od::object>(value.get_object());
    for (auto member : object) {
        od::field entry = need<od::field>(std::move(member));
        if (need<std::string_view>(entry.unescaped_key()) != "_seconds")
            continue;
        const Field seconds = readField(entry.value());
        qint64 milliseconds = 0;
        if (seconds.kind != Field::Integer || qMulOverflow(seconds.integer, qint64(1000), &milliseconds))
            return 0;
        return milliseconds;
    }
    return 0;
}

// A change time: an object stands for the time it holds, anything else is kept as read.
Field readTimeField(od::value value)
{
    if (need<od::json_type>(value.type()) != od::json_type::object)
        return readField(value);
    Field field;
    field.kind = Field::Compound;
    field.integer = secondsOfTimestamp(value);
    return field;
}

qint64 changeTime(const Field &field)
{
    switch (field.kind) {
    case Field::Integer:
    case Field::Compound:
        return field.integer;
    case Field::Text: {
        // Digits with an optional sign, spaces around allowed; 0 when it does not parse.
        std::string_view text = field.text;
        while (!text.empty() && std::isspace(uchar(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::isspace(uchar(text.back())))
            text.remove_suffix(1);
        if (text.starts_with('+'))
            text.remove_prefix(1);
        qint64 value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty() ? value : 0;
    }
    default:
        return 0;
    }
}

bool needsEscape(char c)
{
    return c == '"' || c == '\\' || uchar(c) < 0x20;
}

// Appends `prefix` + `text` as a JSON string. Labels seldom need escapes, so runs of plain
// characters are copied whole.
void appendJsonString(std::string &out, std::string_view text, std::string_view prefix = {})
{
    out += '"';
    out += prefix;
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!needsEscape(c))
            continue;
        out.append(text, runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uchar(c)));
            out += escape;
        }
        }
    }
    out.append(text, runStart);
    out += '"';
}

// The JSON text of a value: a string quoted, anything else as its text form.
QByteArray jsonEncoding(const Field &field)
{
    if (field.kind != Field::Text)
        return textForm(field);
    std::string json;
    appendJsonString(json, field.text);
    return QByteArray::fromStdString(json);
}

// One episode label with its sort key.
struct Label
{
    std::string_view text;
    qint64 number;     // the leading digits, 999999 when none
    qsizetype length;  // the label's length in UTF-16 units
};

constexpr qint64 NoLeadingNumber = 999999;

Label labelOf(std::string_view text)
{
    qint64 number = 0;
    size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        // Saturate instead of overflowing on absurdly long digit runs.
        number = number > (std::numeric_limits<qint64>::max() - 9) / 10 ? std::numeric_limits<qint64>::max()
                                                                         : number * 10 + (text[digits] - '0');
    }
    qsizetype length = 0;
    for (const char c : text) {
        const auto byte = uchar(c);
        if ((byte & 0xC0) != 0x80)
            length += byte >= 0xF0 ? 2 : 1;  // four-byte sequences are surrogate pairs
    }
    return {text, digits > 0 ? number : NoLeadingNumber, length};
}

// The elements of a list by their text forms; forms that are not plain strings are kept
// in `spare`, which holds them for as long as the labels are used.
std::vector<Label> labelsOf(od::array array, std::deque<QByteArray> &spare)
{
    std::vector<Label> labels;
    for (auto element : array) {
        const Field field = readField(need<od::value>(std::move(element)));
        if (field.kind == Field::Text) {
            labels.push_back(labelOf(field.text));
        } else {
            const QByteArray &form = spare.emplace_back(textForm(field));
            labels.push_back(labelOf(std::string_view(form.constData(), size_t(form.size()))));
        }
    }
    return labels;
}

// A list joins its elements' text forms with ","; a text stays; anything else is empty.
QByteArray listText(od::value value)
{
    const od::json_type type = need<od::json_type>(value.type());
    if (type == od::json_type::string)
        return bytesOf(need<std::string_view>(value.get_string()));
    if (type != od::json_type::array)
        return {};
    QByteArray joined;
    bool first = true;
    for (auto element : need<od::array>(value.get_array())) {
        if (!first)
            joined += ',';
        first = false;
        joined += textForm(readField(need<od::value>(std::move(element))));
    }
    return joined;
}

// The three label objects, written as JSON in the order the record lists its keys.
struct LabelColumns
{
    std::string available = "{";
    std::string tester = "{";
    std::string episodeMaps = "{";

    static void openMember(std::string &object, std::string_view key)
    {
        if (object.size() > 1)
            object += ',';
        appendJsonString(object, key);
        object += ':';
    }

    static void appendArray(std::string &object, const std::vector<Label> &labels)
    {
        object += '[';
        for (size_t i = 0; i < labels.size(); ++i) {
            if (i > 0)
                object += ',';
            appendJsonString(object, labels[i].text);
        }
        object += ']';
    }

    // label -> display text in the sorted order; a repeated label keeps one entry, as in
    // any JSON object. Equal labels share a sort key, so looking back over the labels of
    // the same key finds every repeat.
    static void appendEpisodeMap(std::string &object, const std::vector<Label> &sorted)
    {
        object += '{';
        bool first = true;
        for (size_t i = 0; i < sorted.size(); ++i) {
            const Label &label = sorted[i];
            bool repeated = false;
            for (size_t j = i; j-- > 0 && !repeated && sorted[j].number == label.number && sorted[j].length == label.length;)
                repeated = sorted[j].text == label.text;
            if (repeated)
                continue;
            if (!first)
                object += ',';
            first = false;
            appendJsonString(object, label.text);
            object += ':';
            const bool numbered = !label.text.empty() && label.text.front() >= '0' && label.text.front() <= '9';
            appendJsonString(object, label.text, numbered ? "Tập " : "");
        }
        object += '}';
    }

    void addAvailable(std::string_view key, std::vector<Label> labels)
    {
        const auto before = [](const Label &a, const Label &b) {
            return a.number != b.number ? a.number < b.number : a.length < b.length;
        };
        // Lists usually arrive in order already; sorting would only copy them around.
        if (!std::is_sorted(labels.begin(), labels.end(), before))
            std::stable_sort(labels.begin(), labels.end(), before);
        openMember(available, key);
        appendArray(available, labels);
        openMember(episodeMaps, key.substr(AvailablePrefix.size()));
        appendEpisodeMap(episodeMaps, labels);
    }

    void addTester(std::string_view key, const std::vector<Label> &labels)
    {
        openMember(tester, key);
        appendArray(tester, labels);
    }

    void close()
    {
        available += '}';
        tester += '}';
        episodeMaps += '}';
    }
};

// The record members ingestion reads, apart from the label lists.
enum Slot {
    Code, IsDeleted, NameVi, NameEn, GroupName, Linked, Year, TotalSeasons, CurrentSeason, Season, Status,
    EpisodeCount, Description, ViewCount, Arlet, LastUpdated, LastUpdatedMs, VersionsJson, EpisodeGroupsJson,
    EpisodeGroups, CoverArt, Banner, Backdrop, Thumbnail1, Thumbnail, Image, PosterUrl, Poster, Thumbnail2,
    PosterLandscape, Genres, Format, FAudio, FVideo, AvailableEpisodes, EpisodeLabelsList, SlotCount
};

constexpr std::array<std::string_view, SlotCount> SlotKeys = {
    "code", "is_deleted", "name_vi", "name_en", "group_name", "linked", "year", "total_seasons", "current_season",
    "season", "status", "episode_count", "description", "view_count", "arlet", "last_updated", "last_updated_ms",
    "versions_json", "episode_groups_json", "episode_groups", "cover_art", "banner", "backdrop", "thumbnail_1",
    "thumbnail", "image", "poster_url", "poster", "thumbnail_2", "poster_landscape", "genres", "format", "f_audio",
    "f_video", "available_episodes", "episode_labels",
};

bool isListSlot(int slot)
{
    return slot >= Genres && slot <= EpisodeLabelsList;
}

std::optional<Slot> slotOf(std::string_view key)
{
    static const std::unordered_map<std::string_view, Slot> table = [] {
        std::unordered_map<std::string_view, Slot> built;
        for (int slot = 0; slot < SlotCount; ++slot)
            built.emplace(SlotKeys[size_t(slot)], Slot(slot));
        return built;
    }();
    const auto found = table.find(key);
    return found == table.end() ? std::nullopt : std::optional<Slot>(found->second);
}

// Everything read from one record in a single pass over its members, in their order.
struct RecordFields
{
    std::array<Field, SlotCount> fields;
    std::array<QByteArray, EpisodeLabelsList - Genres + 1> lists;
    LabelColumns labels;
    std::deque<QByteArray> spare;

    const Field &operator[](Slot slot) const { return fields[size_t(slot)]; }

    explicit RecordFields(od::object record)
    {
        for (auto member : record) {
            od::field entry = need<od::field>(std::move(member));
            const std::string_view key = need<std::string_view>(entry.unescaped_key());
            od::value value = entry.value();
            if (const std::optional<Slot> slot = slotOf(key)) {
                if (isListSlot(*slot))
                    lists[size_t(*slot - Genres)] = listText(value);
                else if (*slot == LastUpdated || *slot == LastUpdatedMs)
                    fields[size_t(*slot)] = readTimeField(value);
                else
                    fields[size_t(*slot)] = readField(value);
                continue;
            }
            const bool available = key.starts_with(AvailablePrefix);
            if (!available && !key.starts_with(TesterPrefix))
                continue;
            if (need<od::json_type>(value.type()) != od::json_type::array)
                continue;
            std::vector<Label> list = labelsOf(need<od::array>(value.get_array()), spare);
            if (available)
                labels.addAvailable(key, std::move(list));
            else
                labels.addTester(key, list);
        }
        labels.close();
    }
};

// A value copied unchanged into its column: text, number or boolean; absent is NULL.
Value plainValue(const RecordFields &record, std::string_view code, Slot slot)
{
    const Field &field = record[slot];
    switch (field.kind) {
    case Field::Text:
        return bytesOf(field.text);
    case Field::Integer:
    case Field::Boolean:
        return field.integer;
    case Field::Real:
        return field.real;
    case Field::Absent:
    case Field::Null:
        return std::monostate();
    case Field::Compound:
        break;
    }
    malformed(code, std::string(SlotKeys[size_t(slot)]) + " holds a list or an object");
}

Value plainValueOr(const RecordFields &record, std::string_view code, Slot slot, Value fallback)
{
    return record[slot].isPresent() ? plainValue(record, code, slot) : fallback;
}

// The first candidate that is a web address ("http..." or "https...").
QByteArray firstImage(const RecordFields &record, std::initializer_list<Slot> candidates)
{
    for (const Slot slot : candidates) {
        const Field &field = record[slot];
        if (field.kind == Field::Text && field.text.starts_with("http"))
            return bytesOf(field.text);
    }
    return {};
}

QByteArray episodeGroupsText(const RecordFields &record)
{
    if (record[EpisodeGroupsJson].isPresent())
        return textForm(record[EpisodeGroupsJson]);
    if (record[EpisodeGroups].isPresent())
        return jsonEncoding(record[EpisodeGroups]);
    return QByteArrayLiteral("[]");
}

std::optional<TitleIngestion::TitleRow> rowOf(od::object object, const SecurityBridge &bridge)
{
    const RecordFields record(object);
    const Field &codeField = record[Code];
    if (!codeField.isPresent())
        return std::nullopt;
    if (codeField.kind != Field::Text) {
        const QByteArray shown = textForm(codeField);
        malformed(std::string_view(shown.constData(), size_t(shown.size())), "code is not text");
    }
    const std::string_view code = codeField.text;
    if (code.empty())
        return std::nullopt;
    if (record[IsDeleted].kind == Field::Boolean && record[IsDeleted].integer == 1)
        return TitleIngestion::TitleRow{bytesOf(code), true, {}};

    const Field &nameField = record[NameVi];
    if (nameField.isPresent() && nameField.kind != Field::Text)
        malformed(code, "name_vi is not text");
    const QByteArray nameVi = bytesOf(nameField.text);

    const QByteArray coverArt = firstImage(record, {CoverArt, Banner, Backdrop, Thumbnail1});
    QByteArray thumbnail1 = firstImage(record, {Thumbnail1, Thumbnail, Image, PosterUrl, Poster});
    if (thumbnail1.isEmpty())
        thumbnail1 = coverArt;
    QByteArray thumbnail2 = firstImage(record, {Thumbnail2, PosterLandscape, Backdrop, Banner});
    if (thumbnail2.isEmpty())
        thumbnail2 = coverArt;

    QByteArray versionsJson = record[VersionsJson].isPresent() ? textForm(record[VersionsJson]) : QByteArray();
    if (versionsJson.isEmpty())
        versionsJson = QByteArrayLiteral("{}");

    const Field &primaryTime = record[LastUpdated];
    const qint64 lastUpdatedMs = changeTime(primaryTime.isPresent() ? primaryTime : record[LastUpdatedMs]);
    const auto list = [&record](Slot slot) { return record.lists[size_t(slot - Genres)]; };
    const auto plain = [&](Slot slot) { return plainValue(record, code, slot); };
    const Field &arlet = record[Arlet];

    TitleIngestion::TitleRow row{bytesOf(code), false, {}};
    row.values = {
        row.code,
        nameVi,
        foldVietnameseUtf8(nameVi),
        plain(NameEn),
        plain(GroupName),
        thumbnail1,
        thumbnail2,
        coverArt,
        plain(Linked),
        plain(Year),
        list(Genres),
        list(Format),
        list(FAudio),
        list(FVideo),
        plain(TotalSeasons),
        plain(CurrentSeason),
        plain(Season),
        plain(Status),
        plain(EpisodeCount),
        plainValueOr(record, code, Description, QByteArray("")),
        list(AvailableEpisodes),
        list(EpisodeLabelsList),
        plainValueOr(record, code, ViewCount, qint64(0)),
        arlet.isPresent() ? Value(textForm(arlet)) : Value(),
        lastUpdatedMs,
        bridge.encryptTokenPayloadUtf8(versionsJson),
        bridge.encryptTokenPayloadUtf8(QByteArray::fromStdString(record.labels.available)),
        bridge.encryptTokenPayloadUtf8(QByteArray::fromStdString(record.labels.tester)),
        bridge.encryptTokenPayloadUtf8(QByteArray::fromStdString(record.labels.episodeMaps)),
        episodeGroupsText(record),
    };
    return row;
}

// The row of one record cut from a text that ends at `textEnd`.
std::optional<TitleIngestion::TitleRow> rowOfJson(od::parser &parser, std::string_view json, const char *textEnd,
                                                  const SecurityBridge &bridge)
{
    simdjson::padded_string copy;
    od::document document = need<od::document>(iterateRecord(parser, json, textEnd, copy));
    if (need<od::json_type>(document.type()) != od::json_type::object)
        throw DatabaseError("malformed title record: not an object");
    return rowOf(need<od::object>(document.get_object()), bridge);
}

struct BuiltRow
{
    std::optional<TitleIngestion::TitleRow> row;
    std::exception_ptr error;
};

// Builds the rows of a batch on every core while the calling thread writes them in list
// order: building (parsing, sorting, encrypting) costs more than writing, so the writer
// builds too whenever the next row is not ready yet. Helpers stay at most Window rows
// ahead of the writer, which bounds the memory held by built rows.
class RowPipeline
{
public:
    RowPipeline(const TitleRecordList &records, const SecurityBridge &bridge, int builderThreads)
        : m_records(records)
        , m_bridge(bridge)
        , m_rows(size_t(records.size()))
        , m_ready(size_t(records.size()))
    {
        const int helpers = std::max(1, builderThreads) - 1;
        m_helpers.reserve(size_t(helpers));
        try {
            for (int h = 0; h < helpers; ++h)
                m_helpers.emplace_back([this] { helpOut(); });
        } catch (const std::system_error &) {
            // No more threads to be had: the writer builds what the helpers started leave.
        }
    }

    ~RowPipeline()
    {
        // Also reached when writing failed: helpers stop claiming and are joined.
        m_stopped = true;
        m_written.store(m_rows.size() + Window);
        m_written.notify_all();
        for (std::thread &helper : m_helpers)
            helper.join();
    }

    RowPipeline(const RowPipeline &) = delete;
    RowPipeline &operator=(const RowPipeline &) = delete;

    size_t size() const { return m_rows.size(); }

    // The row at `index`, built by whoever claimed it; call with 0, 1, 2... in turn. The
    // row stays valid until the next call.
    const BuiltRow &take(size_t index)
    {
        while (!m_ready[index].load(std::memory_order_acquire)) {
            if (m_next.load() < m_written.load() + Window && buildNext())
                continue;
            m_ready[index].wait(false, std::memory_order_acquire);
        }
        m_written.store(index + 1);
        // Waking helpers for every row would cost a system call per row; every NotifyStep
        // rows is enough, as a helper waits for the writer to come within Window rows.
        if ((index + 1) % NotifyStep == 0)
            m_written.notify_all();
        return m_rows[index];
    }

private:
    static constexpr size_t Window = 256;
    static constexpr size_t NotifyStep = 32;
    static_assert(NotifyStep <= Window);

    // Builds the next unclaimed row; false when none is left.
    bool buildNext()
    {
        const size_t index = m_next.fetch_add(1);
        if (index >= m_rows.size())
            return false;
        build(index);
        return true;
    }

    void build(size_t index)
    {
        // A row Window behind is freed here, on the thread that most likely built it, which
        // keeps threads from contending for each other's heaps. Only once it is written and
        // handed on: the writer's own claim can land further ahead than the window, as
        // helpers claim rows between its check and its claim.
        const size_t behind = index - Window - 1;
        if (index > Window && behind + 1 < m_written.load())
            m_rows[behind] = {};
        BuiltRow &built = m_rows[index];
        try {
            built.row = rowOfJson(parser(), m_records.record(qsizetype(index)), m_records.textEnd(), m_bridge);
        } catch (...) {
            built.error = std::current_exception();
        }
        m_ready[index].store(true, std::memory_order_release);
        m_ready[index].notify_one();
    }

    void helpOut()
    {
        while (!m_stopped) {
            const size_t index = m_next.fetch_add(1);
            if (index >= m_rows.size())
                return;
            for (size_t written = m_written.load(); !m_stopped && index >= written + Window; written = m_written.load())
                m_written.wait(written);
            if (m_stopped)
                return;
            build(index);
        }
    }

    // Each thread keeps one parser, and with it its buffers, for the whole batch.
    static od::parser &parser()
    {
        thread_local od::parser threadParser;
        return threadParser;
    }

    const TitleRecordList &m_records;
    const SecurityBridge &m_bridge;
    std::vector<BuiltRow> m_rows;
    std::vector<std::atomic<bool>> m_ready;
    std::atomic<size_t> m_next{0};
    std::atomic<size_t> m_written{0};
    std::atomic<bool> m_stopped{false};
    std::vector<std::thread> m_helpers;
};

void bindValue(SqliteStatement &statement, int index, const Value &value)
{
    switch (value.index()) {
    case 0:
        statement.bindNull(index);
        break;
    case 1:
        statement.bindInteger(index, std::get<qint64>(value));
        break;
    case 2:
        statement.bindDouble(index, std::get<double>(value));
        break;
    default:
        // The row outlives the statement's run.
        statement.bindUtf8InPlace(index, std::get<QByteArray>(value));
    }
}

}

std::optional<TitleIngestion::TitleRow> TitleIngestion::buildRow(QByteArrayView recordJson, const SecurityBridge &bridge)
{
    od::parser parser;
    return rowOfJson(parser, std::string_view(recordJson.data(), size_t(recordJson.size())),
                     recordJson.data() + recordJson.size(), bridge);
}

qsizetype TitleIngestion::ingest(SqliteConnection &connection, const TitleRecordList &records,
                                 const SecurityBridge &bridge, int builderThreads)
{
    if (records.isEmpty())
        return 0;

    // Both writes take the row's values as parameters 1..30; the update matches on ?1, the
    // code, and leaves that column (and with it its unique index) untouched.
    const int columnCount = int(Columns.size());
    QStringList assignments;
    for (int i = 1; i < columnCount; ++i)
        assignments << QStringLiteral("%1 = ?%2").arg(Columns.at(i)).arg(i + 1);

    SqliteTransaction transaction(connection);
    SqliteStatement find(connection, QStringLiteral("SELECT 1 FROM movies WHERE code = ?"));
    SqliteStatement remove(connection, QStringLiteral("DELETE FROM movies WHERE code = ?"));
    SqliteStatement update(connection,
                           QStringLiteral("UPDATE movies SET %1 WHERE code = ?1").arg(assignments.join(QStringLiteral(", "))));
    SqliteStatement insert(connection, QStringLiteral("INSERT INTO movies (%1) VALUES (%2)")
                                           .arg(Columns.join(QStringLiteral(", ")),
                                                SqliteStatement::placeholders(columnCount)));
    RowPipeline rows(records, bridge, builderThreads);
    for (size_t index = 0; index < rows.size(); ++index) {
        const BuiltRow &built = rows.take(index);
        if (built.error)
            std::rethrow_exception(built.error);
        const std::optional<TitleRow> &row = built.row;
        if (!row)
            continue;
        if (row->deleted) {
            remove.bindUtf8(1, row->code);
            remove.run();
            remove.reset();
            continue;
        }
        find.bindUtf8(1, row->code);
        const bool exists = find.step();
        find.reset();
        SqliteStatement &write = exists ? update : insert;
        for (int i = 0; i < columnCount; ++i)
            bindValue(write, i + 1, row->values.at(i));
        write.run();
        write.reset();
    }
    transaction.commit();
    return qsizetype(rows.size());
}
