/*
 * Publishes the player on the D-Bus session bus. Two adaptors hang off the service object: one is
 * handed the raise and quit callbacks, the other NowPlaying. The constructor registers the object
 * and then takes a bus name, and the destructor gives back the name kept in m_serviceName together
 * with the object.
 */
#include "desktop/MprisService.h"

#include "desktop/MprisPlayerAdaptor.h"
#include "desktop/MprisRootAdaptor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNowPlaying)

namespace {
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.quillora");
}

MprisService::MprisService(NowPlaying &nowPlaying, std::function<void()> raise, std::function<void()> quit,
                           QObject *parent)
    : QObject(parent)
{
    // Both adaptors must exist before registerObject: ExportAdaptors exports the adaptors found
    // among this object's children, which also makes this object their owner.
    new MprisRootAdaptor(this, std::move(raise), std::move(quit));
    new MprisPlayerAdaptor(this, nowPlaying);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcNowPlaying) << "no session bus: the system's media controls are off";
        return;
    }
    // The object goes up before the name, so a client that sees the name appear already finds a
    // player behind it.
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcNowPlaying) << "cannot publish the media player object:" << bus.lastError().message();
        return;
    }
    // Another client of this user on the same bus (another data folder) takes the name; MPRIS
    // then asks for an instance suffix.
    for (const QString &name : {ServiceName, ServiceName + QStringLiteral(".instance")
                                                 + QString::number(QCoreApplication::applicationPid())}) {
        // The first free name wins: with the plain one taken, process 4242 tries the same name
        // followed by ".instance4242".
        if (bus.registerService(name)) {
            m_serviceName = name;
            qCInfo(lcNowPlaying) << "media controls published as" << name;
            return;
        }
    }
    qCWarning(lcNowPlaying) << "cannot take a media player name:" << bus.lastError().message();
}

MprisService::~MprisService()
{
    if (m_serviceName.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(m_serviceName);
    bus.unregisterObject(ObjectPath);
}
