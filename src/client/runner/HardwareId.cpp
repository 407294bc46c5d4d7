#include "runner/HardwareId.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace HardwareId {

#ifdef Q_OS_WIN
QString read()
{
    // The firmware's system UUID, as the platform's management interface reports it.
    QSettings bios(QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\BIOS"),
                   QSettings::NativeFormat);
    return bios.value(QStringLiteral("SystemProductName")).toString().trimmed()
        + bios.value(QStringLiteral("BaseBoardProduct")).toString().trimmed();
}
#else
QString read()
{
    // DMI values need root on most distributions; an unreadable one simply falls through.
    for (const char *path : {"/sys/class/dmi/id/product_uuid", "/sys/class/dmi/id/board_serial"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QString value = QString::fromUtf8(file.readAll()).trimmed();
            if (!value.isEmpty())
                return value;
        }
    }
    return {};
}
#endif

}
