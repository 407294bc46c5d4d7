/*
 * Reads machine facts from the registry, a system file or QSysInfo, with the source for the
 * machine id and system name chosen at compile time.
 */
#include "services/PlatformInfo.h"

#include <QFile>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace PlatformInfo {

QString machineId()
{
#ifdef Q_OS_WIN
    QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SQMClient"), QSettings::NativeFormat);
    return key.value(QStringLiteral("MachineId")).toString();
#else
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Trimming removes the line end, which would otherwise become part of the id.
    return QString::fromLatin1(file.readAll()).trimmed();
#endif
}

QString computerName()
{
    return QSysInfo::machineHostName();
}

QString systemName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Windows");
#else
    return QSysInfo::kernelType() == u"linux" ? QStringLiteral("Linux") : QSysInfo::productType();
#endif
}

}
