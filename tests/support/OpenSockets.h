#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <string_view>

#include <unistd.h>

// The sockets a process holds open, read from /proc: once a server's count has risen by the
// connections a test opened, it has accepted them all, which the test can wait for instead
// of sleeping a while.
inline int openSocketCount(qint64 pid)
{
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd/";
    int sockets = 0;
    for (const QString &fd : QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        const ssize_t length = ::readlink((folder + fd.toLatin1()).constData(), target, sizeof target);
        if (length > 0 && std::string_view(target, size_t(length)).starts_with("socket:"))
            ++sockets;
    }
    return sockets;
}
