#pragma once

#include <QVariantMap>

// One `movies` row as SELECT * returns it: integer columns as qint64, text as QString,
// NULL columns absent.
using MovieRow = QVariantMap;
// One `watch_progress` row, in the same form.
using ProgressRow = QVariantMap;
