/*
 * Checks the account page's display name, membership badge, item list and progress bar values from
 * CharacterModel, using literal inputs and one fixed clock. Each slot ending in _data fills a
 * table, and Qt Test then runs the slot of the same name once per row, fetching cells by column
 * name and type. The badge and item tests build a model from a JSON profile and read it through
 * its Qt properties, while the name and bar tests call static functions directly.
 */
#include "screens/account/CharacterModel.h"

#include <QJsonObject>
#include <QTest>
#include <QVariantMap>

namespace {
// The badge rows are dated around this moment, so moving it changes which memberships have run
// out.
const QDateTime Now = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
}

class CharacterModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void displayName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("shown");
        QTest::addRow("own name") << "Tiểu Long" << "abcdefghij" << "Tiểu Long";
        // The id has ten characters, so "abcd" is cut and "efghij" follows the stock title. The
        // next row shows that the placeholder name counts as no name at all.
        QTest::addRow("no name: last six of the id") << "" << "abcdefghij" << "Đệ Tử Ngoại Môn efghij";
        QTest::addRow("the placeholder name") << "Người xem" << "abcdefghij" << "Đệ Tử Ngoại Môn efghij";
        QTest::addRow("short id: all of it") << "" << "ab12" << "Đệ Tử Ngoại Môn ab12";
    }
    void displayName()
    {
        QFETCH(QString, given);
        QFETCH(QString, userId);
        QFETCH(QString, shown);
        QCOMPARE(CharacterModel::displayNameFor(given, userId), shown);
    }

    void classBadge_data()
    {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        const QColor gold(0xFFD700);
        const QColor blueGrey(0xB0BEC5);
        QTest::addRow("permanent VIP") << QJsonObject{{"isVip", true}, {"vipExpiry", "Vĩnh viễn"}} << "VIP Vĩnh Viễn" << gold;
        QTest::addRow("VIP until a date") << QJsonObject{{"isVip", true}, {"vipExpiry", "2027-01-31"}}
                                          << "VIP (Hết hạn: 31/01/2027)" << gold;
        // Now is 19:00 on 15/12 in UTC+7: a date alone lasts to the end of that day there.
        QTest::addRow("last VIP day") << QJsonObject{{"isVip", true}, {"vipExpiry", "2026-12-15"}}
                                      << "VIP (Hết hạn: 15/12/2026)" << gold;
        // The last valid day ended at midnight in UTC+7, which is 17:00 UTC on the 14th, 19 hours
        // before Now. isVip is still true here, so a past expiry overrides the flag.
        QTest::addRow("the day after the last") << QJsonObject{{"isVip", true}, {"vipExpiry", "2026-12-14"}}
                                                << "Tài khoản Thường (Free)" << blueGrey;
        QTest::addRow("VIP expired") << QJsonObject{{"isVip", true}, {"vipExpiry", "2026-12-01T00:00:00Z"}}
                                     << "Tài khoản Thường (Free)" << blueGrey;
        // Text that is no date must not take the membership away; it reads as permanent.
        QTest::addRow("unparseable expiry: no end") << QJsonObject{{"isVip", true}, {"vipExpiry", "soon"}}
                                                    << "VIP Vĩnh Viễn" << gold;
        QTest::addRow("free") << QJsonObject{} << "Tài khoản Thường (Free)" << blueGrey;
    }
    void classBadge()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        const CharacterModel model(profile, "uid", "a@b.c", "A", Now);
        QCOMPARE(model.property("classLabel").toString(), label);
        QCOMPARE(model.property("classColour").value<QColor>(), colour);
    }

    void bagAndBars()
    {
        // A count of zero gives an empty list, not an entry showing 0.
        const CharacterModel empty(QJsonObject{{"currentDailyBinhNuoc", 0}}, "uid", "", "", Now);
        QVERIFY(empty.property("items").toList().isEmpty());
        const CharacterModel three(QJsonObject{{"currentDailyBinhNuoc", 3}, {"linhkhi", 250}}, "uid", "", "", Now);
        const QVariantList items = three.property("items").toList();
        // Three pieces make one entry whose count is 3, not three entries.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().toMap().value("count").toLongLong(), 3);
        QCOMPARE(items.first().toMap().value("name").toString(), QStringLiteral("Vé May Mắn"));
        QCOMPARE(three.property("experience").toLongLong(), 250);
        // The share is value over maximum, held between 0 and 1: 250 of 100 gives 1, -5 gives 0
        // and 42 gives 0.42.
        QCOMPARE(CharacterModel::barShare(250, 100), 1.0);
        QCOMPARE(CharacterModel::barShare(-5, 100), 0.0);
        QCOMPARE(CharacterModel::barShare(42, 100), 0.42);
    }
};

QTEST_GUILESS_MAIN(CharacterModelTest)
#include "CharacterModelTest.moc"
