#include "platform/RenderingBackend.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool hasGraphicsProcessor([[maybe_unused]] const QString &deviceFolder)
{
#ifdef Q_OS_WIN
    return true;  // every display adapter comes with a driver that draws OpenGL or Direct3D
#else
    // Mesa's LIBGL_ALWAYS_SOFTWARE forces its software rasteriser.
    const QByteArray forcedSoftware = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    if (!forcedSoftware.isEmpty() && forcedSoftware != "0" && forcedSoftware != "false")
        return false;
    // Mesa's drivers reach the processor through the DRM device files, NVIDIA's through its own.
    const QDir dri(deviceFolder + QStringLiteral("/dri"));
    return !dri.entryList({QStringLiteral("renderD*"), QStringLiteral("card*")}, QDir::System | QDir::Files).isEmpty()
        || QFileInfo::exists(deviceFolder + QStringLiteral("/nvidia0"));
#endif
}

}

QSGRendererInterface::GraphicsApi RenderingBackend::choose(const QString &deviceFolder)
{
    const QByteArray asked = qgetenv("QT_QUICK_BACKEND");
    if (!asked.isEmpty())
        return asked == "software" ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL;
    return hasGraphicsProcessor(deviceFolder) ? QSGRendererInterface::OpenGL : QSGRendererInterface::Software;
}
