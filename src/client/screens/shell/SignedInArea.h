#pragma once

#include "screens/account/CharacterModel.h"
#include "screens/shell/MainScaffold.h"
#include "sync/UserDataSync.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AuthService;
class DatabaseService;
class PreferencesStore;

// What a signed-in user sees: the sign-in load once, then the night closure for free
// accounts or the main frame. Lives while the account stays signed in.
class SignedInArea : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application")
    Q_MOC_INCLUDE("screens/shell/MainScaffold.h")
    Q_MOC_INCLUDE("screens/account/CharacterModel.h")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool nightClosed READ nightClosed NOTIFY viewChanged)
    Q_PROPERTY(CharacterModel *character READ character NOTIFY viewChanged)
    Q_PROPERTY(MainScaffold *scaffold READ scaffold NOTIFY stateChanged)

public:
    enum class State { Loading, Failed, Ready };
    Q_ENUM(State)

    SignedInArea(AuthService &auth, UserDataSync &userData, DatabaseService &database, PreferencesStore &preferences,
                 bool firstRun, QObject *parent = nullptr);

    State state() const { return m_state; }
    bool nightClosed() const { return m_nightClosed; }
    CharacterModel *character() const { return m_character; }
    MainScaffold *scaffold() const { return m_scaffold; }

    // Free accounts are closed out from 18:00 to 23:59 in UTC+7.
    static bool isNightClosureHour(int hourUtc7) { return hourUtc7 >= 18 && hourUtc7 <= 23; }

Q_SIGNALS:
    void stateChanged();
    void viewChanged();

private:
    QCoro::Task<> load(bool firstRun);
    void createScaffold();
    // The decisions taken again whenever the account's state changes.
    void rebuild();

    AuthService &m_auth;
    UserDataSync &m_userData;
    DatabaseService &m_database;
    PreferencesStore &m_preferences;
    State m_state = State::Loading;
    SignInResult m_result;
    bool m_nightClosed = false;
    QPointer<CharacterModel> m_character;
    MainScaffold *m_scaffold = nullptr;
};
