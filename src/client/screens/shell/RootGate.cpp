/*
 * Decides what follows start-up. run() reads the first-run flag, requests both configuration
 * documents and hands each pending read to its check in turn; the first check that answers true
 * ends the run through finish(), which publishes the outcome. A failed read lets the maintenance
 * check pass and sends the version check to the minimum kept in the preferences. The gate may be
 * destroyed while a coroutine waits, so the coroutines hold a QPointer to it and test that before
 * touching members again.
 */
#include "screens/shell/RootGate.h"

#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"
#include "playback/StreamEngine.h"
#include "screens/shell/SemanticVersion.h"
#include "services/Firestore.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <exception>

Q_LOGGING_CATEGORY(lcGate, "quillora.gate")

namespace {
const QString ConfigCollection = QStringLiteral("app_config");
const QString DefaultMaintenanceMessage =
    QStringLiteral("Hệ thống đang bảo trì để nâng cấp, vui lòng quay lại sau.");
// The engine serves the first playback only, and the runner's start call holds the UI thread
// until the engine listens: it comes once the first screens are built. A playback asked for
// sooner starts the engine itself.
constexpr int EngineStartDelayMs = 3000;
}

// Keeps references to the preferences, the documents and the engine, so all three have to outlive
// the gate. Nothing is read until run() is called.
RootGate::RootGate(PreferencesStore &preferences, Firestore &documents, StreamEngine &engine, QString appVersion,
                   QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_documents(documents)
    , m_engine(engine)
    , m_appVersion(std::move(appVersion))
{
}

QCoro::Task<> RootGate::run()
{
    QPointer<RootGate> self(this);
    // Set without a signal of its own: the firstRun property notifies through outcomeChanged, so
    // the value reaches bindings when finish() emits.
    m_firstRun = readFirstRun();
    // Both documents are asked for at once; their answers take effect in the gates' order,
    // so a maintenance ends the run before the version document is looked at.
    QCoro::Task<DocumentSnapshot> status =
        m_documents.getDocument(ConfigCollection, QStringLiteral("status"), Firestore::Source::ServerThenCache);
    // Asked of the server alone, because checkVersion() has its own fallback: a failed read is
    // what sends it to the minimum stored in the preferences.
    QCoro::Task<DocumentSnapshot> control =
        m_documents.getDocument(ConfigCollection, QStringLiteral("version_control"), Firestore::Source::Server);
    if (co_await checkMaintenance(std::move(status))) {
        if (self)
            finish(Outcome::Maintenance);
        co_return;
    }
    if (!self)
        co_return;
    if (co_await checkVersion(std::move(control))) {
        if (self)
            finish(Outcome::UpdateRequired);
        co_return;
    }
    if (!self)
        co_return;
    // Only this path goes on to schedule the engine; a maintenance or a required update has
    // already returned. The engine is the timer's context object, so the delayed call does not
    // depend on this gate and is dropped if the engine is destroyed first.
    finish(Outcome::AccountSwitch);
    // In the background; a failure shows at the first playback.
    QTimer::singleShot(EngineStartDelayMs, &m_engine, [engine = &m_engine] { engine->ensureStarted(); });
}

// A missing flag counts as a first run, and false is stored at once, so the next start no longer
// sees one. An exception from the read or from the write makes the answer false.
bool RootGate::readFirstRun()
{
    try {
        const bool firstRun = m_preferences.getBool(PreferenceKeys::FirstRun).value_or(true);
        if (firstRun)
            m_preferences.setBool(PreferenceKeys::FirstRun, false);
        return firstRun;
    } catch (const std::exception &error) {
        qCWarning(lcGate) << "first-run flag unreadable:" << error.what();
        return false;
    }
}

QCoro::Task<bool> RootGate::checkMaintenance(QCoro::Task<DocumentSnapshot> read)
{
    QPointer<RootGate> self(this);
    try {
        const DocumentSnapshot status = co_await std::move(read);
        if (!self)
            co_return false;
        // Only a JSON boolean true in an existing document closes the app: the text "true", the
        // number 1 or a missing field lets the start go on.
        const QJsonValue flag = status.fields.value(QStringLiteral("is_maintenance"));
        if (!status.exists || !flag.isBool() || !flag.toBool())
            co_return false;
        const QJsonValue message = status.fields.value(QStringLiteral("maintenance_message"));
        m_maintenanceMessage = message.isString() ? message.toString() : DefaultMaintenanceMessage;
        co_return true;
    } catch (const std::exception &error) {
        qCWarning(lcGate) << "maintenance status unreadable:" << error.what();
        co_return false;
    }
}

// The inner try turns a failed read into an empty control, so the cached minimum can still be
// used; the outer one covers the preferences, whose failure skips the gate and lets the start go
// on.
QCoro::Task<bool> RootGate::checkVersion(QCoro::Task<DocumentSnapshot> read)
{
    QPointer<RootGate> self(this);
    std::optional<QString> minimum;
    try {
        std::optional<DocumentSnapshot> control;
        try {
            control = co_await std::move(read);
        } catch (const std::exception &error) {
            qCWarning(lcGate) << "version control unreadable, using the cached minimum:" << error.what();
        }
        if (!self)
            co_return false;
        const QJsonValue minValue = control ? control->fields.value(QStringLiteral("min_version_windows")) : QJsonValue();
        const QJsonValue urlValue = control ? control->fields.value(QStringLiteral("download_url_windows")) : QJsonValue();
        const auto textOrAbsent = [](const QJsonValue &value) { return value.isString() || value.isUndefined(); };
        // A missing field passes as an empty string, which also overwrites the cached copy and so
        // lifts an earlier minimum. A null or a number does not pass and leads to the cache. A
        // document that does not exist takes neither branch: no minimum applies and the cache
        // stays as it was.
        if (control && control->exists && textOrAbsent(minValue) && textOrAbsent(urlValue)) {
            minimum = minValue.toString();
            m_downloadUrl = urlValue.toString();
            m_preferences.setText(PreferenceKeys::MinimumVersionCache, *minimum);
            m_preferences.setText(PreferenceKeys::DownloadUrlCache, m_downloadUrl);
        } else if (!control || control->exists) {
            // Offline, or a value of the wrong type: the last minimum seen still holds.
            minimum = m_preferences.getText(PreferenceKeys::MinimumVersionCache);
            m_downloadUrl = m_preferences.getText(PreferenceKeys::DownloadUrlCache).value_or(QString());
        }
        co_return minimum && !minimum->isEmpty() && isBelowMinimum(m_appVersion, *minimum);
    } catch (const std::exception &error) {
        qCWarning(lcGate) << "version gate skipped:" << error.what();
        co_return false;
    }
}

bool RootGate::isBelowMinimum(const QString &running, const QString &minimum)
{
    // Text that does not parse on either side gives false, so a malformed minimum locks nobody
    // out. Parts compare as numbers: running "1.9.0" is below minimum "1.10.0" because 9 < 10.
    const auto runningVersion = SemanticVersion::parse(running);
    const auto minimumVersion = SemanticVersion::parse(minimum);
    return runningVersion && minimumVersion && SemanticVersion::compare(*runningVersion, *minimumVersion) < 0;
}

void RootGate::finish(Outcome outcome)
{
    qCDebug(lcGate) << "the gates decided:" << outcome;
    // Stored before the signal, since the handlers read the new state back through the getters.
    // The message, the download address and the first-run flag share this signal and must also be
    // set by now.
    m_outcome = outcome;
    Q_EMIT outcomeChanged();
}
