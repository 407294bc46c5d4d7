/*
 * Puts a Qt message handler in place that writes to a file and then passes the message on. install
 * opens the file first and swaps the handler last, so a failed open leaves logging as it was.
 * Tokens are masked once, before either output, so both get the same text. The mutex guards the
 * file pointer, as Qt may call the handler from several threads.
 */
#include "common/LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <cstdio>

namespace {

QFile *logFile = nullptr;
QMutex logMutex;
QtMessageHandler previousHandler = nullptr;

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "error";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

// Stream URLs carry the engine's run token as "token=..." (libmpv quotes them in its errors).
QString redacted(const QString &message)
{
    // The value ends at "&", white space or a quote, so "token=ab1&x=2" becomes "token=***&x=2"
    // and the rest of the URL stays readable.
    static const QRegularExpression Token(QStringLiteral("(token=)[^&\\s\"']+"));
    return message.contains(QLatin1String("token=")) ? QString(message).replace(Token, QStringLiteral("\\1***")) : message;
}

void writeMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QString message = redacted(text);
    const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' '
        + levelName(type) + ' ' + (context.category ? context.category : "default") + ": "
        + message.toUtf8() + '\n';
    {
        QMutexLocker lock(&logMutex);
        if (logFile) {
            logFile->write(line);
            // Flushed per message, so that the last lines are in the file even when the process
            // aborts, as it does after a fatal message.
            logFile->flush();
        }
    }
    // The lock is released by now, so a slow earlier handler does not hold up other threads' file
    // writes.
    if (previousHandler)
        previousHandler(type, context, message);
    else
        fputs(line.constData(), stderr);
}

}

namespace LogFile {

bool install(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto *file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        delete file;
        return false;
    }
    file->setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        QMutexLocker lock(&logMutex);
        delete logFile;
        logFile = file;
    }
    previousHandler = qInstallMessageHandler(writeMessage);
    return true;
}

}
