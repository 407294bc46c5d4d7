/*
 * Serves regular files below one folder, read from disk without buffering. create() fixes the
 * folder's canonical path, and open() resolves each request against it, giving an opened file with
 * 200, or no file with 403 or 404. Reads seek one shared QFile position, so two reads of the same
 * file object must not overlap.
 */
#include "engine/LocalStorage.h"

#include <QFile>
#include <QFileInfo>

namespace {

class LocalFile : public StoredFile
{
public:
    LocalFile(const QString &path, int64_t size)
        : m_file(path), m_size(size)
    {
    }

    bool openForReading() { return m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    int64_t size() const override { return m_size; }

    bool read(int64_t offset, int64_t length, int64_t, char *destination) override
    {
        if (offset < 0 || length < 0 || offset + length > m_size || !m_file.seek(offset))
            return false;
        // A read may return fewer bytes than asked: if 100 are wanted and 60 come, the next round
        // asks for 40. Zero bytes before the end, as when the file shrank after opening, counts as
        // failure.
        while (length > 0) {
            const qint64 got = m_file.read(destination, length);
            if (got <= 0)
                return false;
            destination += got;
            length -= got;
        }
        return true;
    }

    Outcome readAtOnce(int64_t offset, int64_t length, int64_t readingUntil, char *destination) override
    {
        return read(offset, length, readingUntil, destination) ? Outcome::Done : Outcome::Failed;
    }

private:
    QFile m_file;
    int64_t m_size;
};

}

std::unique_ptr<LocalStorage> LocalStorage::create(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return nullptr;
    return std::unique_ptr<LocalStorage>(new LocalStorage(info.canonicalFilePath()));
}

LocalStorage::LocalStorage(QString canonicalFolder)
    : m_folder(std::move(canonicalFolder))
{
}

Storage::Opened LocalStorage::open(const std::string &relativePath)
{
    // Resolving every link first and comparing the result with the folder keeps links
    // that point outside it from being served.
    const QFileInfo requested(m_folder + u'/' + QString::fromStdString(relativePath));
    const QString resolved = requested.canonicalFilePath();
    if (resolved.isEmpty())
        return {nullptr, 404};
    // The added slash keeps siblings out: with folder /media, /media2/a does not match.
    if (!resolved.startsWith(m_folder + u'/'))
        return {nullptr, 403};
    const QFileInfo target(resolved);
    if (!target.isFile())
        return {nullptr, 404};

    auto file = std::make_unique<LocalFile>(resolved, target.size());
    if (!file->openForReading())
        return {nullptr, 404};
    return {std::move(file), 200};
}
