#pragma once

#include "services/DocumentSnapshot.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Firestore;
class PreferencesStore;
class StreamEngine;

// The gates before the account switch, run once per process: maintenance from
// "app_config"/"status", the minimum version from "app_config"/"version_control" (with a
// cached copy for offline starts), then the streaming engine is started in the background.
class RootGate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application")
    Q_PROPERTY(Outcome outcome READ outcome NOTIFY outcomeChanged)
    Q_PROPERTY(QString maintenanceMessage READ maintenanceMessage NOTIFY outcomeChanged)
    Q_PROPERTY(QString downloadUrl READ downloadUrl NOTIFY outcomeChanged)
    Q_PROPERTY(bool firstRun READ firstRun NOTIFY outcomeChanged)

public:
    enum class Outcome { Loading, Maintenance, UpdateRequired, AccountSwitch };
    Q_ENUM(Outcome)

    RootGate(PreferencesStore &preferences, Firestore &documents, StreamEngine &engine, QString appVersion,
             QObject *parent = nullptr);

    // The gate run; completes with the outcome set. Never throws.
    QCoro::Task<> run();

    Outcome outcome() const { return m_outcome; }
    QString maintenanceMessage() const { return m_maintenanceMessage; }
    QString downloadUrl() const { return m_downloadUrl; }
    bool firstRun() const { return m_firstRun; }

    // True when the running version is below the minimum; false when either is not a version.
    static bool isBelowMinimum(const QString &running, const QString &minimum);

Q_SIGNALS:
    void outcomeChanged();

private:
    bool readFirstRun();
    QCoro::Task<bool> checkMaintenance(QCoro::Task<DocumentSnapshot> read);
    QCoro::Task<bool> checkVersion(QCoro::Task<DocumentSnapshot> read);
    void finish(Outcome outcome);

    PreferencesStore &m_preferences;
    Firestore &m_documents;
    StreamEngine &m_engine;
    QString m_appVersion;
    Outcome m_outcome = Outcome::Loading;
    QString m_maintenanceMessage;
    QString m_downloadUrl;
    bool m_firstRun = true;
};
