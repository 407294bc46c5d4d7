// The document service's typed values: a document's "fields" decoded, and the plain JSON
// that comes out encoded and decoded again.
#include "FuzzInput.h"
#include "services/FirestoreValueCodec.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
    if (!document.isObject())
        return 0;
    const QJsonObject object = document.object();
    const QJsonObject plain = FirestoreValueCodec::decodeFields(object.value(QLatin1String("fields")).toObject());
    FirestoreValueCodec::decode(object);
    FirestoreValueCodec::decodeFields(FirestoreValueCodec::encodeFields(plain));
    for (auto it = object.begin(); it != object.end(); ++it)
        FirestoreValueCodec::fieldPath(it.key());
    return 0;
}
