/*
 * Checks how RenderingBackend::choose picks between software drawing and OpenGL. Each row sets up
 * a temporary folder in place of the device folder, with at most one file in it, and two
 * environment variables, then compares the choice. A graphics device leads to OpenGL unless Mesa
 * is told to draw in software, and Qt's own variable overrules the device in either direction.
 */
#include "platform/RenderingBackend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class RenderingBackendTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesOpenGLOnlyWithAGraphicsProcessorUnlessQtIsTold_data()
    {
        QTest::addColumn<QString>("device");  // a file under the device folder, or none
        QTest::addColumn<QByteArray>("qtBackend");
        QTest::addColumn<QByteArray>("mesaSoftware");
        QTest::addColumn<bool>("software");
        QTest::addRow("no device") << QString() << QByteArray() << QByteArray() << true;
        QTest::addRow("render node") << "dri/renderD128" << QByteArray() << QByteArray() << false;
        QTest::addRow("display card") << "dri/card0" << QByteArray() << QByteArray() << false;
        QTest::addRow("NVIDIA") << "nvidia0" << QByteArray() << QByteArray() << false;
        // A dri folder with some entry in it isn't enough; the entry has to be a render node or a
        // card.
        QTest::addRow("other DRM file") << "dri/by-path" << QByteArray() << QByteArray() << true;
        QTest::addRow("Mesa told to draw in software") << "dri/renderD128" << QByteArray() << QByteArray("1") << true;
        // The value counts, not the mere presence of the variable: "0" leaves OpenGL in place.
        QTest::addRow("Mesa told not to") << "dri/renderD128" << QByteArray() << QByteArray("0") << false;
        QTest::addRow("Qt told software") << "dri/renderD128" << QByteArray("software") << QByteArray() << true;
        // The reverse of the row above: OpenGL is chosen although no device exists.
        QTest::addRow("Qt told OpenGL") << QString() << QByteArray("rhi") << QByteArray() << false;
    }

    void choosesOpenGLOnlyWithAGraphicsProcessorUnlessQtIsTold()
    {
        QFETCH(QString, device);
        QFETCH(QByteArray, qtBackend);
        QFETCH(QByteArray, mesaSoftware);
        QFETCH(bool, software);
        QTemporaryDir devices;
        QVERIFY(devices.isValid());
        if (!device.isEmpty()) {
            // For "dri/renderD128" this creates "dri"; for "nvidia0" the path is ".", which
            // already exists, so mkpath succeeds too.
            QVERIFY(QDir(devices.path()).mkpath(QFileInfo(device).path()));
            QFile file(devices.filePath(device));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Both variables are set or cleared for each row, so values from the surrounding
        // environment can't change the result.
        setVariable("QT_QUICK_BACKEND", qtBackend);
        setVariable("LIBGL_ALWAYS_SOFTWARE", mesaSoftware);

        QCOMPARE(RenderingBackend::choose(devices.path()),
                 software ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL);
    }

    // Qt Test calls this after each row, even a failed one, so no variable leaks into the next.
    void cleanup()
    {
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("LIBGL_ALWAYS_SOFTWARE");
    }

private:
    static void setVariable(const char *name, const QByteArray &value)
    {
        // An empty value stands for an unset variable, which differs from one set to an empty
        // string.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
};

QTEST_GUILESS_MAIN(RenderingBackendTest)
#include "RenderingBackendTest.moc"
