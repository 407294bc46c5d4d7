#pragma once

#include <QString>

// A stable identifier of the machine's hardware, or an empty text when none is readable.
namespace HardwareId {
QString read();
}
