/*
 * Derives the device id by trying sources in order: a hardware id hashed with MD5, then the
 * platform's machine id as it stands, then an id kept in the preferences and generated on first
 * need. An exception from the hardware or machine source is logged and the search moves on.
 * Changing this order, or the hashing, would give existing devices a different id.
 */
#include "services/DeviceIdentity.h"

#include "common/Clock.h"
#include "common/Digest.h"
#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"
#include "services/PlatformInfo.h"
#include "services/SecurityBridge.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcDevice, "quillora.device")

DeviceIdentity::DeviceIdentity(const SecurityBridge &bridge, PreferencesStore &preferences)
    : DeviceIdentity(bridge, preferences, PlatformInfo::machineId, PlatformInfo::computerName)
{
}

DeviceIdentity::DeviceIdentity(const SecurityBridge &bridge, PreferencesStore &preferences, Source machineId,
                               Source computerName)
    : m_bridge(bridge)
    , m_preferences(preferences)
    , m_machineId(std::move(machineId))
    , m_computerName(std::move(computerName))
{
}

bool DeviceIdentity::isUsableHardwareId(const QString &hardwareId)
{
    static const QStringList errorMarkers{"NOT_WINDOWS", "HWID_ERROR", "HWID_EXCEPTION"};
    // Matched as fragments of the lower-cased id, so each must be written in lower case: "Default
    // String-01" is turned down by "default string". The markers above must match whole and in
    // their exact case.
    static const QStringList placeholders{"default string", "to be filled by o.e.m.", "00000000",
                                          "system serial number", "none"};
    if (hardwareId.isEmpty() || errorMarkers.contains(hardwareId))
        return false;
    const QString lower = hardwareId.toLower();
    for (const QString &fragment : placeholders) {
        if (lower.contains(fragment))
            return false;
    }
    return true;
}

QString DeviceIdentity::deviceId() const
{
    try {
        const QString hardwareId = m_bridge.hardDeviceId();
        if (isUsableHardwareId(hardwareId))
            return Digest::md5Hex(hardwareId.toUtf8());
    } catch (const std::exception &error) {
        qCWarning(lcDevice).noquote() << "Windows Native HWID failed: " + QString::fromUtf8(error.what());
    }
    try {
        const QString machineId = m_machineId();
        if (!machineId.isEmpty())
            return machineId;
        return storedOrGeneratedId();
    } catch (const std::exception &error) {
        qCWarning(lcDevice).noquote() << "Error getting device ID: " + QString::fromUtf8(error.what());
        return storedOrGeneratedId();
    }
}

QString DeviceIdentity::storedOrGeneratedId() const
{
    if (const auto stored = m_preferences.getText(PreferenceKeys::DeviceId))
        return *stored;
    // Saved before it is returned, because the id depends on the time and a later call would
    // otherwise produce another one.
    const QString generated = generatedId(Clock::nowMs());
    m_preferences.setText(PreferenceKeys::DeviceId, generated);
    return generated;
}

QString DeviceIdentity::generatedId(qint64 timeMs)
{
    return Digest::md5Hex(QByteArray::number(timeMs) + "win");
}

QString DeviceIdentity::deviceName() const
{
    // A source that throws costs only the name: the caller gets a fixed text instead of the
    // exception.
    try {
        return PlatformInfo::systemName() + QStringLiteral(" PC (") + m_computerName() + u')';
    } catch (const std::exception &) {
        return QStringLiteral("Unknown Device");
    }
}
