/*
 * Keeps the list in order of use and a running byte total beside it, adjusting the total with each
 * change to the list, so evicting from the back needs no recount.
 */
#include "playback/KeyFrameCache.h"

#include <algorithm>

std::list<KeyFrameCache::Entry>::iterator KeyFrameCache::locate(qint64 keyTime)
{
    return std::find_if(m_entries.begin(), m_entries.end(), [keyTime](const Entry &entry) { return entry.key == keyTime; });
}

std::optional<KeyFrame> KeyFrameCache::find(qint64 keyTime)
{
    const auto it = locate(keyTime);
    if (it == m_entries.end())
        return std::nullopt;
    m_entries.splice(m_entries.begin(), m_entries, it);
    return it->frame;
}

void KeyFrameCache::insert(qint64 keyTime, const KeyFrame &frame)
{
    // The old entry goes before the size check, so its bytes are not counted twice, and a
    // replacement too large to keep still removes it.
    if (const auto it = locate(keyTime); it != m_entries.end()) {
        m_bytes -= cost(it->frame);
        m_entries.erase(it);
    }
    const qsizetype needed = cost(frame);
    if (needed > m_bound)
        return;
    while (!m_entries.empty() && m_bytes + needed > m_bound) {
        m_bytes -= cost(m_entries.back().frame);
        m_entries.pop_back();
    }
    m_entries.push_front({keyTime, frame});
    m_bytes += needed;
}

void KeyFrameCache::clear()
{
    m_entries.clear();
    m_bytes = 0;
}
