#pragma once

#include <QString>

#include <functional>

class PreferencesStore;
class SecurityBridge;

// The device id and device name the backend counts registrations and sign-ins by.
// Nothing is kept between calls: every source is stable, so every call agrees.
class DeviceIdentity
{
public:
    using Source = std::function<QString()>;

    DeviceIdentity(const SecurityBridge &bridge, PreferencesStore &preferences);
    // For tests: the platform's machine id and computer name come from the given sources.
    DeviceIdentity(const SecurityBridge &bridge, PreferencesStore &preferences, Source machineId,
                   Source computerName);

    QString deviceId() const;
    QString deviceName() const;

    static bool isUsableHardwareId(const QString &hardwareId);
    // The id made when the platform gives none: MD5 hex of the time in ms + "win".
    static QString generatedId(qint64 timeMs);

private:
    QString storedOrGeneratedId() const;

    const SecurityBridge &m_bridge;
    PreferencesStore &m_preferences;
    Source m_machineId;
    Source m_computerName;
};
