#pragma once

#include "services/BackendEndpoint.h"
#include "services/FunctionError.h"
#include "services/PlainError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

class FirebaseAuth;
class SecurityBridge;

// Calls of backend functions by name: POST base URL + name with {"data": payload}. Three
// forms differ in sign-in, signing and how a failed answer becomes an error:
//   signedCall: always signed in, "X-Client-Signature", failures as FunctionError (mapping A)
//   openCall:   signed in only when asked, failures as FunctionError (mapping B)
//   plainCall:  always signed in, failures as PlainError (mapping C)
// Nothing is kept between calls; transport failures pass through as NetworkError.
class CloudFunctionsClient
{
public:
    CloudFunctionsClient(FirebaseAuth &auth, const SecurityBridge &bridge, BackendEndpoint endpoint);

    // An undefined QJsonValue stands for "no value" (openCall without "result").
    QCoro::Task<QJsonValue> signedCall(QString name, QJsonObject payload = {});
    QCoro::Task<QJsonValue> openCall(QString name, QJsonObject payload, bool signInNeeded);
    QCoro::Task<QJsonValue> plainCall(QString name, QJsonObject payload);

    // "T:H" with H = sha256 hex of name + T + apiKey, T the time in ms.
    static QString signature(const QString &name, qint64 timeMs, const QString &apiKey);
    static FunctionError signedCallError(int status, const QByteArray &body);
    static FunctionError openCallError(int status, const QByteArray &body);
    static PlainError plainCallError(int status, const QByteArray &body);

private:
    enum class Form { Signed, Open, Plain };

    QCoro::Task<QJsonValue> call(Form form, QString name, QJsonObject payload, bool signInNeeded);

    FirebaseAuth &m_auth;
    const SecurityBridge &m_bridge;
    BackendEndpoint m_endpoint;
};
