#pragma once

#include <QString>
#include <QStringList>

class CVThumbnailsTableHeaderView;

// The delegate of the thumbnails' sort header: told when the header changes the sort, and asked which
// sort keys its menu offers, in order, and what each is called.
class CVThumbnailsTableHeaderViewDelegate {
public:
    virtual ~CVThumbnailsTableHeaderViewDelegate() = default;
    virtual void tableViewHeaderSortDescriptorsDidChange(CVThumbnailsTableHeaderView* header) = 0;
    virtual QStringList tableViewHeaderSortDescriptorKeyDisplayOrder(CVThumbnailsTableHeaderView* header) = 0;
    virtual QString tableViewHeaderDisplayNameForSortDescriptorKey(CVThumbnailsTableHeaderView* header,
                                                                   const QString& key) = 0;
};
