#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

class DatabaseService;

// The hover preview's favourite button: reads the title's favourite flag once, and writes
// the negated flag on toggle. Without a signed-in user or a code it does nothing; a failed
// write keeps the previous state.
class FavouriteToggle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY changed)
    Q_PROPERTY(bool favourite READ favourite NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit FavouriteToggle(QObject *parent = nullptr);
    FavouriteToggle(DatabaseService &database, QObject *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString userId() const { return m_userId; }
    void setUserId(const QString &userId);
    bool favourite() const { return m_favourite; }
    bool busy() const { return m_busy; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void toggle();

Q_SIGNALS:
    void changed();
    // The flag was written; the host's favourite-changed callback.
    void favouriteChanged(bool favourite);

private:
    QCoro::Task<> write(bool value);

    DatabaseService &m_database;
    QString m_code;
    QString m_userId;
    bool m_favourite = false;
    bool m_busy = true;
};
