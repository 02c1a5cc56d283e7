/*
 * Decodes a thumbnail's PNG bytes on first read and encodes a newly set image at once.
 */
#include "shell/CVItemThumbnail.h"

#include <QBuffer>

QImage CVItemThumbnail::iconImage() const
{
    // Bytes that cannot be decoded leave the image null, so the next call tries again.
    if (m_iconImage.isNull() && !iconData.isEmpty())
        m_iconImage = QImage::fromData(iconData, "PNG");
    return m_iconImage;
}

void CVItemThumbnail::setIconImage(const QImage& image)
{
    m_iconImage = image;
    iconData.clear();
    if (image.isNull())
        return;
    QBuffer buffer(&iconData);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
}
