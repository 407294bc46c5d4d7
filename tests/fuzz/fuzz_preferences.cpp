// The preferences file as found on disk: loaded, read with every typed getter, written back.
#include "platform/PreferencesStore.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The folder is static, so one temporary directory serves the whole process, and each input
    // truncates and rewrites the same file.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("preferences.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        __builtin_trap();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    try {
        PreferencesStore store(path);
        for (const char *key : {"first_run_v2", "last_sync_timestamp", "ver_cache_win", "device_id"}) {
            const QString name = QString::fromLatin1(key);
            // Each getter has a try of its own, so a refused type for one key does not keep the
            // other getters from reading it. Only PreferencesError is expected; another exception
            // type would escape and end the run.
            try { store.getBool(name); } catch (const PreferencesError &) {}
            try { store.getInt(name); } catch (const PreferencesError &) {}
            try { store.getText(name); } catch (const PreferencesError &) {}
        }
        store.setInt(QStringLiteral("last_sync_timestamp"), 1);
        PreferencesStore reread(path);
    } catch (const PreferencesError &) {
    }
    return 0;
}
