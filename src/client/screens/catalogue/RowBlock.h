#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

// One block of a list page (a carousel, a grid, a side list): its rows and whether its
// query is running or failed. Each block loads on its own.
class RowBlock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a page model")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)

public:
    using QObject::QObject;

    QVariantList rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }

    void startLoading();
    void finish(QVariantList rows);
    void fail(const QString &error);

Q_SIGNALS:
    void changed();

private:
    QVariantList m_rows;
    bool m_loading = true;
    QString m_error;
};
