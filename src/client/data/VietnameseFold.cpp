#include "data/VietnameseFold.h"

#include <QHash>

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

// Every folded letter lies in the BMP, so a lookup per UTF-16 unit is exact.
const QHash<char16_t, char16_t> &foldMap()
{
    static const QHash<char16_t, char16_t> map = [] {
        QHash<char16_t, char16_t> built;
        for (const FoldGroup &group : FoldTable) {
            for (const char16_t *letter = group.letters; *letter; ++letter)
                built.insert(*letter, group.base);
        }
        return built;
    }();
    return map;
}

}

QString foldVietnamese(const QString &text)
{
    const QHash<char16_t, char16_t> &map = foldMap();
    QString folded = text;
    for (QChar &unit : folded) {
        // Plain ASCII is most of the text and never folds.
        if (unit.unicode() < 0xC0)
            continue;
        const auto found = map.constFind(unit.unicode());
        if (found != map.constEnd())
            unit = QChar(*found);
    }
    return folded;
}
