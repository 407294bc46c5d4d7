#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>

// One decoded key frame of an episode, scaled for the seek preview. Times are in
// microseconds from the start of the episode.
struct KeyFrame
{
    QImage image;
    qint64 time = 0;
};

// What decoding a key frame gave: the frame, or why there is none.
struct KeyFrameResult
{
    enum class Error { None, Open, NoVideo, Seek, Decode, Cancelled };

    KeyFrame frame;
    Error error = Error::None;
    QString message;

    bool ok() const { return error == Error::None; }
    static KeyFrameResult failure(Error error, QString message) { return {{}, error, std::move(message)}; }
};

Q_DECLARE_METATYPE(KeyFrame)
Q_DECLARE_METATYPE(KeyFrameResult)
