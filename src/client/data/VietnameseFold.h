#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Replaces each precomposed Vietnamese letter by its base letter, keeping case
// ("Ngôi Sao Đỏ" -> "Ngoi Sao Do"); every other character, decomposed marks included,
// stays as it is.
QString foldVietnamese(const QString &text);
// The same fold over UTF-8 text; bytes that are not valid UTF-8 are copied unchanged.
QByteArray foldVietnameseUtf8(QByteArrayView text);
