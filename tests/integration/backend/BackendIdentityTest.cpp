#include "BackendFixture.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

// Identity endpoints: request and response fields, the error envelope and its messages,
// lock-out, disabled accounts, refresh tokens and the published signing key.
class BackendIdentityTest : public QObject
{
    Q_OBJECT

private:
    // Returns the reply whatever its status, unlike the fixture's signIn, which throws unless it
    // is 200, so refusals can be examined.
    BackendFixture::Reply signIn(const QString &email, const QString &password)
    {
        return m_backend->post(m_backend->identityPath("signInWithPassword"),
                               QJsonDocument(QJsonObject{{"email", email}, {"password", password}, {"returnSecureToken", true}})
                                   .toJson());
    }

    // The status must appear both as the HTTP status and as `code`, and the message both at the
    // top and in the first entry of `errors`. A failed QCOMPARE returns from this helper only: the
    // test is marked as failed, but its caller runs on.
    static void verifyIdentityError(const BackendFixture::Reply &reply, const QString &message, int status = 400)
    {
        QCOMPARE(reply.status, status);
        const QJsonObject error = reply.json.value("error").toObject();
        QCOMPARE(error.value("code").toInt(), status);
        QCOMPARE(error.value("message").toString(), message);
        QCOMPARE(error.value("errors").toArray().first()["message"].toString(), message);
    }

    BackendFixture::Reply refresh(const QString &refreshToken)
    {
        // The body is a form, where characters such as '+', '&' and '=' have a meaning, so the
        // token is percent-encoded to arrive unchanged.
        return m_backend->post("/securetoken.googleapis.com/v1/token?key=" + m_backend->secret("webApiKey"),
                               "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refreshToken), {},
                               "application/x-www-form-urlencoded");
    }

    BackendFixture::Reply lookup(const QString &idToken)
    {
        return m_backend->post(m_backend->identityPath("lookup"), QJsonDocument(QJsonObject{{"idToken", idToken}}).toJson());
    }

    // Exchanges a token such as the one registerAccount returns, and hands back refusals as well
    // as successes.
    BackendFixture::Reply customTokenSignIn(const QString &token)
    {
        return m_backend->post(m_backend->identityPath("signInWithCustomToken"),
                               QJsonDocument(QJsonObject{{"token", token}, {"returnSecureToken", true}}).toJson());
    }

    // Median milliseconds of one failed sign-in per e-mail.
    qint64 medianFailureMs(const QStringList &emails)
    {
        QList<qint64> times;
        for (const QString &email : emails) {
            QElapsedTimer timer;
            timer.start();
            // The check keeps the sample honest: a locked account would answer with another
            // message and fail here, not slip in as a different kind of timing.
            verifyIdentityError(signIn(email, "sai-mat-khau"), "INVALID_LOGIN_CREDENTIALS");
            times.append(timer.elapsed());
        }
        std::sort(times.begin(), times.end());
        // Five times sorted give index 2, the third smallest, so one slow request does not move
        // the result. The list must not be empty, and an even count gives the upper of the two
        // middle values.
        return times.at(times.size() / 2);
    }

    // Decodes the middle of the three dot-separated parts without checking the signature. Text
    // that does not decode to a JSON object gives an empty object, so comparisons with expected
    // values then fail.
    static QJsonObject payloadOf(const QString &jwt)
    {
        return QJsonDocument::fromJson(QByteArray::fromBase64(jwt.section('.', 1, 1).toLatin1(), QByteArray::Base64UrlEncoding))
            .object();
    }

    // Must not go above the five failures after which an account is locked, or the timing test
    // would meet the lock-out message instead of the ordinary one.
    static constexpr int LoginAttempts = 5;

