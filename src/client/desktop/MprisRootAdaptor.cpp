/*
 * Hands the Raise and Quit calls arriving over D-Bus to the callbacks given at construction.
 */
#include "desktop/MprisRootAdaptor.h"

MprisRootAdaptor::MprisRootAdaptor(QObject *object, std::function<void()> raise, std::function<void()> quit)
    : QDBusAbstractAdaptor(object)
    , m_raise(std::move(raise))
    , m_quit(std::move(quit))
{
}

void MprisRootAdaptor::Raise()
{
    m_raise();
}

void MprisRootAdaptor::Quit()
{
    m_quit();
}
