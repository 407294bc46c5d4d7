/*
 * Moves a block between loading, loaded and failed, announcing each step.
 */
#include "screens/catalogue/RowBlock.h"

void RowBlock::startLoading()
{
    m_loading = true;
    m_error.clear();
    Q_EMIT changed();
}

void RowBlock::finish(QVariantList rows)
{
    m_rows = std::move(rows);
    m_loading = false;
    m_error.clear();
    Q_EMIT changed();
}

void RowBlock::fail(const QString &error)
{
    m_rows.clear();
    m_loading = false;
    // failed() is derived from a non-empty message, so an empty one needs a substitute.
    m_error = error.isEmpty() ? QStringLiteral("?") : error;
    Q_EMIT changed();
}
