#include "app/ClientApplication.h"

#include "app/AppLifecycleObserver.h"
#include "app/AppShell.h"
#include "app/WindowCloseHandler.h"
#include "desktop/CoverArtFile.h"
#include "desktop/NowPlaying.h"
#include "desktop/SystemMediaControls.h"
#include "common/LogFile.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/FontInitializer.h"
#include "platform/LoopbackCertificatePolicy.h"
#include "platform/MemoryTuning.h"
#include "platform/PreferencesStore.h"
#include "platform/RenderingBackend.h"
#include "platform/SessionEndWatcher.h"
#include "platform/SingleInstance.h"
#include "playback/MpvLibrary.h"
#include "playback/OpenSessions.h"
#include "playback/PlaybackSession.h"
#include "playback/StreamEngine.h"
#include "runner/RunnerSettings.h"
#include "screens/catalogue/ImageNetworkAccessManager.h"
#include "services/SecurityBridge.h"
#include "sync/PlayerSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSslConfiguration>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <exception>

// The screens' QML modules are static libraries: their plugins are linked in, not loaded.
Q_IMPORT_QML_PLUGIN(Quillora_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_CataloguePlugin)
Q_IMPORT_QML_PLUGIN(Quillora_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_TitlePlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ShellPlugin)

Q_LOGGING_CATEGORY(lcStartup, "quillora.startup")

namespace {

// Images and other network loads of the QML engine share the process's certificate policy
// and the poster cache in the per-user cache folder.
class PolicyNetworkAccessFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        auto *manager = new ImageNetworkAccessManager(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("images")), parent);
        LoopbackCertificatePolicy::applyTo(manager);
        return manager;
    }
};

void addCaCertificates(const QStringList &files)
{
    if (files.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    for (const QString &file : files) {
        const auto certificates = QSslCertificate::fromPath(file, QSsl::Pem);
        if (certificates.isEmpty())
            throw SettingsError(("no PEM certificate in " + file).toStdString());
        configuration.addCaCertificates(certificates);
    }
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Brings the window to the front as it was before it was minimised (maximised, full screen)
// and gives it the focus. Not show(): on a desktop that means showNormal(), which unmaximises.
void raiseWindow(QWindow *window)
{
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->raise();
    window->requestActivate();
}

void registerApplicationFonts()
{
    for (const QString &key : FontInitializer::packagedAssetKeys()) {
        if (key.startsWith(u"assets/fonts/") || key.startsWith(u"assets/icons/"))
            QFontDatabase::addApplicationFont(QStringLiteral(":/") + key);
    }
}

}

ClientApplication::ClientApplication(SingleInstance *instance, QObject *parent)
    : QObject(parent)
    , m_instance(instance)
{
}

ClientApplication::~ClientApplication() = default;

void ClientApplication::prepareProcess()
{
    MemoryTuning::limitAllocatorCaches();
    // OpenSSL first, before anything starts threads that use it: it frees its global state in
    // an exit handler, and exit handlers run in the reverse order of their registration. So
    // its clean-up runs after the static objects are destroyed, and a thread one of them owns
    // (the database worker's) has ended and freed its own OpenSSL state (its random
    // generators) by then. Initialised later, the clean-up runs first and that state is lost.
    // With no option the call returns at once and registers nothing; loading the configuration
    // is what the first use would do anyway.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    QCoreApplication::setApplicationName(QStringLiteral("Quillora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));
    QQuickWindow::setGraphicsApi(RenderingBackend::choose());
}

bool ClientApplication::start()
{
    if (!LogFile::install(AppPaths::logFile()))
        qCWarning(lcStartup) << "cannot open the log file" << AppPaths::logFile();
    qCInfo(lcStartup) << "[AppLifecycle] starting Quillora" << QCoreApplication::applicationVersion();

    LoopbackCertificatePolicy::install(StreamEngine::instance());
    m_networkFactory = std::make_unique<PolicyNetworkAccessFactory>();
    m_engine.setNetworkAccessManagerFactory(m_networkFactory.get());

    try {
        if (sqlite3_initialize() != SQLITE_OK)
            throw std::runtime_error("SQLite cannot be initialised");
        MpvLibrary::initialise();

        const QString settingsPath = DeploymentSettings::defaultPath();
        const DeploymentSettings settings = DeploymentSettings::load(settingsPath);
        DeploymentSettings::setCurrent(settings);
        addCaCertificates(settings.extraCaCertificates);

        PlayerSettings::instance().reloadPlayerSettings();

        FontInitializer(PreferencesStore::instance(),
                        {QStringLiteral(":/"), FontInitializer::packagedAssetKeys()},
                        QDir(AppPaths::dataDir()).filePath(QStringLiteral("subtitle_fonts")),
                        QCoreApplication::applicationVersion(), QString::fromLatin1(PackageName))
            .run();

        RunnerSettings::setCurrent({settings.clientApiKey, settings.engineCredentialsKey,
                                    QDir(AppPaths::dataDir()).filePath(QStringLiteral("keys/token.key"))});
        SecurityBridge::instance().bindToExecutable();
        m_shell = new AppShell(DeploymentSettings::current(), QCoreApplication::applicationVersion(), this);
    } catch (const std::exception &error) {
        showStartupError(QString::fromUtf8(error.what()));
        return false;
    }

    registerApplicationFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine.setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(m_shell)}});
    QElapsedTimer loading;
    loading.start();
    m_engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Shell/ApplicationRoot.qml")));
    qCDebug(lcStartup) << "the window's QML loaded in" << loading.elapsed() << "ms";
    auto *window = m_engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
    if (!window) {
        showStartupError(QStringLiteral("The main window could not be built."));
        return false;
    }
    prepareWindow(window);
    scheduleScreenshot(window);
    return true;
}

