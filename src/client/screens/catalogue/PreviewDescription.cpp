/*
 * Turns the current row into preview text, at once if the row has its own description, otherwise
 * through an asynchronous read by code. Both ways pass through CardRules::previewDescription(). A
 * generation number ties a read to the row that started it.
 */
#include "screens/catalogue/PreviewDescription.h"

#include "data/DatabaseService.h"
#include "screens/catalogue/CardRules.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcPreviewDescription, "quillora.catalogue.preview")

PreviewDescription::PreviewDescription(QObject *parent)
    : PreviewDescription(DatabaseService::instance(), parent)
{
}

PreviewDescription::PreviewDescription(DatabaseService &database, QObject *parent)
    : QObject(parent)
    , m_database(database)
{
}

void PreviewDescription::setRow(const QVariantMap &row)
{
    if (row == m_row)
        return;
    m_row = row;
    // Raised for rows that need no read as well, so a read still running for the previous row
    // cannot overwrite the new text.
    ++m_generation;
    Q_EMIT rowChanged();
    const auto description = row.find(QStringLiteral("description"));
    const QString code = row.value(QStringLiteral("code")).toString();
    // The presence of the key decides, not its value: a row with an empty description is not read
    // again.
    if (description != row.end() || code.isEmpty()) {
        setText(CardRules::previewDescription(description != row.end() ? *description : QVariant()));
        return;
    }
    // Clears the previous title's text while the read runs.
    setText(QString());
    read(code, m_generation);
}

QCoro::Task<> PreviewDescription::read(QString code, quint64 generation)
{
    QPointer<PreviewDescription> self(this);
    QVariant description;
    try {
        description = co_await m_database.descriptionOf(code);
    } catch (const std::exception &error) {
        // The description stays a null QVariant after a failure and is shown like a missing one.
        qCWarning(lcPreviewDescription) << "reading the description failed:" << error.what();
    }
    if (self && generation == m_generation)
        setText(CardRules::previewDescription(description));
}

void PreviewDescription::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}
