#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqml.h>

// The deployment's renewal and support-chat links, opened in the system's browser.
class ExternalLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString supportChat READ supportChat CONSTANT)
    Q_PROPERTY(QString renewal READ renewal CONSTANT)

public:
    // opener: opens a URL in the external browser, false when the platform refuses.
    using Opener = bool (*)(const QUrl &);
    ExternalLinks(QUrl supportChat, QUrl renewal, Opener opener, QObject *parent = nullptr);
    static ExternalLinks *create(QQmlEngine *, QJSEngine *);

    QString supportChat() const { return m_supportChat.toString(); }
    QString renewal() const { return m_renewal.toString(); }

    // Opens the link; a refusal only writes the debug line "Không thể mở liên kết: <link>".
    Q_INVOKABLE bool open(const QString &link) const;

private:
    QUrl m_supportChat;
    QUrl m_renewal;
    Opener m_opener;
};
