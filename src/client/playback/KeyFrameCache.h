#pragma once

#include "playback/KeyFrame.h"

#include <list>
#include <optional>

// The preview frames of one episode, keyed by key-frame time, least recently used evicted
// first so that the images' bytes stay within a bound.
class KeyFrameCache
{
public:
    static constexpr qsizetype DefaultByteBound = 16 * 1024 * 1024;

    explicit KeyFrameCache(qsizetype byteBound = DefaultByteBound) : m_bound(byteBound) {}

    // The frame of the key frame at `keyTime`, now the most recently used one.
    std::optional<KeyFrame> find(qint64 keyTime);
    // Keeps a frame, replacing one with the same key; a frame larger than the whole bound is
    // not kept.
    void insert(qint64 keyTime, const KeyFrame &frame);
    void clear();

    qsizetype bytes() const { return m_bytes; }
    qsizetype count() const { return qsizetype(m_entries.size()); }
    // What a frame costs against the bound.
    static qsizetype cost(const KeyFrame &frame) { return frame.image.sizeInBytes(); }

private:
    struct Entry
    {
        qint64 key;
        KeyFrame frame;
    };
    std::list<Entry>::iterator locate(qint64 keyTime);

    const qsizetype m_bound;
    qsizetype m_bytes = 0;
    std::list<Entry> m_entries; // most recently used first
};
