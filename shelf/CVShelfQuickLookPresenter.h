#pragma once

#include <QRectF>

class CVItem;

// The shelf's Quick Look window as the browse view drives it: whether it was ever loaded and is on screen,
// closing it with its zoom, and showing an item's preview zooming out of a screen rectangle (an empty one:
// the open window changes its content without a zoom). The shelf's Quick Look window controller answers it.
class CVShelfQuickLookPresenter {
public:
    virtual ~CVShelfQuickLookPresenter() = default;
    virtual bool isWindowLoaded() const = 0;
    virtual bool isWindowVisible() const = 0;
    virtual void closePreviewWithZoom() = 0;
    virtual void showPreviewForItem(CVItem* item, const QRectF& screenRect) = 0;
};
