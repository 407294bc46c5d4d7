/*
 * Joins the base, closed with a slash, and the name as plain text, so a query in the name stays a
 * query.
 */
#include "services/BackendEndpoint.h"

BackendEndpoint::BackendEndpoint(QUrl baseUrl)
    : m_base(baseUrl.toString())
{
    if (!m_base.endsWith(u'/'))
        m_base.append(u'/');
}

QUrl BackendEndpoint::url(const QString &nameAndQuery) const
{
    return QUrl(m_base + nameAndQuery, QUrl::TolerantMode);
}
