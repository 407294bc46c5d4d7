#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// "name=value&..." with every name and value percent-encoded, as a form body or a URL
// query. Qt's QUrlQuery leaves "+" as it is, which a form decoder reads as a blank.
namespace FormEncoding {
QByteArray encode(const QList<std::pair<QString, QString>> &fields);
}
