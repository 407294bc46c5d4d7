/*
 * Folds Vietnamese letters through one lookup table shared by a UTF-16 and a UTF-8 entry point.
 * The table is spread out from the grouped letters on first use and only read afterwards. Both
 * entry points ask foldedLetter for a base letter and keep the input as it is when the answer is
 * 0.
 */
#include "data/VietnameseFold.h"

#include <array>

namespace {

// 134 letters, grouped by the base letter they fold to.
struct FoldGroup
{
    char16_t base;
    const char16_t *letters;
};

constexpr FoldGroup FoldTable[] = {
    {u'a', u"áàảãạăắằẳẵặâấầẩẫậ"},
    {u'd', u"đ"},
    {u'e', u"éèẻẽẹêếềểễệ"},
    {u'i', u"íìỉĩị"},
    {u'o', u"óòỏõọôốồổỗộơớờởỡợ"},
    {u'u', u"úùủũụưứừửữự"},
    {u'y', u"ýỳỷỹỵ"},
    {u'A', u"ÁÀẢÃẠĂẮẰẲẴẶÂẤẦẨẪẬ"},
    {u'D', u"Đ"},
    {u'E', u"ÉÈẺẼẸÊẾỀỂỄỆ"},
    {u'I', u"ÍÌỈĨỊ"},
    {u'O', u"ÓÒỎÕỌÔỐỒỔỖỘƠỚỜỞỠỢ"},
    {u'U', u"ÚÙỦŨỤƯỨỪỬỮỰ"},
    {u'Y', u"ÝỲỶỸỴ"},
};

// Every folded letter lies between U+00C0 and U+1EF9, so a flat table indexed by code
// point answers each lookup at once; 0 means "not folded".
constexpr char16_t FirstFolded = 0xC0;
constexpr char16_t LastFolded = 0x1EF9;

const std::array<char16_t, LastFolded + 1> &foldMap()
{
    // Built on the first call; C++ makes concurrent first calls wait until it is done. The 7930
    // entries take about 16 KB.
    static const std::array<char16_t, LastFolded + 1> map = [] {
        std::array<char16_t, LastFolded + 1> built{};
        for (const FoldGroup &group : FoldTable) {
            for (const char16_t *letter = group.letters; *letter; ++letter)
                built[*letter] = group.base;
        }
        return built;
    }();
    return map;
}

char16_t foldedLetter(char32_t codePoint)
{
    // The upper test also keeps the index inside the array, since a three-byte sequence can decode
    // to as much as U+FFFF.
    if (codePoint < FirstFolded || codePoint > LastFolded)
        return 0;
    return foldMap()[codePoint];
}

}

QString foldVietnamese(const QString &text)
{
    QString folded = text;
    // Working unit by unit is enough: surrogates start at U+D800, above the table, so both halves
    // of a pair stay as they are.
    for (QChar &unit : folded) {
        if (const char16_t base = foldedLetter(unit.unicode()))
            unit = QChar(base);
    }
    return folded;
}

QByteArray foldVietnameseUtf8(QByteArrayView text)
{
    QByteArray folded;
    // The result is never longer than the input, as one byte replaces two or three.
    folded.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const auto lead = uchar(text[i]);
        // Folded letters take two (U+00C0..U+07FF) or three (U+0800..U+FFFF) bytes.
        const qsizetype length = lead >= 0xC0 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 1;
        // The lead byte gives the top bits and each following byte six more: "đ" is C4 91, so 4
        // shifted by six plus 0x11 makes U+0111.
        char32_t codePoint = length == 2 ? lead & 0x1F : lead & 0x0F;
        bool valid = length > 1 && i + length <= text.size();
        for (qsizetype k = 1; valid && k < length; ++k) {
            const auto next = uchar(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        const char16_t base = valid ? foldedLetter(codePoint) : 0;
        if (base) {
            folded += char(base);
            i += length;
        } else {
            // After a broken sequence only one byte is copied, so a proper letter right behind it
            // is still folded. Four-byte characters pass through here a byte at a time.
            const qsizetype copied = valid ? length : 1;
            folded.append(text.sliced(i, copied));
            i += copied;
        }
    }
    return folded;
}
