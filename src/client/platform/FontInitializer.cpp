/*
 * Installs the packaged fonts and a generated fonts.conf in the target folder. run() compares the
 * version stored in the preferences with its own, picks the font keys from the asset index, has
 * copyFonts() rebuild the folder, writes fonts.conf into it and stores the version last. The file
 * helpers throw on failure, and run() turns what reaches it into a log entry.
 */
#include "platform/FontInitializer.h"

#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <exception>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcFonts, "quillora.fonts")

namespace {

const QString FontPrefix = QStringLiteral("assets/fonts/");

QByteArray readAsset(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The flush matters: QFile buffers writes, and an error that came up only when the destructor
    // closes the file would go unnoticed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error(file.errorString().toStdString());
}

}

FontInitializer::FontInitializer(PreferencesStore &preferences, Assets assets, QString targetDir, QString version,
                                 QString packageName)
    : m_preferences(preferences)
    , m_assets(std::move(assets))
    , m_targetDir(std::move(targetDir))
    , m_version(std::move(version))
    , m_packageName(std::move(packageName))
{
}

QStringList FontInitializer::packagedAssetKeys()
{
    QStringList keys;
    QDirIterator it(QStringLiteral(":/assets"), QDir::Files, QDirIterator::Subdirectories);
    // Cutting ":/" makes the keys relative, so they resolve again below an asset root of ":/".
    // Sorting makes their order independent of the directory walk.
    while (it.hasNext())
        keys.append(it.next().mid(2));  // ":/assets/x" -> "assets/x"
    keys.sort();
    return keys;
}

QByteArray FontInitializer::fontsConf(const QString &packageName)
{
    QByteArray conf =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
        "<fontconfig>\n"
        "    <dir>.</dir>\n";
    // Each of these families gets an alias that prefers Roboto.
    for (const char *family : {"Cambria", "Arial", "Times New Roman"}) {
        conf += "    <alias>\n"
                "        <family>";
        conf += family;
        conf += "</family>\n"
                "        <prefer><family>Roboto</family></prefer>\n"
                "    </alias>\n";
    }
    // Appended last, these two families are a fallback for whatever font a subtitle asks for,
    // behind its own choice.
    conf += "    <match target=\"pattern\">\n"
            "        <edit name=\"family\" mode=\"append_last\">\n"
            "            <string>Roboto</string>\n"
            "            <string>Noto Sans Symbols2</string>\n"
            "        </edit>\n"
            "    </match>\n"
            "    <cachedir>/data/data/%PACKAGE_NAME%/cache</cachedir>\n"
            "    <config></config>\n"
            "</fontconfig>\n";
    return conf.replace("%PACKAGE_NAME%", packageName.toUtf8());
}

void FontInitializer::run()
{
    try {
        // An equal version means that the work was done. If the preferences cannot be read, the
        // run ends there with the folder untouched.
        if (m_preferences.getText(PreferenceKeys::FontInitializedVersion) == m_version) {
            qCInfo(lcFonts).noquote() << "[FontInitializer] Fonts are up-to-date for version " + m_version + ". Skipping.";
            return;
        }
    } catch (const std::exception &error) {
        qCCritical(lcFonts).noquote() << "❌ A critical error occurred during font initialization: "
                + QString::fromUtf8(error.what());
        return;
    }
    try {
        QStringList fontKeys;
        for (const QString &key : m_assets.keys) {
            if (key.startsWith(FontPrefix))
                fontKeys.append(key);
        }
        // Returns before the folder is cleared and before the version is stored, so the next run
        // looks again.
        if (fontKeys.isEmpty()) {
            qCWarning(lcFonts).noquote() << "[FontInitializer] No font assets packaged; subtitles use the system fonts.";
            return;
        }
        qCInfo(lcFonts).noquote() << "[FontInitializer] Found " + QString::number(fontKeys.size()) + " fonts to copy.";
        copyFonts(fontKeys);
        // Has to follow copyFonts(), which deletes the whole folder and would take this file with
        // it.
        writeFile(QDir(m_targetDir).filePath(QStringLiteral("fonts.conf")), fontsConf(m_packageName));
        qCInfo(lcFonts).noquote() << "✅ Created/Updated fonts.conf for package: " + m_packageName;
        // Stored last: an exception in the steps above leaves the old version in place, and the
        // next run starts over.
        m_preferences.setText(PreferenceKeys::FontInitializedVersion, m_version);
        qCInfo(lcFonts).noquote() << "[FontInitializer] Font initialization complete for version " + m_version + ".";
    } catch (const std::exception &error) {
        qCCritical(lcFonts).noquote() << "❌ A critical error occurred during font initialization: "
                + QString::fromUtf8(error.what());
    }
}

void FontInitializer::copyFonts(const QStringList &fontKeys)
{
    QDir target(m_targetDir);
    // Clearing the folder first removes fonts that an earlier version had and this one no longer
    // packages.
    if (target.exists() && !target.removeRecursively())
        throw std::runtime_error("cannot delete " + m_targetDir.toStdString());
    if (!QDir().mkpath(m_targetDir))
        throw std::runtime_error("cannot create " + m_targetDir.toStdString());
    for (const QString &key : fontKeys) {
        // The try sits inside the loop, so one font that fails is logged and the others are still
        // copied.
        try {
            // Keeps the last part of the key: "assets/fonts/x/A.ttf" lands as "A.ttf" directly in
            // the folder, so file names must be unique across subfolders.
            writeFile(target.filePath(key.section(u'/', -1)), readAsset(QDir(m_assets.root).filePath(key)));
        } catch (const std::exception &error) {
            qCCritical(lcFonts).noquote() << "❌ Error copying asset '" + key + "': " + QString::fromUtf8(error.what());
        }
    }
}
