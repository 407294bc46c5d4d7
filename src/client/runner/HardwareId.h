#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// A stable identifier of this machine's hardware, or an empty text when none is readable.
//
// On Windows: the system UUID of the firmware's SMBIOS tables, else the machine GUID that
// Windows keeps in its registry. Elsewhere: the DMI product UUID or board serial (the
// device identity then falls back to the machine id itself). A value that is a placeholder
// shared by many machines is passed over.
namespace HardwareId {
QString read();

// The first of `candidates` that identifies one machine: not empty, and neither a
// placeholder text (see DeviceIdentity::isUsableHardwareId) nor a UUID that firmware
// writes when it was given none.
QString firstUsable(const QStringList &candidates);
// The system UUID (SMBIOS structure type 1) from the raw SMBIOS data Windows hands out for
// the firmware table "RSMB": a header of 8 bytes (calling method, major and minor version,
// revision, table length) followed by the table. Upper-case, in the usual 8-4-4-4-12 form;
// the first three fields are little-endian from SMBIOS 2.6 on. Empty when there is none.
QString systemUuidFromSmbios(QByteArrayView rawSmbiosData);
}