    // Created in initTestCase rather than with the test object, and shared by the tests from then
    // on.
    std::unique_ptr<BackendFixture> m_backend;
    QString m_uid;

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        // The name and the VIP options come back in the sign-in test, as displayName and as the
        // claims `vip` and `vip_expiry`.
        m_uid = m_backend->addUser("an@example.vn", "matkhau1", {"--name", "An", "--vip", "--expiry", "Vĩnh viễn"});
        m_backend->addUser("khoa@example.vn", "matkhau2");
    }

    void passwordSignInAnswersTheReferenceFields()
    {
        // The capitals differ from the address as it was added, so this also shows that sign-in
        // ignores case; the reply has the lower-case form.
        const auto reply = signIn("An@Example.vn", "matkhau1");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json.value("kind").toString(), "identitytoolkit#VerifyPasswordResponse");
        QCOMPARE(reply.json.value("localId").toString(), m_uid);
        QCOMPARE(reply.json.value("email").toString(), "an@example.vn");
        QCOMPARE(reply.json.value("displayName").toString(), "An");
        QCOMPARE(reply.json.value("registered").toBool(), true);
        // toString gives an empty string for a JSON number, so this also requires the lifetime to
        // be sent as text. The token itself has to agree: its `exp` less its `iat` is 3600 as
        // well.
        QCOMPARE(reply.json.value("expiresIn").toString(), "3600");
        QVERIFY(!reply.json.value("refreshToken").toString().isEmpty());

        // The first part of the token is its header, which names the algorithm and the key id.
        const QJsonObject header = QJsonDocument::fromJson(QByteArray::fromBase64(
            reply.json.value("idToken").toString().section('.', 0, 0).toLatin1(), QByteArray::Base64UrlEncoding)).object();
        QCOMPARE(header.value("alg").toString(), "RS256");
        QVERIFY(!header.value("kid").toString().isEmpty());
        const QJsonObject payload = payloadOf(reply.json.value("idToken").toString());
        QCOMPARE(payload.value("iss").toString(), "https://securetoken.google.com/" + m_backend->secret("projectId"));
        QCOMPARE(payload.value("aud").toString(), m_backend->secret("projectId"));
        QCOMPARE(payload.value("sub").toString(), m_uid);
        QCOMPARE(payload.value("user_id").toString(), m_uid);
        QCOMPARE(payload.value("exp").toInteger() - payload.value("iat").toInteger(), 3600);
        // Custom claims sit at the top level.
        QCOMPARE(payload.value("vip").toBool(), true);
        QCOMPARE(payload.value("vip_expiry").toString(), "Vĩnh viễn");
    }

    void failedSignInsAreIndistinguishable_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // This row and the next expect the same message, so an answer does not tell whether the
        // e-mail has an account. The two after them are malformed requests and have messages of
        // their own.
        QTest::addRow("wrong password") << "an@example.vn" << "sai-mat-khau" << "INVALID_LOGIN_CREDENTIALS";
        QTest::addRow("unknown e-mail") << "nobody@example.vn" << "matkhau1" << "INVALID_LOGIN_CREDENTIALS";
        QTest::addRow("malformed e-mail") << "not-an-email" << "matkhau1" << "INVALID_EMAIL";
        QTest::addRow("missing password") << "an@example.vn" << "" << "MISSING_PASSWORD";
    }

    void failedSignInsAreIndistinguishable()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        verifyIdentityError(signIn(email, password), message);
    }

    void repeatedFailuresLockTheAccountForAWhile()
    {
        // All five failures still get the ordinary message; the lock shows only at the sixth
        // attempt.
        for (int i = 0; i < 5; ++i)
            verifyIdentityError(signIn("khoa@example.vn", "wrong"), "INVALID_LOGIN_CREDENTIALS");
        // Even the right password is refused now.
        const auto locked = signIn("khoa@example.vn", "matkhau2");
        QCOMPARE(locked.status, 400);
        // Only the beginning is compared, so the text after the colon may vary.
        QVERIFY(locked.error().value("message").toString().startsWith("TOO_MANY_ATTEMPTS_TRY_LATER : "));
        // Another account signs in from the same address, so the lock belongs to the e-mail and
        // not to the address as a whole.
        QCOMPARE(signIn("an@example.vn", "matkhau1").status, 200);
    }

    void apiKeyIsRequired()
    {
        // The credentials are right, so only the key can cause the refusals. The paths are written
        // out because identityPath would add the valid key. A missing key answers 403 and an
        // unknown one 400.
        const QByteArray body = R"({"email":"an@example.vn","password":"matkhau1"})";
        const auto missing = m_backend->post("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword", body);
        QCOMPARE(missing.status, 403);
        QCOMPARE(missing.error().value("status").toString(), "PERMISSION_DENIED");
        const auto wrong = m_backend->post("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=nope", body);
        QCOMPARE(wrong.status, 400);
        QCOMPARE(wrong.error().value("status").toString(), "INVALID_ARGUMENT");
    }

    void signUpIsForTheBackendOnly()
    {
        // The request carries the valid key and a plausible body, so the refusal concerns the
        // operation itself. Accounts in these tests come from the command line or from
        // registerAccount.
        verifyIdentityError(m_backend->post(m_backend->identityPath("signUp"),
                                            R"({"email":"new@example.vn","password":"abcdef","returnSecureToken":true})"),
                            "ADMIN_ONLY_OPERATION");
    }

    void customTokenSignInAndLookup()
    {
        // This helper signs in with the custom token from registration, which is why the provider
        // below is "custom" and not a password.
        const auto session = m_backend->registerAndSignIn("moi@example.vn", "device-identity-1");
        QCOMPARE(payloadOf(session.idToken).value("sub").toString(), session.uid);
        QCOMPARE(payloadOf(session.idToken).value("firebase").toObject().value("sign_in_provider").toString(), "custom");

        const auto lookup = m_backend->post(m_backend->identityPath("lookup"),
                                            QJsonDocument(QJsonObject{{"idToken", session.idToken}}).toJson());
        QCOMPARE(lookup.status, 200);
        QCOMPARE(lookup.json.value("kind").toString(), "identitytoolkit#GetAccountInfoResponse");
        const QJsonObject user = lookup.json.value("users").toArray().first().toObject();
        QCOMPARE(user.value("localId").toString(), session.uid);
        QCOMPARE(user.value("email").toString(), "moi@example.vn");
        QVERIFY(user.value("createdAt").isString());

        verifyIdentityError(m_backend->post(m_backend->identityPath("signInWithCustomToken"), R"({"token":"abc.def.ghi"})"),
                            "INVALID_CUSTOM_TOKEN : Invalid assertion format");
        verifyIdentityError(m_backend->post(m_backend->identityPath("signInWithCustomToken"), R"({"token":""})"),
                            "MISSING_CUSTOM_TOKEN");
        // An ID token is not a custom token, and a forged one does not pass lookup.
        verifyIdentityError(m_backend->post(m_backend->identityPath("signInWithCustomToken"),
                                            QJsonDocument(QJsonObject{{"token", session.idToken}}).toJson()),
                            "INVALID_CUSTOM_TOKEN : Invalid assertion format");
        QString forged = session.idToken;
        // Changes the fifth character of the payload and leaves the signature alone, so the two no
        // longer match. In "aa.bcdefg" the dot is at 2 and the character at 7, 'f', becomes 'A'.
        // An 'A' becomes 'B' instead, so the token differs in either case.
        forged[forged.indexOf('.') + 5] = forged[forged.indexOf('.') + 5] == 'A' ? 'B' : 'A';
        verifyIdentityError(m_backend->post(m_backend->identityPath("lookup"),
                                            QJsonDocument(QJsonObject{{"idToken", forged}}).toJson()),
                            "INVALID_ID_TOKEN");
    }

    void refreshTokenGivesANewIdToken()
    {
        const auto session = m_backend->signIn("an@example.vn", "matkhau1");
        const auto reply = m_backend->post("/securetoken.googleapis.com/v1/token?key=" + m_backend->secret("webApiKey"),
                                           "grant_type=refresh_token&refresh_token=" + session.refreshToken.toUtf8(), {},
                                           "application/x-www-form-urlencoded");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json.value("token_type").toString(), "Bearer");
        QCOMPARE(reply.json.value("expires_in").toString(), "3600");
        QCOMPARE(reply.json.value("user_id").toString(), m_uid);
        // The refresh token is not replaced: the client gets back the one it sent and can go on
        // using it.
        QCOMPARE(reply.json.value("refresh_token").toString(), session.refreshToken);
        QCOMPARE(payloadOf(reply.json.value("access_token").toString()).value("sub").toString(), m_uid);
        // Both names carry the same token, so the subject check above holds for either.
        QCOMPARE(reply.json.value("id_token"), reply.json.value("access_token"));

        verifyIdentityError(m_backend->post("/securetoken.googleapis.com/v1/token?key=" + m_backend->secret("webApiKey"),
                                            "grant_type=refresh_token&refresh_token=unknown", {},
                                            "application/x-www-form-urlencoded"),
                            "INVALID_REFRESH_TOKEN");
        // The body has no refresh token either, so the message shows that the grant type is judged
        // first.
        verifyIdentityError(m_backend->post("/securetoken.googleapis.com/v1/token?key=" + m_backend->secret("webApiKey"),
                                            "grant_type=password", {}, "application/x-www-form-urlencoded"),
                            "INVALID_GRANT_TYPE");
    }

    void disablingRefusesSignInAndRevokesSessions()
    {
        m_backend->addUser("khoa2@example.vn", "matkhau3");
        // Taken before the account is disabled, so the same tokens can be tried while it is
        // disabled and again once it is enabled.
        const auto session = m_backend->signIn("khoa2@example.vn", "matkhau3");
        // The command runs in its own process while the server is up, so the checks below also
        // show that the server notices the change without a restart.
        QCOMPARE(m_backend->cli({"user", "disable", "--email", "khoa2@example.vn"}), 0);

        verifyIdentityError(signIn("khoa2@example.vn", "matkhau3"), "USER_DISABLED");
        verifyIdentityError(refresh(session.refreshToken), "USER_DISABLED");
        // The ID token still in the client's hands no longer opens anything.
        QCOMPARE(m_backend->get("/getUserClaims", BackendFixture::bearer(session)).status, 401);

        QCOMPARE(m_backend->cli({"user", "set", "--email", "khoa2@example.vn", "--enable"}), 0);
        QCOMPARE(signIn("khoa2@example.vn", "matkhau3").status, 200);
        // Enabled again, the sessions from before stay ended.
        verifyIdentityError(refresh(session.refreshToken), "TOKEN_EXPIRED");
        QCOMPARE(m_backend->get("/getUserClaims", BackendFixture::bearer(session)).status, 401);
    }

    // A real account with a wrong password and an unknown e-mail cost the server the same
    // work, so their times tell nothing.
    void unknownEmailTakesAsLongAsAWrongPassword()
    {
        // Five failures: the most one account takes from one address before it is locked.
        m_backend->addUser("timing@example.vn", "matkhau1");
        // Five copies of one address, so that each attempt fails against the same real account.
        const QStringList known(LoginAttempts, "timing@example.vn");
        QStringList unknown;
        // Each address is used once, so none of them gathers enough failures to be locked.
        for (int i = 0; i < LoginAttempts; ++i)
            unknown.append(QStringLiteral("nobody%1@example.vn").arg(i));
        const qint64 knownMs = medianFailureMs(known);
        const qint64 unknownMs = medianFailureMs(unknown);
        qInfo() << "median failed sign-in: known e-mail" << knownMs << "ms, unknown e-mail" << unknownMs << "ms";
        // Neither median may be more than twice the other. With 80 ms for known, 50 ms for unknown
        // passes, as 100 >= 80 and 160 >= 50, but 30 ms fails, as 60 < 80. The wide margin leaves
        // room for a busy machine.
        QVERIFY2(unknownMs * 2 >= knownMs && knownMs * 2 >= unknownMs,
                 qPrintable(QStringLiteral("known %1 ms, unknown %2 ms").arg(knownMs).arg(unknownMs)));
    }

    // A new password, or the operator's revoke, ends every session: refresh, ID and custom
    // tokens issued before stop working; the new password signs in.
    void passwordChangeAndRevokeEndSessions_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("password");
        // The `password` column is the one that must work after the command: the new one here, the
        // unchanged one in the revoke row.
        QTest::addRow("new password") << QStringList{"user", "set", "--password"} << QByteArray("matkhau-moi\n") << "matkhau-moi";
        QTest::addRow("revoke") << QStringList{"user", "revoke"} << QByteArray() << "secret123";
    }

    void passwordChangeAndRevokeEndSessions()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, input);
        QFETCH(QString, password);
        const QString email = "phien-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + "@example.vn";
        const auto registered = m_backend->call("registerAccount", {{"email", email}, {"password", "secret123"},
                                                                    {"deviceId", "device-" + email}});
        QCOMPARE(registered.status, 200);
        // Kept unused until after the command, so its refusal below is not the result of an
        // earlier exchange.
        const QString customToken = registered.result().value("token").toString();
        const auto session = m_backend->signIn(email, "secret123");
        // Shows that the token works beforehand; without this, the 401 below could have another
        // cause.
        QCOMPARE(m_backend->get("/getUserClaims", BackendFixture::bearer(session)).status, 200);

        // --password is followed directly by --email, so the new password is not on the command
        // line but comes from `input`.
        QCOMPARE(m_backend->cli(command + QStringList{"--email", email}, input), 0);

        QCOMPARE(m_backend->get("/getUserClaims", BackendFixture::bearer(session)).status, 401);
        // The account is still enabled, so the answer is TOKEN_EXPIRED and not the USER_DISABLED
        // that a disabled account gets.
        verifyIdentityError(refresh(session.refreshToken), "TOKEN_EXPIRED");
        verifyIdentityError(lookup(session.idToken), "INVALID_ID_TOKEN");
        QVERIFY(customTokenSignIn(customToken).error().value("message").toString().startsWith("INVALID_CUSTOM_TOKEN"));
        // Signing in again, at once, gives a session that works.
        const auto fresh = m_backend->signIn(email, password);
        // Nothing waits between the command and this sign-in, so the new session may date from the
        // same second as the revocation and must still be accepted.
        QCOMPARE(m_backend->get("/getUserClaims", BackendFixture::bearer(fresh)).status, 200);
        QCOMPARE(lookup(fresh.idToken).status, 200);
        QCOMPARE(refresh(fresh.refreshToken).status, 200);
    }

    // The account lookup checks a token as the functions do.
    void lookupRefusesWhatFunctionsRefuse()
    {
        m_backend->addUser("tra@example.vn", "matkhau1");
        const auto session = m_backend->signIn("tra@example.vn", "matkhau1");
        QCOMPARE(m_backend->cli({"user", "disable", "--email", "tra@example.vn"}), 0);
        // While the account is disabled the message says so; once it is enabled, the same token is
        // merely invalid.
        verifyIdentityError(lookup(session.idToken), "USER_DISABLED");
        QCOMPARE(m_backend->cli({"user", "set", "--email", "tra@example.vn", "--enable"}), 0);
        // Enabled again: the token from before the disabling opens neither.
        QCOMPARE(m_backend->get("/getUserClaims", BackendFixture::bearer(session)).status, 401);
        verifyIdentityError(lookup(session.idToken), "INVALID_ID_TOKEN");
    }

    // Failures lock the e-mail for the address they came from, not for its owner elsewhere.
    void lockOutIsPerAddress()
    {
        m_backend->addUser("chu@example.vn", "matkhau1");
        const auto attempt = [&](const char *address, const char *password) {
            return m_backend->postFrom(address, m_backend->identityPath("signInWithPassword"),
                                       QJsonDocument(QJsonObject{{"email", "chu@example.vn"}, {"password", password}}).toJson());
        };
        for (int i = 0; i < 5; ++i)
            verifyIdentityError(attempt("127.0.0.2", "doan-mo"), "INVALID_LOGIN_CREDENTIALS");
        // The right password is refused here, so the lock is in force for this address before the
        // others are tried.
        QVERIFY(attempt("127.0.0.2", "matkhau1").error().value("message").toString().startsWith("TOO_MANY_ATTEMPTS_TRY_LATER"));
        QCOMPARE(attempt("127.0.0.3", "matkhau1").status, 200);
        // This request binds no source address, so it reaches the server as an ordinary local
        // client, a third one beside the two above.
        QCOMPARE(signIn("chu@example.vn", "matkhau1").status, 200);
    }

    // Rebuilds the RSA public key from the published modulus and exponent and checks a fresh ID
    // token with OpenSSL, as an outside client would, without using the backend's own code.
    void publishedKeyVerifiesIdTokens()
    {
        const auto keys = m_backend->get("/.well-known/jwks.json");
        QCOMPARE(keys.status, 200);
        // Only the first published key is tried, so it has to be the one that signs ID tokens.
        const QJsonObject jwk = keys.json.value("keys").toArray().first().toObject();
        // The values are big-endian bytes in base64url: "AQAB" decodes to 01 00 01, which is
        // 65537. The caller owns the returned number and frees it.
        const auto number = [&](const char *name) {
            const QByteArray bytes = QByteArray::fromBase64(jwk.value(name).toString().toLatin1(), QByteArray::Base64UrlEncoding);
            return BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), nullptr);
        };
        BIGNUM *n = number("n");
        BIGNUM *e = number("e");
        OSSL_PARAM_BLD *build = OSSL_PARAM_BLD_new();
        // The builder keeps a pointer to the number and copies its value only in
        // OSSL_PARAM_BLD_to_param, so n and e must live at least until then.
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
        OSSL_PARAM *params = OSSL_PARAM_BLD_to_param(build);
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY *key = nullptr;
        EVP_PKEY_fromdata_init(context);
        // `key` starts as null so that a new key is allocated, and the selection asks for the
        // public parts alone.
        EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params);

        const QString token = m_backend->signIn("an@example.vn", "matkhau1").idToken;
        // The signature covers the first two parts with the dot between them, as encoded: "h.p"
        // out of "h.p.s". Decoding them first would give other bytes.
        const QByteArray input = token.section('.', 0, 1).toLatin1();
        const QByteArray signature = QByteArray::fromBase64(token.section('.', 2, 2).toLatin1(), QByteArray::Base64UrlEncoding);
        EVP_MD_CTX *verify = EVP_MD_CTX_new();
        // SHA-256 with OpenSSL's default RSA padding, PKCS #1 v1.5, is what RS256 means.
        EVP_DigestVerifyInit(verify, nullptr, EVP_sha256(), nullptr, key);
        // Gives 1 for a match, while a mismatch or an error gives another value, so the test
        // compares with exactly 1.
        const int valid = EVP_DigestVerify(verify, reinterpret_cast<const unsigned char *>(signature.constData()),
                                           size_t(signature.size()), reinterpret_cast<const unsigned char *>(input.constData()),
                                           size_t(input.size()));
        EVP_MD_CTX_free(verify);
        EVP_PKEY_free(key);
        EVP_PKEY_CTX_free(context);
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(build);
        BN_free(n);
        BN_free(e);
        // Compared last because a failed QCOMPARE returns at once and would skip the calls that
        // free the OpenSSL objects.
        QCOMPARE(valid, 1);
    }
};

// Creates a QCoreApplication without a GUI, which the fixture needs for applicationDirPath when
// QUILLORA_BIN_DIR is not set.
QTEST_GUILESS_MAIN(BackendIdentityTest)
#include "BackendIdentityTest.moc"
