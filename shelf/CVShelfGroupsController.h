#pragma once

#include "platform/core/Object.h"
#include "platform/ui/table/OutlineViewDataSource.h"
#include "util/ui/CVOutlineViewDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class CVFolder;
class CVGroup;
class CVImportInfo;
class CVLibrary;
class CVShelfImportPresenter;
class CVShelfOutlineView;

namespace platform {
class Pasteboard;
class View;
}

// The controller of one of the shelf's group outlines: the outline's data source and delegate. It lists
// the library's groups, takes drops of files, promised files, web links and any data a content plug-in
// reads onto the group under the pointer, and turns each drop into one import request for that group,
// carried out at once or handed to the shelf's import options ("CVShelfShowOptionsForImports"). Library
// items and groups, drags that started on the shelf itself, groups that take no new items and drops that
// would import nothing are refused. Groups are never dragged out.
//
// Nothing is cached: every question of the outline recomputes its list. The outline is reloaded when groups
// are renamed, added or removed, folders imported or removed, a library import ends, and at a library
// switch (after pointing at the new library). Main thread.
class CVShelfGroupsController : public QObject, public platform::Object, public platform::OutlineViewDataSource, public CVOutlineViewDelegate {
    Q_OBJECT

public:
    static inline const QString GroupsColumnIdentifier = QStringLiteral("Groups");
    static inline const QString CVShelfShowOptionsForImportsKey = QStringLiteral("CVShelfShowOptionsForImports");
    static inline const QString DefaultFileImportActionKey = QStringLiteral("DefaultFileImportAction");
    static inline const QString DefaultWebLinkDragActionKey = QStringLiteral("DefaultWebLinkDragAction");
    static inline const QString CVShelfDragOperationDidStartNotification = QStringLiteral("CVShelfDragOperationDidStartNotification");
    static inline const QString CVShelfDragOperationDidEndNotification = QStringLiteral("CVShelfDragOperationDidEndNotification");

    explicit CVShelfGroupsController(QObject* parent = nullptr);
    ~CVShelfGroupsController() override;

    // The view the outline fills (built on first use), and the outline.
    platform::View* view();
    CVShelfOutlineView* groupsOutline();

    CVShelfImportPresenter* shelfController() const { return m_shelfController; }
    void setShelfController(CVShelfImportPresenter* controller) { m_shelfController = controller; }
    CVLibrary* library() const { return m_library; }
    void setLibrary(CVLibrary* library) { m_library = library; }

    void reload();
    // The outline's root groups and a folder's children, as shown.
    virtual QList<CVGroup*> arrangedObjects() const;
    virtual QList<CVGroup*> childrenForFolder(CVFolder* folder) const;
    // Group order ascending, then names in the file manager's order.
    static void sortGroups(QList<CVGroup*>& groups);
    // The types the outlines take, in order of preference: the shelf's own marker, groups, items, item
    // links, files, promised files, then what the content plug-ins read.
    static QStringList groupsDragTypes();
    // Expands the parent folders of a group from the outermost down (up to, not including, the root).
    void expandAllParentsForGroup(CVGroup* group);

    // The group a drop lands on for a proposed item and child index.
    CVGroup* dropTargetForProposal(const QVariant& item, qsizetype childIndex) const;
    // The file drop's operation for "DefaultFileImportAction", the source's mask and what the target
    // allows for files; and its import operation type (copy 0, link 1, move 2).
    static unsigned fileDropOperation(qint64 action, unsigned sourceMask, unsigned targetOperation);
    static int fileImportOperationType(unsigned operation);

    // -- Data source.
    qsizetype numberOfChildrenOfItem(platform::OutlineView* outlineView, const QVariant& item) override;
    QVariant child(platform::OutlineView* outlineView, qsizetype index, const QVariant& item) override;
    bool isItemExpandable(platform::OutlineView* outlineView, const QVariant& item) override;
    QVariant objectValueForTableColumn(platform::OutlineView* outlineView, platform::TableColumn* column, const QVariant& item) override;
    bool writeItems(platform::OutlineView* outlineView, const QVariantList& items, platform::Pasteboard& pasteboard) override;
    unsigned validateDrop(platform::OutlineView* outlineView, const platform::DraggingInfo& info, const QVariant& item,
                          qsizetype childIndex) override;
    bool acceptDrop(platform::OutlineView* outlineView, const platform::DraggingInfo& info, const QVariant& item,
                    qsizetype childIndex) override;

    // -- Delegate.
    bool shouldSelectItem(platform::OutlineView* outlineView, const QVariant& item) override;
    bool shouldEditTableColumn(platform::OutlineView* outlineView, platform::TableColumn* column, const QVariant& item) override;
    void willDisplayDataCell(platform::OutlineView* outlineView, platform::Cell* cell, platform::TableColumn* column,
                             const QVariant& item) override;
    void didStartDragOperation(CVOutlineView* outline, const platform::DraggingInfo& info) override;
    void didConcludeDragOperation(CVOutlineView* outline, const platform::DraggingInfo* info) override;

protected:
    // Builds the outline and its view, then wires them (the drag types, the data cell, the observations).
    virtual void awakeFromNib();
    virtual void registerNotifications();
    // Gives the request to the shelf's import options or carries it out.
    void handOver(const std::shared_ptr<CVImportInfo>& info);
    static CVGroup* groupOf(const QVariant& item);

private:
    void buildView();
    bool acceptWebLinkDrop(platform::Pasteboard& pasteboard, CVGroup* target, unsigned sourceMask);
    bool acceptBookmarksDrop(platform::Pasteboard& pasteboard, CVGroup* target);

    CVLibrary* m_library = nullptr;
    CVShelfImportPresenter* m_shelfController = nullptr;
    QPointer<platform::View> m_view;
    QPointer<CVShelfOutlineView> m_outline;
};
