#pragma once

#include "engine/Storage.h"

#include <QString>

// Files below one local folder. Symbolic links are followed only while their target
// stays inside the folder.
class LocalStorage : public Storage
{
public:
    // Empty when `folder` is not an existing directory.
    static std::unique_ptr<LocalStorage> create(const QString &folder);

    Opened open(const std::string &relativePath) override;
    std::optional<Opened> openAtOnce(const std::string &relativePath) override { return open(relativePath); }

private:
    explicit LocalStorage(QString canonicalFolder);

    QString m_folder; // canonical, without trailing separator
};
