#pragma once

#include <QtGlobal>

#include <algorithm>

// The factor an instrumented build multiplies the tests' time limits by (scripts/test
// --sanitize sets 3); 1 in the normal build. For limits a test keeps itself.
inline int testTimeFactor()
{
    return std::max(1, qEnvironmentVariableIntValue("QUILLORA_TEST_TIME_FACTOR"));
}
