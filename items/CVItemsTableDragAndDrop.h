#pragma once

#include "platform/ui/pasteboard/FilePromiseProvider.h"
#include "platform/ui/table/DraggingInfo.h"
#include "platform/ui/table/TableViewDataSource.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

class CVGroup;
class CVItem;

namespace platform {
class Pasteboard;
class TableView;
} // namespace platform

// What the items tables' drag and drop needs of the array controller behind the table.
class CVItemsTableDragAndDropDelegate {
public:
    virtual ~CVItemsTableDragAndDropDelegate() = default;
    // The table's rows: the arranged items.
    virtual qsizetype numberOfRows() const = 0;
    virtual CVItem* itemAtRow(qsizetype row) const = 0;
    // The groups selected in the visible source list.
    virtual QList<CVGroup*> selectedGroups() const = 0;
    // What a drop of the pasteboard on group may do, deciding by the first of types it offers; 0 refuses.
    // (The groups list's rules for each kind of group.)
    virtual unsigned dragOperationForGroup(CVGroup* group, const platform::Pasteboard& pasteboard,
                                           const QStringList& types) = 0;
    // Ends editing in the info panel; false when it cannot (a drag does not start then).
    virtual bool commitInfoEditing() { return true; }
    // Whether the mouse is on the rating of a selected row, where a drag changes the rating instead.
    virtual bool isMouseOnRatingOfSelectedRow() const { return false; }
    virtual void selectItems(const QList<CVItem*>& items) { (void)items; }
    // The removal decision, with its questions (items dragged to the trash).
    virtual void removeItems(const QList<CVItem*>& items) { (void)items; }
};

// The items tables as drag sources and drop targets, which the array controller forwards its data source
// calls to. Dragged items go out as references, as their files (notes as ".rtfd" copies), as bookmarks,
// and as promised files that are copied where they are dropped. Drops take, by the first type offered in
// the order of itemsTableDragTypes: tags, a label and a rating dropped on one item; files imported into
// the one selected group by "DefaultFileImportAction" and the offered operations; web links captured or
// made bookmarks by "DefaultWebLinkDragAction"; promised files; and pasteboard data the content plug-ins
// make items of. Items of the library itself and single groups are refused. Main thread.
//
// What it needs of the controller is CVItemsTableDragAndDropDelegate (rows, the source list's selected
// groups, the groups' drop rule, info-panel commit, selection, removal). Promised copies get safe, unique
// names; a copy that fails is logged and presented, and only names of files written are answered. Dropped
// files go through a CVImportInfo; captures go through the import service and bookmarks are selected; plug-in
// data goes into a new import group.
class CVItemsTableDragAndDrop : public platform::FilePromiseProvider {
public:
    static inline const QString DefaultFileImportActionKey = QStringLiteral("DefaultFileImportAction");
    static inline const QString DefaultWebLinkDragActionKey = QStringLiteral("DefaultWebLinkDragAction");
    static inline const QString CVItemLinkPboardType = QStringLiteral("CVItemLinkPboardType");

    // Not owned; outlives this object.
    explicit CVItemsTableDragAndDrop(CVItemsTableDragAndDropDelegate* delegate);
    ~CVItemsTableDragAndDrop() override;

    // The types the tables register for, in order of preference; a new list on every call.
    static QStringList itemsTableDragTypes();

    // A drag of the items at the dragged rows; false refuses it.
    bool writeRowsWithIndexes(const QList<CVItem*>& items, platform::Pasteboard& pasteboard);
    // The operation a drop at row would perform (0 refuses); retargets the drop on tableView when given.
    unsigned validateDrop(platform::TableView* tableView, const platform::DraggingInfo& info, qsizetype row,
                          platform::TableDropOperation operation);
    bool acceptDrop(platform::TableView* tableView, const platform::DraggingInfo& info, qsizetype row,
                    platform::TableDropOperation operation);
    // The image of the items on the drag pasteboard; offset's x becomes the point under the pointer.
    QImage dragImageForRowsWithIndexes(QPointF& offset) const;
    // A drag that ended on the trash (the delete operation) removes the dragged items.
    void dragOperationDidEnd(unsigned operation);

    // The dragged items' files copied into destinationFolder, each under a safe name made unique there
    // (a note as its ".rtfd" copy). Only names of files that were written are answered; a copy that fails
    // is logged and reported to the user.
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString& destinationFolder) override;

    // The file import operation (0 copy, 1 link, 2 move) for "DefaultFileImportAction" action, the drag's
    // offered operations mask and the group's answer for file names; -1 when none fits.
    static int fileImportOperation(qint64 action, unsigned mask, unsigned groupOperation);
    // The drag operation of a file import operation.
    static unsigned dragOperationForFileImportOperation(int operation);

private:
    struct DraggedGroups {
        QList<CVGroup*> tags;
        QList<CVGroup*> labels;
        QList<CVGroup*> ratings;
        bool acceptable = false;
    };
    static DraggedGroups draggedGroups(const platform::Pasteboard& pasteboard);
    qsizetype targetRowForGroups(qsizetype row) const;
    CVGroup* selectedGroup(bool onlyOne) const;
    // A bookmark or web page address, and no picture.
    static bool holdsWebLink(const platform::Pasteboard& pasteboard);
    static bool holdsImage(const platform::Pasteboard& pasteboard);
    static unsigned webLinkDropOperation(qint64 action, unsigned mask, unsigned groupOperation, bool canCapture);
    // Answers whether the drop was taken; nothing happens (and false) when the web link rule has nothing to do.
    bool acceptWebLinkDrop(platform::Pasteboard& pasteboard, unsigned mask, CVGroup* group);
    void selectItems(const QList<CVItem*>& items);

    CVItemsTableDragAndDropDelegate* m_delegate;
};
