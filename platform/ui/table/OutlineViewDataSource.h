#pragma once

#include "platform/store/SortDescriptor.h"
#include "platform/ui/table/DraggingInfo.h"

#include <QList>
#include <QVariant>

namespace platform {

class OutlineView;
class Pasteboard;
class TableColumn;

// The items of an outline. An invalid item stands for the root. Items are compared by value (objects by
// identity), so the same item must be answered again for the same object across reloads.
class OutlineViewDataSource {
public:
    virtual ~OutlineViewDataSource() = default;
    virtual qsizetype numberOfChildrenOfItem(OutlineView* outlineView, const QVariant& item) = 0;
    virtual QVariant child(OutlineView* outlineView, qsizetype index, const QVariant& item) = 0;
    virtual bool isItemExpandable(OutlineView* outlineView, const QVariant& item) = 0;
    virtual QVariant objectValueForTableColumn(OutlineView* outlineView, TableColumn* column, const QVariant& item) = 0;
    virtual void setObjectValue(OutlineView* outlineView, const QVariant& value, TableColumn* column,
                                const QVariant& item)
    {
        (void)outlineView, (void)value, (void)column, (void)item;
    }
    virtual void sortDescriptorsDidChange(OutlineView* outlineView, const QList<SortDescriptor>& oldDescriptors)
    {
        (void)outlineView, (void)oldDescriptors;
    }
    virtual bool writeItems(OutlineView* outlineView, const QVariantList& items, Pasteboard& pasteboard)
    {
        (void)outlineView, (void)items, (void)pasteboard;
        return false;
    }
    // The operation a drop on item at childIndex (-1: on the item itself) would perform (0 refuses); may
    // retarget with setDropItem.
    virtual unsigned validateDrop(OutlineView* outlineView, const DraggingInfo& info, const QVariant& item,
                                  qsizetype childIndex)
    {
        (void)outlineView, (void)info, (void)item, (void)childIndex;
        return 0;
    }
    virtual bool acceptDrop(OutlineView* outlineView, const DraggingInfo& info, const QVariant& item,
                            qsizetype childIndex)
    {
        (void)outlineView, (void)info, (void)item, (void)childIndex;
        return false;
    }
};

} // namespace platform
