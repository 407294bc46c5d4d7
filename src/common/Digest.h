#pragma once

#include <QByteArray>
#include <QString>

// Lower-case hexadecimal digests, as the backend and the device identity expect them.
namespace Digest {
QString md5Hex(const QByteArray &data);
QString sha256Hex(const QByteArray &data);
}
