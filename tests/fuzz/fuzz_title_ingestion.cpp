// Record ingestion: one record's row, and a whole list written in a real (in-memory)
// database. Malformed records are refused with an error, never a crash or a half batch.
#include "FuzzInput.h"
#include "data/SchemaMigrations.h"
#include "data/SqliteConnection.h"
#include "data/TitleIngestion.h"
#include "data/TitleRecordList.h"
#include "services/SecurityBridge.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static SecurityBridge bridge;  // unbound: protected columns get the fallback text
    static SqliteConnection *connection = [] {
        auto *opened = new SqliteConnection(QStringLiteral(":memory:"));
        SchemaMigrations::apply(*opened);
        return opened;
    }();
    const QByteArray text(fuzzBytes(data, size));
    try {
        TitleIngestion::buildRow(text, bridge);
    } catch (const std::exception &) {
    }
    const std::optional<TitleRecordList> list = TitleRecordList::fromJson(text);
    if (!list)
        return 0;
    try {
        TitleIngestion::ingest(*connection, *list, bridge, 1);
    } catch (const std::exception &) {
    }
    connection->execute(QStringLiteral("DELETE FROM movies"));
    return 0;
}
