#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

class SettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The web-application options of the hosted services' project.
struct FirebaseOptions
{
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;
};

// What one deployment of the client talks to, read from "quillora.json" (beside the
// executable or at $QUILLORA_CONFIG). Keys and secrets live here, never in the source.
struct DeploymentSettings
{
    QUrl backendBaseUrl;
    FirebaseOptions firebase;
    QUrl authEndpoint;       // empty: the hosted identity service
    QUrl firestoreEndpoint;  // empty: the hosted document service
    QUrl supportChatUrl;
    QUrl renewalUrl;
    QString clientApiKey;
    QString engineCredentialsKey;
    QStringList extraCaCertificates;

    static QString defaultPath();
    // Throws SettingsError with a message naming the file and the problem.
    static DeploymentSettings load(const QString &path);

    // The settings loaded at start-up.
    static const DeploymentSettings &current();
    static void setCurrent(const DeploymentSettings &settings);
};
