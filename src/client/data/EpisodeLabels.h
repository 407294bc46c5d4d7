#pragma once

#include <QString>
#include <QStringList>

// The rules for episode label texts (1, 12, 1-2, Full, SP, "Tập 7") shared by ingestion,
// the episode model and the player.

// The label order: leading digits compared as integers (no leading digits counts as
// 999999), equal numbers put the shorter label first. So 1-2 < 2 < 10 < Full.
bool episodeLabelLess(const QString &a, const QString &b);
void sortEpisodeLabels(QStringList &labels);

// "Tập " + label when the label begins with a digit, otherwise the label.
QString displayEpisodeLabel(const QString &label);
// The label without a leading "Tập"/"Tap" (any case) and the spaces after it, trimmed.
QString bareEpisodeLabel(const QString &label);
// The second number of "a-b" anywhere, else the leading number, else 0: 1-2 gives 2,
// 12 gives 12, "Tập 12" and Full give 0.
qint64 episodeNumberOf(const QString &label);

// The JSON text of available labels (an array, or an object of arrays by version) reduced
// to what cards read of them: in each array the label with the highest episode number, the
// one with the highest whole number and the last one without an episode number, in their
// order; members in their order, other values as they are. A text that does not decode
// comes back as it is. A list holds labels per loaded title, where the whole run to
// kilobytes.
QString cardLabelsText(const QString &json);
