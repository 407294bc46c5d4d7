/*
 * Paints the held image stretched over the item's whole area and schedules a repaint when a
 * different image arrives.
 */
#include "screens/player/SeekPreviewFrame.h"

#include <QPainter>

SeekPreviewFrame::SeekPreviewFrame(QQuickItem *parent) : QQuickPaintedItem(parent)
{
}

void SeekPreviewFrame::setImage(const QImage &image)
{
    // Copies sharing pixel data have equal keys, so an unchanged frame costs no repaint.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    update();
    Q_EMIT imageChanged();
}

void SeekPreviewFrame::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_image);
}
