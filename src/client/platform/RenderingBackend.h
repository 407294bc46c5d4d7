#pragma once

#include <QSGRendererInterface>
#include <QString>

// Which scene graph draws the windows. With a graphics processor it is OpenGL. Without one,
// OpenGL would be Mesa's software rasteriser, which keeps a copy of every texture and its
// shader compiler in memory (some 150 MB more for this app) and works the processor harder
// than Qt Quick's own software renderer, which draws the same windows; the video surface then
// uses libmpv's software renderer. Qt's QT_QUICK_BACKEND ("software", or "rhi" for OpenGL)
// decides when it is set.
namespace RenderingBackend {

// `deviceFolder`: where the system lists its graphics devices ("/dev" but in tests).
QSGRendererInterface::GraphicsApi choose(const QString &deviceFolder = QStringLiteral("/dev"));

}
