/*
 * Builds SMBIOS tables byte by byte and checks which system UUID is read from them, then checks
 * which of several candidate ids is chosen. The helpers stack up: a formatted part goes into a
 * structure, structures are joined into a table, and the table gets the header that carries its
 * version and length. Malformed tables must give an empty string, as must a candidate list with
 * nothing usable in it.
 */
#include "runner/HardwareId.h"

#include <QTest>
#include <QtEndian>

namespace {

// One SMBIOS structure: type, length, handle, the rest of its formatted part, its strings.
QByteArray structure(uchar type, const QByteArray &formatted, const QList<QByteArray> &strings = {})
{
    QByteArray bytes;
    bytes += char(type);
    // The length byte covers the four header bytes and the formatted part, but not the strings: 4
    // + 23 = 27 for the system information below.
    bytes += char(4 + formatted.size());
    // The size is passed because the literal holds a zero byte, where the text would otherwise
    // end.
    bytes += QByteArray("\x01\x00", 2);
    bytes += formatted;
    for (const QByteArray &text : strings)
        bytes += text + '\0';
    // A string set closes with two zero bytes. With strings, the last one's terminator is the
    // first of them; without, it has to be added here.
    if (strings.isEmpty())
        bytes += '\0';
    return bytes + '\0';
}

// The formatted part of a system information structure (type 1) of SMBIOS 2.4 and later.
QByteArray systemInformation(const QByteArray &uuid)
{
    // Four bytes stand before the UUID, so it starts at offset 8 of the whole structure, header
    // included.
    return QByteArray("\x01\x02\x03\x04", 4) + uuid + QByteArray("\x06\x05\x06", 3);
}

// Raw SMBIOS data as Windows hands it out: calling method, version, revision, table length.
QByteArray rawSmbios(uchar major, uchar minor, const QByteArray &table, int claimedLength = -1)
{
    QByteArray header(8, '\0');
    header[1] = char(major);
    header[2] = char(minor);
    // A negative claimed length means the true one; a test can pass another to make the header
    // promise more than follows.
    qToLittleEndian<quint32>(quint32(claimedLength < 0 ? table.size() : claimedLength), header.data() + 4);
    return header + table;
}

const QByteArray DellUuid = QByteArray::fromHex("44454c4c420010368056b4c04f4b4d32");
const QByteArray Bios = structure(0, QByteArray(20, '\x01'), {"Vendor Inc.", "1.2.3", "01/02/2024"});
const QByteArray End = structure(127, {});

}

class HardwareIdTest : public QObject
{
    Q_OBJECT

private slots:
    void systemUuid_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("uuid");

        const QByteArray system = structure(1, systemInformation(DellUuid), {"Maker", "Model 7", "A01", "SERIAL1"});
        // The first three fields are byte-swapped: 44454c4c reads 4C4C4544, 4200 reads 0042 and
        // 1036 reads 3610. The last eight bytes keep their order.
        QTest::addRow("SMBIOS 3: first three fields little-endian")
            << rawSmbios(3, 2, Bios + system + End) << "4C4C4544-0042-3610-8056-B4C04F4B4D32";
        QTest::addRow("SMBIOS 2.6 is the first with little-endian fields")
            << rawSmbios(2, 6, Bios + system + End) << "4C4C4544-0042-3610-8056-B4C04F4B4D32";
        QTest::addRow("SMBIOS 2.4: as stored") << rawSmbios(2, 4, Bios + system + End)
                                               << "44454C4C-4200-1036-8056-B4C04F4B4D32";
        QTest::addRow("system information without strings")
            << rawSmbios(3, 0, Bios + structure(1, systemInformation(DellUuid)) + End)
            << "4C4C4544-0042-3610-8056-B4C04F4B4D32";
        QTest::addRow("no system information") << rawSmbios(3, 0, Bios + End) << "";
        // The structure is 8 bytes long and ends just where the UUID would begin; reading on would
        // take the strings for an id.
        QTest::addRow("system information too short to hold a UUID (SMBIOS 2.0)")
            << rawSmbios(2, 0, Bios + structure(1, QByteArray("\x01\x02\x03\x04", 4), {"Maker"}) + End) << "";
        // The walk has to stop at type 127, even though a valid structure follows.
        QTest::addRow("end of table before it") << rawSmbios(3, 0, Bios + End + system) << "";
        // Twelve bytes leave only four of the UUID, while the header claims 4096 and the structure
        // 27. The bytes really present set the limit.
        QTest::addRow("table cut short") << rawSmbios(3, 0, Bios + system.left(12), 4096) << "";
        // A length of 2 is less than the four header bytes, so the walk ends here and the good
        // structure behind it is not reached.
        QTest::addRow("structure length below its header")
            << rawSmbios(3, 0, QByteArray("\x00\x02\x00\x00", 4) + system + End) << "";
        QTest::addRow("header only") << rawSmbios(3, 0, {}) << "";
        QTest::addRow("nothing") << QByteArray() << "";
    }
    void systemUuid()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, uuid);
        QCOMPARE(HardwareId::systemUuidFromSmbios(raw), uuid);
    }

    // Firmware UUID first, then the machine GUID; placeholders shared by many machines never.
    void firstUsable_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("chosen");

        const QString guid = "6f1e2d3c-4b5a-4988-8776-a5b4c3d2e1f0";
        QTest::addRow("firmware UUID") << QStringList{"4C4C4544-0042-3610-8056-B4C04F4B4D32", guid}
                                       << "4C4C4544-0042-3610-8056-B4C04F4B4D32";
        QTest::addRow("no firmware UUID") << QStringList{"", guid} << guid;
        QTest::addRow("UUID not present (all ones)") << QStringList{"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", guid} << guid;
        QTest::addRow("UUID not set (all zeros)") << QStringList{"00000000-0000-0000-0000-000000000000", guid} << guid;
        // It has no run of eight zeros, so the rule that rejects such runs would not catch it.
        QTest::addRow("UUID many boards share") << QStringList{"03000200-0400-0500-0006-000700080009", guid} << guid;
        QTest::addRow("maker's placeholder text") << QStringList{"To Be Filled By O.E.M.", guid} << guid;
        // The last group, 500000000678, holds eight zeros in a row, which is enough to reject an
        // otherwise varied id.
        QTest::addRow("eight zeros inside") << QStringList{"12345678-9ABC-DEF0-1234-500000000678", guid} << guid;
        // Only the surrounding blanks go; the id keeps its lower case.
        QTest::addRow("blanks around are dropped") << QStringList{"  " + guid + "\n"} << guid;
        QTest::addRow("nothing usable") << QStringList{"", "None"} << "";
        QTest::addRow("no candidates") << QStringList{} << "";
    }
    void firstUsable()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QString, chosen);
        QCOMPARE(HardwareId::firstUsable(candidates), chosen);
    }
};

QTEST_GUILESS_MAIN(HardwareIdTest)
#include "HardwareIdTest.moc"
