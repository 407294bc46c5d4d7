// The episode's secure data and its skip times, as getSecureEpisodeData answers them.
#include "FuzzInput.h"
#include "playback/SecureEpisodeData.h"
#include "services/JsonBody.h"
#include "services/PlainError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QJsonValue> decoded = JsonBody::tryDecode(fuzzBytes(data, size));
    if (!decoded)
        return 0;
    // The two parsers have separate try blocks, so a PlainError from the skip times does not keep
    // the episode data from being parsed. A missing skip_times reaches fromJson as an undefined
    // value.
    try {
        SkipTimes::fromJson(decoded->toObject().value(QLatin1String("skip_times"))).moments();
    } catch (const PlainError &) {
    }
    try {
        SecureEpisodeData::fromJson(decoded->toObject()).streamPath();
    } catch (const PlainError &) {
    }
    return 0;
}
