#pragma once

#include "platform/media/SlideshowDataSource.h"

#include <QList>
#include <QMutex>
#include <QUrl>

class CVItem;

// Shows item files full screen, one after the other: turns the items it is given into their files' URLs,
// in the order given and with no filtering by type, and serves them to the shared slideshow as its data
// source. PDFs are paged through one page at a time. One shared instance for the program's life.
//
// An item without a file gives an empty URL, shown as "No File". The window's startSlideshowForGroup: shows
// the items list as arranged (enabled while it shows any) or the active item tab's item;
// startSlideshowForSelectedItems: the list's selected items (group tab, a selection).
class CVSlideshowController : public platform::SlideshowDataSource {
public:
    static CVSlideshowController& sharedController();

    // Replaces the URLs of any earlier slideshow by those of items and runs the slideshow on them. An
    // item without a file gets an empty URL, which the slideshow shows as a file it cannot find.
    void startSlideshowForItems(const QList<CVItem*>& items);

    QList<QUrl> fileURLs() const;
    void setFileURLs(const QList<QUrl>& urls);

    qsizetype numberOfSlideshowItems() override;
    QVariant slideshowItemAtIndex(qsizetype index) override;

private:
    CVSlideshowController() = default;

    mutable QMutex m_mutex;
    QList<QUrl> m_fileURLs;
};
