#pragma once

#include <QString>

// Replaces each precomposed Vietnamese letter by its base letter, keeping case
// ("Ngôi Sao Đỏ" -> "Ngoi Sao Do"); every other character, decomposed marks included,
// stays as it is.
QString foldVietnamese(const QString &text);
