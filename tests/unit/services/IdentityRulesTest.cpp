// Pure rules of the identity and account layer: server codes, form outcomes, the VIP
// check, the account class label, document values.
#include "services/AccountClassLabel.h"
#include "services/AuthError.h"
#include "services/AuthService.h"
#include "services/FirebaseAuth.h"
#include "services/FirestoreValueCodec.h"
#include "services/PlainError.h"
#include "services/JsonBody.h"
#include "services/VipCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

// Lets the enum serve as a column type in QFETCH and QTEST. The macro has to stand at global
// scope, outside any namespace.
Q_DECLARE_METATYPE(VipCheck::Answer)

class IdentityRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverMessagesBecomeClientCodes_data()
    {
        QTest::addColumn<QString>("serverMessage");
        QTest::addColumn<QString>("code");
        QTest::addRow("unknown e-mail") << u"EMAIL_NOT_FOUND"_s << u"user-not-found"_s;
        QTest::addRow("wrong password") << u"INVALID_PASSWORD"_s << u"wrong-password"_s;
        QTest::addRow("enumeration protection") << u"INVALID_LOGIN_CREDENTIALS"_s << u"invalid-credential"_s;
        QTest::addRow("disabled") << u"USER_DISABLED"_s << u"user-disabled"_s;
        // Only the word before " : " is looked up; the detail after it is dropped, so its wording
        // may change without affecting the code.
        QTest::addRow("lock-out with detail")
            << u"TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled"_s
            << u"too-many-requests"_s;
        QTest::addRow("weak password with detail") << u"WEAK_PASSWORD : Password should be at least 6 characters"_s
                                                   << u"weak-password"_s;
        QTest::addRow("custom token detail") << u"INVALID_CUSTOM_TOKEN : Invalid assertion format"_s
                                             << u"invalid-custom-token"_s;
        // Not the same as EMAIL_NOT_FOUND above: this one maps to an expired session rather than
        // to an unknown user.
        QTest::addRow("deleted user on refresh") << u"USER_NOT_FOUND"_s << u"user-token-expired"_s;
        // A message without an entry of its own is lower-cased and its underscores become hyphens,
        // so INVALID_REFRESH_TOKEN still gives a code in the usual style.
        QTest::addRow("not in the map") << u"INVALID_REFRESH_TOKEN"_s << u"invalid-refresh-token"_s;
    }

    void serverMessagesBecomeClientCodes()
    {
        QFETCH(QString, serverMessage);
        QTEST(FirebaseAuth::clientCode(serverMessage), "code");
    }

    void formOutcomes_data()
    {
        QTest::addColumn<int>("failure");  // 0 auth error, 1 plain error
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // The kinds travel through the table as ints, which spares a second metatype declaration;
        // the test casts the result the same way.
        const int line = int(SignInOutcome::Kind::ErrorLine);
        const int dialog = int(SignInOutcome::Kind::DeviceLimitDialog);
        QTest::addRow("wrong password") << 0 << u"invalid-credential"_s << line << u"Email hoặc mật khẩu không chính xác."_s;
        QTest::addRow("bad e-mail") << 0 << u"invalid-email"_s << line << u"Định dạng email không hợp lệ."_s;
        QTest::addRow("disabled") << 0 << u"user-disabled"_s << line << u"Tài khoản của bạn đã bị khóa."_s;
        QTest::addRow("throttled") << 0 << u"too-many-requests"_s << line << u"Quá nhiều lần thử. Vui lòng thử lại sau."_s;
        QTest::addRow("taken") << 0 << u"email-already-in-use"_s << line << u"Email này đã được sử dụng."_s;
        // An auth code without a text of its own gets the general message, so the raw code is not
        // shown to the user.
        QTest::addRow("offline") << 0 << u"network-request-failed"_s << line << u"Đã xảy ra lỗi. Vui lòng thử lại."_s;
        // This plain error alone opens the dialog. Any other plain error, as in the next row, is
        // shown on the error line with its own text unchanged.
        QTest::addRow("device limit") << 1 << u"LIMIT_REACHED"_s << dialog << u"LIMIT_REACHED"_s;
        QTest::addRow("server error") << 1 << u"Server Error 500"_s << line << u"Server Error 500"_s;
    }

    void formOutcomes()
    {
        QFETCH(int, failure);
        QFETCH(QString, text);
        // outcomeOf takes an exception_ptr, and make_exception_ptr stores the error under its own
        // type without a throw here, so the two classes can still be told apart.
        const std::exception_ptr error = failure == 0 ? std::make_exception_ptr(AuthError(text))
                                                      : std::make_exception_ptr(PlainError(text));
        const SignInOutcome outcome = AuthService::outcomeOf(error);
        QTEST(int(outcome.kind), "kind");
        QTEST(outcome.message, "message");
    }

    void vipCheck_data()
    {
        QTest::addColumn<QByteArray>("claims");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<VipCheck::Answer>("answer");
        // The last day is the backend's day in UTC+7, whatever the machine's time zone.
        const QTimeZone vietnam(7 * 3600);
        const QDateTime noon(QDate(2025, 3, 10), QTime(12, 0), vietnam);
        const QDateTime midnight(QDate(2025, 3, 11), QTime(0, 0), vietnam);
        using A = VipCheck::Answer;
        QTest::addRow("no claims") << QByteArray() << noon << A::NotVip;
        QTest::addRow("not vip") << QByteArray(R"({"vip":false})") << noon << A::NotVip;
        // The flag must be a JSON boolean; the text "true" does not count.
        QTest::addRow("vip as text") << QByteArray(R"({"vip":"true"})") << noon << A::NotVip;
        // A missing expiry means VIP without an end, and an expiry of null, tested further down,
        // is treated the same way.
        QTest::addRow("vip without end") << QByteArray(R"({"vip":true})") << noon << A::Vip;
        QTest::addRow("forever") << QByteArray(R"({"vip":true,"vip_expiry":"Vĩnh viễn"})") << noon << A::Vip;
        QTest::addRow("last day, still today") << QByteArray(R"({"vip":true,"vip_expiry":"2025-03-10"})") << noon << A::Vip;
        // The expiry day itself still counts in full; the lapse begins at 00:00 of the next day in
        // UTC+7.
        QTest::addRow("last day, from midnight") << QByteArray(R"({"vip":true,"vip_expiry":"2025-03-10"})") << midnight
                                                 << A::Lapsed;
        const QByteArray lastDay10th(R"({"vip":true,"vip_expiry":"2025-03-10"})");
        // The 10th in UTC+7 runs from 17:00 UTC on the 9th up to, but not including, 17:00 UTC on
        // the 10th. This row and the two after it sit on those edges.
        QTest::addRow("last day, first instant") << lastDay10th << QDateTime(QDate(2025, 3, 9), QTime(17, 0), Qt::UTC)
                                                 << A::Vip;
        QTest::addRow("last day, last instant")
            << lastDay10th << QDateTime(QDate(2025, 3, 10), QTime(16, 59, 59, 999), Qt::UTC) << A::Vip;
        QTest::addRow("next day in UTC+7, still the 10th in UTC")
            << lastDay10th << QDateTime(QDate(2025, 3, 10), QTime(17, 0), Qt::UTC) << A::Lapsed;
        // Paris is at UTC+1 on this date, so 18:30 is 17:30 UTC and already 00:30 on the 11th in
        // UTC+7.
        QTest::addRow("next day in UTC+7, still the 10th in Paris")
            << lastDay10th << QDateTime(QDate(2025, 3, 10), QTime(18, 30), QTimeZone("Europe/Paris")) << A::Lapsed;
        // Daylight saving began that morning in Los Angeles, so 23:00 is 06:00 UTC on the 10th,
        // which is 13:00 on the 10th in UTC+7.
        QTest::addRow("last day in UTC+7, the day before in Los Angeles")
            << lastDay10th << QDateTime(QDate(2025, 3, 9), QTime(23, 0), QTimeZone("America/Los_Angeles")) << A::Vip;
        QTest::addRow("expiry null") << QByteArray(R"({"vip":true,"vip_expiry":null})") << noon << A::Vip;
        QTest::addRow("vip null") << QByteArray(R"({"vip":null})") << noon << A::NotVip;
        // An expiry that is present but not a readable text denies VIP altogether, instead of
        // counting as forever or as lapsed. The next row does the same for a date in the wrong
        // format.
        QTest::addRow("expiry a number") << QByteArray(R"({"vip":true,"vip_expiry":20250310})") << noon << A::NotVip;
        QTest::addRow("unreadable date") << QByteArray(R"({"vip":true,"vip_expiry":"10/03/2025"})") << noon << A::NotVip;
    }

    void vipCheck()
    {
        QFETCH(QByteArray, claims);
        QFETCH(QDateTime, now);
        // Empty bytes stand for having no claims at all, which evaluate receives as nullopt rather
        // than as an empty object.
        const std::optional<QJsonObject> map =
            claims.isEmpty() ? std::nullopt : std::optional(QJsonDocument::fromJson(claims).object());
        QTEST(VipCheck::evaluate(map, now), "answer");
    }

    void nullMembersReadAsAbsent()
    {
        // Null members vanish from objects at every depth shown, including an object inside a
        // list. A null that is itself a list element stays, so the positions of the others do not
        // shift.
        const QJsonValue decoded =
            JsonBody::decode(R"({"a":null,"b":{"c":null,"d":1},"l":[null,{"e":null,"f":"x"}]})");
        QCOMPARE(decoded, QJsonValue(QJsonObject{{"b", QJsonObject{{"d", 1}}},
                                                 {"l", QJsonArray{QJsonValue::Null, QJsonObject{{"f", "x"}}}}}));
        // A body that is nothing but null decodes to a JSON null, not to an undefined value.
        QCOMPARE(JsonBody::decode("null"), QJsonValue(QJsonValue::Null));
    }

    void accountClassLabel()
    {
        const QDateTime now(QDate(2025, 3, 10), QTime(12, 0));
        QCOMPARE(AccountClassLabel::of(false, std::nullopt, now).text, u"Tài khoản Thường (Free)"_s);
        // No end date together with the VIP flag means VIP for good; without the flag, as above,
        // it means the free class.
        QCOMPARE(AccountClassLabel::of(true, std::nullopt, now).text, u"VIP Vĩnh Viễn"_s);
        // The end date is printed as day/month/year with leading zeros: 2 April 2025 becomes
        // 02/04/2025.
        const AccountClassLabel dated = AccountClassLabel::of(true, QDateTime(QDate(2025, 4, 2), QTime(0, 0)), now);
        QCOMPARE(dated.text, u"VIP (Hết hạn: 02/04/2025)"_s);
        QCOMPARE(dated.colour, QColor(0xFFD700));
        // The flag is still true here, but an end date before now outweighs it, and the label
        // takes both the text and the colour of the free class.
        const AccountClassLabel lapsed = AccountClassLabel::of(true, QDateTime(QDate(2025, 3, 1), QTime(0, 0)), now);
        QCOMPARE(lapsed.text, u"Tài khoản Thường (Free)"_s);
        QCOMPARE(lapsed.colour, QColor(0xB0BEC5));
    }

    void documentValuesRoundTrip()
    {
        // Covers each kind of value once, including a null, which must come back as a present null
        // and not as a missing member.
        const QJsonObject plain{{"flag", true},         {"count", 42},
                                {"ratio", 0.5},         {"name", "Tập 5"},
                                {"none", QJsonValue()}, {"list", QJsonArray{1, "a"}},
                                {"map", QJsonObject{{"2025-03-10", 3}}}};
        const QJsonObject typed = FirestoreValueCodec::encodeFields(plain);
        // Integers travel as text inside integerValue, whereas doubles stay JSON numbers. The
        // encoder therefore has to tell 42 from 0.5.
        QCOMPARE(typed.value("count").toObject(), (QJsonObject{{"integerValue", "42"}}));
        QCOMPARE(typed.value("ratio").toObject(), (QJsonObject{{"doubleValue", 0.5}}));
        QCOMPARE(FirestoreValueCodec::decodeFields(typed), plain);
    }

    void documentValuesAsTheServiceSendsThem()
    {
        // Shapes that the encoder's own round trip need not produce: a timestamp, an integer
        // beyond double precision, and empty containers that omit their inner member altogether.
        const QJsonObject typed = QJsonDocument::fromJson(R"({
            "when": {"timestampValue": "2025-03-10T05:00:00.123456Z"},
            "big": {"integerValue": "9007199254740993"},
            "emptyList": {"arrayValue": {}},
            "emptyMap": {"mapValue": {}},
            "nan": {"doubleValue": "NaN"}
        })").object();
        const QJsonObject plain = FirestoreValueCodec::decodeFields(typed);
        // The timestamp stays text, so its microseconds survive; QDateTime holds only
        // milliseconds.
        QCOMPARE(plain.value("when").toString(), u"2025-03-10T05:00:00.123456Z"_s);
        // This is 2^53 + 1, the first whole number a double cannot hold. Decoding through a double
        // would give ...992.
        QCOMPARE(plain.value("big").toInteger(), 9007199254740993LL);
        // A missing inner list or map reads as an empty container of the right kind, not as null.
        QCOMPARE(plain.value("emptyList").toArray(), QJsonArray());
        QCOMPARE(plain.value("emptyMap").toObject(), QJsonObject());
    }

    void fieldPathsQuoteWhatIsNotSimple()
    {
        QCOMPARE(FirestoreValueCodec::fieldPath(u"player_settings"_s), u"player_settings"_s);
        // The leading digit and the hyphens make this name not simple, so it is wrapped in
        // backticks; letters and an underscore need no quoting.
        QCOMPARE(FirestoreValueCodec::fieldPath(u"2025-03-10"_s), u"`2025-03-10`"_s);
        // A backtick inside the name gets a backslash before it, or it would end the quoting
        // early. The doubled backslash is C++ escaping for a single one.
        QCOMPARE(FirestoreValueCodec::fieldPath(u"a`b"_s), u"`a\\`b`"_s);
    }
};

// QColor is a plain value type and works without a GUI application, so the guiless main is enough
// here too.
QTEST_GUILESS_MAIN(IdentityRulesTest)
#include "IdentityRulesTest.moc"
