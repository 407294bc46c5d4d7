/*
 * Holds one process-wide settings value; setCurrent overwrites it behind references already given
 * out.
 */
#include "runner/RunnerSettings.h"

namespace {
RunnerSettings currentSettings;
}

const RunnerSettings &RunnerSettings::current()
{
    return currentSettings;
}

void RunnerSettings::setCurrent(const RunnerSettings &settings)
{
    currentSettings = settings;
}
