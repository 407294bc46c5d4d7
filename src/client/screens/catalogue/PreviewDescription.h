#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqml.h>

class DatabaseService;

// The description a hover preview shows for its row: the row's own `description` when it
// is a whole row, else read by the row's code (list screens hold card rows without it,
// which saves keeping a long text per loaded title). Empty until read.
class PreviewDescription : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap row READ row WRITE setRow NOTIFY rowChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit PreviewDescription(QObject *parent = nullptr);
    PreviewDescription(DatabaseService &database, QObject *parent = nullptr);

    QVariantMap row() const { return m_row; }
    void setRow(const QVariantMap &row);
    QString text() const { return m_text; }

Q_SIGNALS:
    void rowChanged();
    void textChanged();

private:
    QCoro::Task<> read(QString code, quint64 generation);
    void setText(const QString &text);

    DatabaseService &m_database;
    QVariantMap m_row;
    QString m_text;
    quint64 m_generation = 0;
};
