#include "screens/catalogue/EntryListModel.h"
#include "screens/catalogue/RowBlock.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

// The screens' QML modules are static libraries: their plugins are linked in.
Q_IMPORT_QML_PLUGIN(Quillora_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_CataloguePlugin)

// Cells for the card lists a test builds, which QML cannot create: `testCells.of(entries)`;
// and the row blocks of the home sections: `testCells.block(rows)`, refilled as a page
// model's rebuild does with `testCells.fill(block, rows)`.
class TestCells : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE EntryListModel *of(const QVariantList &entries)
    {
        auto *cells = new EntryListModel(this);
        cells->replace(entries);
        return cells;
    }

    Q_INVOKABLE RowBlock *block(const QVariantList &rows)
    {
        auto *block = new RowBlock(this);
        block->finish(rows);
        return block;
    }

    Q_INVOKABLE void fill(RowBlock *block, const QVariantList &rows) { block->finish(rows); }
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("testCells"), new TestCells(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(quillora_qml, Setup)

#include "QmlTestMain.moc"
