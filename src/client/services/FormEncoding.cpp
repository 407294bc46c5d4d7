/*
 * Encodes names and values before joining them, so a separator inside a value ("a&b" gives
 * "a%26b") cannot split a pair.
 */
#include "services/FormEncoding.h"

#include <QByteArrayList>
#include <QUrl>

namespace FormEncoding {

QByteArray encode(const QList<std::pair<QString, QString>> &fields)
{
    QByteArrayList pairs;
    for (const auto &[name, value] : fields)
        pairs.append(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    return pairs.join('&');
}

}
