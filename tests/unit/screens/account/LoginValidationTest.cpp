/*
 * Pins the messages that the login form's email, password and confirmation checks return, where an
 * empty string means the input is accepted. Each table pairs an input with its exact message, and
 * the test slot passes the input to one LoginValidation function. The three checks treat spaces
 * differently: the email is trimmed, while the password and its confirmation are taken as typed.
 */
#include "screens/account/LoginValidation.h"

#include <QTest>

class LoginValidationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void email_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        // Shared by the rows with a malformed address; an address missing altogether has its own
        // message.
        const QString invalid = QStringLiteral("Vui lòng nhập đúng định dạng email");
        QTest::addRow("plain") << "an@example.com" << "";
        QTest::addRow("trimmed first") << "  an@example.com \t" << "";
        QTest::addRow("empty") << "" << "Vui lòng nhập email";
        // Trimming comes before the emptiness check, so spaces alone give the "missing" message
        // and not the "malformed" one.
        QTest::addRow("blank") << "   " << "Vui lòng nhập email";
        QTest::addRow("hyphen in the domain") << "an@my-mail.com" << invalid;
        QTest::addRow("several dots in the domain") << "an@mail.example.co.uk" << "";
        QTest::addRow("one-letter top level") << "an@example.c" << "";
        QTest::addRow("not anchored at the end") << "an@example.com trailing words" << "";
        QTest::addRow("no at sign") << "an.example.com" << invalid;
        QTest::addRow("no dot after the domain") << "an@example" << invalid;
        QTest::addRow("Vietnamese letter in the name") << "tâm@example.com" << invalid;
        QTest::addRow("plus and comma fall in the +-/ range") << "a+b,c@example.com" << "";
    }
    void email()
    {
        QFETCH(QString, email);
        QFETCH(QString, message);
        QCOMPARE(LoginValidation::emailError(email), message);
    }

    void password_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addRow("empty") << "" << "Vui lòng nhập mật khẩu";
        QTest::addRow("five characters") << "12345" << "Mật khẩu phải có ít nhất 6 ký tự";
        QTest::addRow("six characters") << "123456" << "";
        // Seven characters as typed. Trimming would still leave six, so the next row is the one
        // that tells the two ways of counting apart.
        QTest::addRow("seven ending in a space, untrimmed") << "123456 " << "";
        // Trimmed, this would be five characters and refused; it passes because the space counts
        // as the sixth.
        QTest::addRow("five and a space is six") << "12345 " << "";
    }
    void password()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        QCOMPARE(LoginValidation::passwordError(password), message);
    }

    void confirmation_data()
    {
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::addRow("empty") << "" << "Vui lòng xác nhận mật khẩu";
        QTest::addRow("different") << "secret2" << "Mật khẩu không khớp";
        // Compared exactly, so one extra space is a mismatch. Trimming only one of the two fields
        // would let a user confirm a different password.
        QTest::addRow("differs by a trailing space") << "secret1 " << "Mật khẩu không khớp";
        QTest::addRow("same") << "secret1" << "";
    }
    void confirmation()
    {
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        // The password is fixed at "secret1" for the whole table; only the confirmation varies.
        QCOMPARE(LoginValidation::confirmationError(confirmation, QStringLiteral("secret1")), message);
    }
};

QTEST_GUILESS_MAIN(LoginValidationTest)
#include "LoginValidationTest.moc"