void ClientApplication::scheduleScreenshot(QQuickWindow *window)
{
    // Review mode: "--screenshot FILE --after MS" saves the window as PNG, then closes it
    // as a user would, so the engine is stopped and its cache removed.
    QCommandLineParser parser;
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the window to FILE."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption after(QStringLiteral("after"), QStringLiteral("Wait MS milliseconds first."),
                                   QStringLiteral("MS"), QStringLiteral("3000"));
    parser.addOptions({screenshot, after});
    parser.parse(QCoreApplication::arguments());
    if (!parser.isSet(screenshot))
        return;
    const QString file = parser.value(screenshot);
    QTimer::singleShot(parser.value(after).toInt(), window, [window, file] {
        const bool saved = window->grabWindow().save(file, "PNG");
        qCInfo(lcStartup) << "screenshot" << file << (saved ? "saved" : "failed");
        if (saved)
            window->close();
        else
            QCoreApplication::exit(1);
    });
}

void ClientApplication::prepareWindow(QQuickWindow *window)
{
    window->setTitle(QStringLiteral("Quillora"));
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                     | Qt::WindowCloseButtonHint);
    window->setMinimumSize(QSize(1024, 768));
    window->resize(window->minimumSize());  // the size to restore to when unmaximised
    if (const QScreen *screen = window->screen()) {
        const QRect available = screen->availableGeometry();
        window->setPosition(available.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->showMaximized();
    window->requestActivate();
    connect(m_instance, &SingleInstance::raiseRequested, window, [window] { raiseWindow(window); });
    auto *closeHandler = new WindowCloseHandler(StreamEngine::instance(), window, AppPaths::tempDir(),
                                                [](int code) { QCoreApplication::exit(code); },
                                                &PlaybackSession::saveAllProgress);
    closeHandler->preventClose();
    auto *sessionEnd = new SessionEndWatcher(closeHandler);
    connect(sessionEnd, &SessionEndWatcher::endRequested, closeHandler, &WindowCloseHandler::requestClose);
    auto *lifecycle = new AppLifecycleObserver(window);
    connect(lifecycle, &AppLifecycleObserver::progressSaveRequested, lifecycle,
            [] { PlaybackSession::saveAllProgress(); });
    showInSystemMediaControls(window, closeHandler);
}

void ClientApplication::showInSystemMediaControls(QQuickWindow *window, WindowCloseHandler *closeHandler)
{
    const QString posters = QDir(AppPaths::cacheDir()).filePath(QStringLiteral("images"));
    const QString art = QDir(AppPaths::cacheDir()).filePath(QStringLiteral("media-art"));
    m_nowPlaying = std::make_unique<NowPlaying>(
        [posters, art](const QString &code) { return coverArtFile(posters, art, code); });
    OpenSessions &sessions = OpenSessions::instance();
    connect(&sessions, &OpenSessions::changed, m_nowPlaying.get(),
            [this, &sessions] { m_nowPlaying->follow(sessions.newest()); });
    m_nowPlaying->follow(sessions.newest());
    m_mediaControls = createSystemMediaControls(*m_nowPlaying, window, [window] { raiseWindow(window); },
                                                [closeHandler] { closeHandler->requestClose(); });
}

void ClientApplication::showStartupError(const QString &message)
{
    qCCritical(lcStartup).noquote() << "[AppLifecycle] start-up stopped:" << message;
    m_engine.setInitialProperties({});
    m_engine.rootContext()->setContextProperty(QStringLiteral("startupError"), message);
    m_engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quillora/Shell/StartupErrorWindow.qml")));
}
