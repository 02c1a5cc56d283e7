/*
 * Keeps a list of file URLs under a mutex and answers the slideshow's requests for a count and for
 * single items from it. Starting a slideshow stores the new list first and then hands this object
 * over as the data source, so those requests find the new URLs.
 */
#include "items/CVSlideshowController.h"

#include "model/CVItem.h"
#include "platform/media/Slideshow.h"

#include <QMutexLocker>

CVSlideshowController& CVSlideshowController::sharedController()
{
    static CVSlideshowController controller;
    return controller;
}

void CVSlideshowController::startSlideshowForItems(const QList<CVItem*>& items)
{
    QList<QUrl> urls;
    urls.reserve(items.size());
    for (CVItem* item : items) {
        const QString path = item ? item->absoluteFilename() : QString();
        urls << (path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
    }
    // The lock is released again when this returns; holding it during the run would deadlock on a
    // request from the same thread.
    setFileURLs(urls);
    const QVariantMap options{
        {platform::Slideshow::PDFDisplaysAsBookOption, true},
        {platform::Slideshow::PDFDisplayModeOption, 0},
    };
    platform::Slideshow::sharedSlideshow().runSlideshowWithDataSource(this, platform::Slideshow::ModeOther, options);
}

QList<QUrl> CVSlideshowController::fileURLs() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileURLs;
}

void CVSlideshowController::setFileURLs(const QList<QUrl>& urls)
{
    QMutexLocker lock(&m_mutex);
    m_fileURLs = urls;
}

qsizetype CVSlideshowController::numberOfSlideshowItems()
{
    QMutexLocker lock(&m_mutex);
    return m_fileURLs.size();
}

QVariant CVSlideshowController::slideshowItemAtIndex(qsizetype index)
{
    QMutexLocker lock(&m_mutex);
    // The list may have been replaced since the count was read, so an index out of range gives an
    // invalid QVariant.
    return index >= 0 && index < m_fileURLs.size() ? QVariant(m_fileURLs.at(index)) : QVariant();
}
