// The sync answer's record cutter: any text either yields records or none, never a crash.
#include "FuzzInput.h"
#include "data/TitleRecordList.h"

#include <QSet>

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy: the list keeps the text, and simdjson may read the padding behind a record.
    const std::optional<TitleRecordList> list = TitleRecordList::fromJson(QByteArray(fuzzBytes(data, size)));
    if (!list)
        return 0;
    size_t total = 0;
    for (qsizetype index = 0; index < list->size(); ++index)
        total += list->record(index).size();
    if (total > size)
        __builtin_trap();  // a record is a view into the text, never longer than it
    try {
        list->recordsWithCodes({QStringLiteral("a"), QStringLiteral("title-000001"), QString()});
    } catch (const std::exception &) {
    }
    return 0;
}
