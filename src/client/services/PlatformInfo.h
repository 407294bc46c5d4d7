#pragma once

#include <QString>

// Facts about the machine the client runs on. Each may throw when the platform refuses.
namespace PlatformInfo {
// The operating system's machine id: "MachineId" of SOFTWARE\Microsoft\SQMClient on
// Windows, /etc/machine-id elsewhere. Empty when there is none.
QString machineId();
QString computerName();
// "Windows" on Windows, otherwise the system's own name ("Linux").
QString systemName();
}
