#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class SecurityBridge;

// The stream being played: the engine serves it under a certificate whose subject carries
// the asset tag, and expects the tag in every stream request.
struct StreamRecord
{
    QString assetTag;
    QString streamUrl;
};

// Process-wide controller of the local streaming engine and holder of the current stream
// record, which the loopback certificate policy consults.
class StreamEngine : public QObject
{
    Q_OBJECT

public:
    static constexpr auto AssetTag = "quillora-stream-asset";

    explicit StreamEngine(SecurityBridge &bridge, QObject *parent = nullptr);
    static StreamEngine &instance();

    // Replaces any current record by (asset tag, stream URL) and returns it.
    StreamRecord openStreamRecord(const QString &streamUrl);
    void clearStreamRecord();
    std::optional<StreamRecord> currentStreamRecord() const { return m_record; }

    // Never throws.
    QCoro::Task<> stop();

private:
    SecurityBridge &m_bridge;
    std::optional<StreamRecord> m_record;
};
