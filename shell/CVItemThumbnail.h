#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

// One entry of the thumbnail cache's store (table "Thumbnail"): the thumbnail of the item with
// itemIdentifier, made when the item's file had fileModificationDate, and when it was last read for
// display (null until the first read). The image is stored as PNG in iconData and decoded on first use.
struct CVItemThumbnail {
    QString itemIdentifier;
    QByteArray iconData;
    bool isWebThumbnail = false;
    QDateTime fileModificationDate;
    QDateTime lastAccessDate;

    // The image, decoded from iconData once and kept.
    QImage iconImage() const;
    // Sets the image and, at once, iconData (a null image clears both).
    void setIconImage(const QImage& image);

private:
    mutable QImage m_iconImage;
};
