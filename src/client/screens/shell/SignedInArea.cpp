/*
 * Runs the sign-in load from the constructor and, when it succeeds, builds the scaffold and the
 * character before announcing Ready. Later account changes go through rebuild() alone, which works
 * out the night closure again and replaces the character, while the loaded result and the scaffold
 * stay. A failed load sets Failed, and rebuild() does nothing from then on.
 */
#include "screens/shell/SignedInArea.h"

#include "common/Clock.h"
#include "common/VietnamTime.h"
#include "data/DatabaseService.h"
#include "screens/account/CharacterModel.h"
#include "screens/shell/MainScaffold.h"
#include "services/AuthService.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcSignedIn, "quillora.signedin")

SignedInArea::SignedInArea(AuthService &auth, UserDataSync &userData, DatabaseService &database,
                           PreferencesStore &preferences, bool firstRun, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_userData(userData)
    , m_database(database)
    , m_preferences(preferences)
{
    // Connected before the load starts, so a change during the load already builds a character
    // from the still default m_result; the rebuild() at the end of load() replaces it.
    connect(&m_auth, &AuthService::changed, this, &SignedInArea::rebuild);
    load(firstRun);
}

QCoro::Task<> SignedInArea::load(bool firstRun)
{
    QPointer<SignedInArea> self(this);
    SignInResult result;
    try {
        // Into a local: a sign-out during the load deletes this area.
        result = co_await m_userData.loadAfterSignIn(firstRun, QPointer<QObject>(this));
    } catch (const std::exception &error) {
        qCWarning(lcSignedIn) << "the sign-in load failed:" << error.what();
        if (self) {
            m_state = State::Failed;
            Q_EMIT stateChanged();
        }
        co_return;
    }
    if (!self)
        co_return;
    // rebuild() reads the document from m_result, so the result is stored first. Ready is
    // announced last, so that whoever reacts to it finds the scaffold and the character in place.
    m_result = result;
    createScaffold();
    rebuild();
    m_state = State::Ready;
    Q_EMIT stateChanged();
}

// The merge action reads m_result when it is invoked, not when it is created. The scaffold is the
// connection's context, so status messages stop reaching the lambda once it is destroyed.
void SignedInArea::createScaffold()
{
    MainScaffold::Actions actions{
        [this] { m_userData.syncNow(); },
        [this] { m_database.mergeFavourites(m_result.favouriteCodes); },
        [this] { return m_auth.signOut(); },
    };
    m_scaffold = new MainScaffold(m_preferences, std::move(actions), this);
    connect(&m_database, &DatabaseService::statusMessages, m_scaffold, [this](const QString &text, bool isError) {
        if (isError)
            m_scaffold->handleStatusError(text);
        else
            m_scaffold->handleStatusText(text);
    });
}

void SignedInArea::rebuild()
{
    // After a sign-out the last view is kept, rather than rebuilt from an account that is gone.
    if (m_state == State::Failed || !m_auth.signedIn())
        return;
    const bool vip = m_auth.isVip();
    m_nightClosed = !vip && isNightClosureHour(VietnamTime::now().time().hour());
    QJsonObject profile = m_result.document;
    // The account's current VIP state replaces whatever the loaded document says.
    profile.insert(QStringLiteral("isVip"), vip);
    const QString displayName = m_auth.displayName().isEmpty() ? QStringLiteral("Người xem") : m_auth.displayName();
    // Deleted later, not at once: the old character stays valid until control is back in the event
    // loop, which gives bindings time to move to the new one on viewChanged.
    if (m_character)
        m_character->deleteLater();
    m_character = new CharacterModel(profile, m_auth.uid(), m_auth.email(), displayName, Clock::now(), this);
    Q_EMIT viewChanged();
}
