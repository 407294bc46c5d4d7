#pragma once

#include <QJsonArray>

// The demo catalogue: Chinese-animation and anime series in several "Phần N" seasons that
// share a `linked` key, films, a free subtitled and a VIP-only voice-over version, teasers,
// tester labels, episode groups on long series and a few `arlet` notices. Every episode
// points at one of the generated clips.
namespace DemoCatalogue {
// Records in the import shape, posters numbered from 1 in record order.
QJsonArray titles();
}
