/*
 * Picks one stable text that identifies the machine. The platform's read() gathers its candidates
 * in order of preference, and firstUsable returns the first that passes both the device identity's
 * check and the local list of placeholder UUIDs. On Windows the preferred candidate is dug out of
 * the raw SMBIOS bytes by systemUuidFromSmbios, which walks the table structure by structure and
 * treats its lengths as untrusted input. A source that cannot be read yields an empty text, so the
 * next one gets its turn.
 */
#include "runner/HardwareId.h"

#include "services/DeviceIdentity.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_WIN
#include <QSettings>

#include <windows.h>
#endif

namespace {

// UUIDs that boards of many makers carry when the maker did not set one.
bool isPlaceholderUuid(const QString &uuid)
{
    static const QStringList placeholders{
        QStringLiteral("03000200-0400-0500-0006-000700080009"),
        QStringLiteral("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"),
        QStringLiteral("00000000-0000-0000-0000-000000000000"),
    };
    // Firmware and operating systems differ in the letter case they use for the same UUID.
    return placeholders.contains(uuid.trimmed(), Qt::CaseInsensitive);
}

QString uuidText(const uchar *bytes, bool littleEndianFields)
{
    uchar ordered[16];
    std::memcpy(ordered, bytes, sizeof ordered);
    // The first three fields (4, 2 and 2 bytes) are numbers, so each is reversed on its own: 33 22
    // 11 00 55 44 77 66 becomes 00112233-4455-6677. The last eight bytes are plain bytes and keep
    // their order.
    if (littleEndianFields) {
        std::reverse(ordered, ordered + 4);
        std::reverse(ordered + 4, ordered + 6);
        std::reverse(ordered + 6, ordered + 8);
    }
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(ordered), 16).toHex().toUpper());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

}

namespace HardwareId {

QString firstUsable(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        const QString value = candidate.trimmed();
        if (DeviceIdentity::isUsableHardwareId(value) && !isPlaceholderUuid(value))
            return value;
    }
    return {};
}

QString systemUuidFromSmbios(QByteArrayView rawSmbiosData)
{
    constexpr qsizetype HeaderSize = 8;
    constexpr uchar SystemInformation = 1, EndOfTable = 127;
    constexpr qsizetype UuidOffset = 8, UuidEnd = UuidOffset + 16;
    if (rawSmbiosData.size() < HeaderSize)
        return {};
    const auto *raw = reinterpret_cast<const uchar *>(rawSmbiosData.data());
    // Major and minor fold into one comparable number: 2.6 gives 206 and 3.0 gives 300.
    const int version = raw[1] * 100 + raw[2];
    // The length in the header is capped by the bytes really present, so the walk below cannot
    // read past the buffer.
    const qsizetype tableSize = std::min<qsizetype>(qFromLittleEndian<quint32>(raw + 4), rawSmbiosData.size() - HeaderSize);
    const uchar *table = raw + HeaderSize;

    // Each structure: type, length of its formatted part, handle, the rest of that part,
    // then its strings, each ended by a NUL, the set ended by one more NUL.
    for (qsizetype at = 0; at + 4 <= tableSize;) {
        const uchar type = table[at];
        const qsizetype length = table[at + 1];
        // A length under 4 would not even cover the structure's own header, so the walk cannot go
        // on from it.
        if (length < 4 || at + length > tableSize || type == EndOfTable)
            break;
        // The UUID occupies bytes 8 to 23, so a shorter, older structure has none.
        if (type == SystemInformation && length >= UuidEnd)
            return uuidText(table + at + UuidOffset, version >= 206);
        qsizetype next = at + length;
        // Stops on the first of two NULs in a row. A structure without strings has that pair right
        // after its formatted part. When the pair is missing, the step below lands beyond
        // tableSize and ends the walk.
        while (next + 1 < tableSize && (table[next] != 0 || table[next + 1] != 0))
            ++next;
        at = next + 2;
    }
    return {};
}

#ifdef Q_OS_WIN
namespace {

QString firmwareSystemUuid()
{
    constexpr DWORD RawSmbios = 0x52534D42; // 'RSMB'
    const UINT size = GetSystemFirmwareTable(RawSmbios, 0, nullptr, 0);
    if (size == 0)
        return {};
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    // A different size means the call failed or the table changed since it was measured; the
    // uninitialised buffer must not be parsed then.
    if (GetSystemFirmwareTable(RawSmbios, 0, data.data(), size) != size)
        return {};
    return systemUuidFromSmbios(data);
}

QString machineGuid()
{
    // The 64-bit view: a 32-bit process would otherwise be shown a registry without it.
    const QSettings cryptography(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography"),
                                 QSettings::Registry64Format);
    return cryptography.value(QStringLiteral("MachineGuid")).toString();
}

}

QString read()
{
    return firstUsable({firmwareSystemUuid(), machineGuid()});
}
#else
namespace {

QString fileText(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

}

QString read()
{
    // DMI values need root on most distributions; an unreadable one simply falls through.
    return firstUsable({fileText("/sys/class/dmi/id/product_uuid"), fileText("/sys/class/dmi/id/board_serial")});
}
#endif

}
