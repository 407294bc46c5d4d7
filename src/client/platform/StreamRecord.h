#pragma once

#include <QString>

#include <optional>

// The tag the local streaming engine puts in its certificate's subject and expects in every
// stream request; the runner hands it to the engine at start.
inline constexpr auto StreamAssetTag = "quillora-stream-asset";

// The stream being played: the engine serves it under a certificate whose subject carries
// the asset tag, and expects the tag in every stream request.
struct StreamRecord
{
    QString assetTag;
    QString streamUrl;
};

// Whoever knows the stream being played (the engine controller); the certificate policy
// asks it, so the ground floor needs nothing from playback.
class StreamRecordSource
{
public:
    virtual ~StreamRecordSource() = default;
    virtual std::optional<StreamRecord> currentStreamRecord() const = 0;
};
