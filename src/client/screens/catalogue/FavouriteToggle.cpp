/*
 * Holds the favourite flag of one title and writes its negation through the database. The code and
 * user are set first, then load() reads the flag and releases the button, and toggle() starts the
 * write as a coroutine.
 */
#include "screens/catalogue/FavouriteToggle.h"

#include "data/DatabaseService.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcFavouriteToggle, "quillora.catalogue.favourite")

FavouriteToggle::FavouriteToggle(QObject *parent)
    : FavouriteToggle(DatabaseService::instance(), parent)
{
}

FavouriteToggle::FavouriteToggle(DatabaseService &database, QObject *parent)
    : QObject(parent)
    , m_database(database)
{
}

void FavouriteToggle::setCode(const QString &code)
{
    if (code != m_code) {
        m_code = code;
        Q_EMIT changed();
    }
}

void FavouriteToggle::setUserId(const QString &userId)
{
    if (userId != m_userId) {
        m_userId = userId;
        Q_EMIT changed();
    }
}

void FavouriteToggle::load()
{
    m_favourite = !m_code.isEmpty() && m_database.isFavourite(m_code);
    // m_busy starts out true, so toggle() does nothing until load() has run once.
    m_busy = false;
    Q_EMIT changed();
}

void FavouriteToggle::toggle()
{
    if (m_busy || m_userId.isEmpty() || m_code.isEmpty())
        return;
    write(!m_favourite);
}

QCoro::Task<> FavouriteToggle::write(bool value)
{
    QPointer<FavouriteToggle> self(this);
    m_busy = true;
    Q_EMIT changed();
    bool written = false;
    try {
        // The call gets !value, which is the flag as it stood before the toggle.
        co_await m_database.toggleFavourite(m_code, !value, m_userId);
        written = true;
    } catch (const std::exception &error) {
        qCDebug(lcFavouriteToggle) << "favourite write failed:" << error.what();
    }
    // The object may be destroyed while the write is pending, so no member may be touched before
    // this check.
    if (!self)
        co_return;
    m_busy = false;
    if (written)
        m_favourite = value;
    Q_EMIT changed();
    if (written)
        Q_EMIT favouriteChanged(value);
}
