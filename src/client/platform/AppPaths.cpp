/*
 * Resolves the client's paths: a fixed name below QUILLORA_HOME when that is set, else Qt's
 * standard location, which depends on the application's name being set first. No folder is created
 * here.
 */
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

static QString homeOverride()
{
    return qEnvironmentVariable("QUILLORA_HOME");
}

static QString below(const QString &name, QStandardPaths::StandardLocation standard)
{
    const QString home = homeOverride();
    // With QUILLORA_HOME=/tmp/q the log file becomes /tmp/q/data/logs/quillora.log; an empty
    // variable counts as unset.
    if (!home.isEmpty())
        return QDir(home).filePath(name);
    return QStandardPaths::writableLocation(standard);
}

QString dataDir() { return below(QStringLiteral("data"), QStandardPaths::AppDataLocation); }
QString configDir() { return below(QStringLiteral("config"), QStandardPaths::AppConfigLocation); }
QString cacheDir() { return below(QStringLiteral("cache"), QStandardPaths::CacheLocation); }
QString preferencesFile() { return QDir(configDir()).filePath(QStringLiteral("preferences.json")); }
QString logFile() { return QDir(dataDir()).filePath(QStringLiteral("logs/quillora.log")); }
QString executableDir() { return QCoreApplication::applicationDirPath(); }
QString tempDir() { return QDir::tempPath(); }

}
