#pragma once

#include "platform/binding/TreeController.h"
#include "platform/ui/app/MenuItemValidation.h"
#include "platform/ui/table/OutlineViewDataSource.h"
#include "util/ui/CVTagBundleOutlineCell.h"
#include "util/ui/CVTagsOutlineCell.h"
#include "util/ui/CVTagsOutlineView.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class CVFolder;
class CVGroup;
class CVItem;
class CVTagBundle;
class CVTagsController;

namespace platform {
class Menu;
class Pasteboard;
}

// The tree behind the tags list: the list's bundles as the top level and, under each, the member tags
// (or, under the system bundles, their groups, which may have children of their own), sorted by the list's
// sort order at every level. While a search runs, only the children under the bundles whose names contain
// the search text (in any case) are kept. It is the outline's delegate (rows, cells, editing, the bundles'
// expansion and context menu) and its drag-and-drop data source: rows are dragged out as groups; tags,
// items, files, web links, promised files and pasteboard data are dropped onto rows.
//
// The outline is bound to it ("arrangedObjects", "selectionIndexPaths", the name column to
// "arrangedObjects.name"); each bundle's "filteredTags" are its children, each group's own children key below
// that. Sort orders by "TagsSortOrder": name then count, count then name, or "groupOrder" then name, names by
// filenameCompare. The search filters in arrangeChildren, so the model keeps no search cache. Bundle rows are
// CVTagBundleOutlineCells, 20 points high; other rows CVTagsOutlineCells. The outline may ask about rows of
// the tree before its last rearrangement while it reloads: the delegate follows only nodes it finds in the
// tree as it is (groupOfShownItem).
//
// Drops (CVTagsTreeControllerDrops.cpp): tags onto a bundle move into it (onto "Tags": unfiled; other system
// bundles refuse); items onto a tag or label are added to it, onto a rating group take its rating, onto other
// groups move as the groups list's drops do; files start a CVFileImportJob, web links become bookmarks or
// downloads by "DefaultWebLinkDragAction", promised files and pasteboard data go through the import request
// and the item pasteboard. A drop whose item loop fails (or throws) and a web-link drop that made nothing
// answer NO with the reason in lastDropFailure.
class CVTagsTreeController : public platform::TreeController, public CVTagsOutlineViewDelegate,
                             public platform::OutlineViewDataSource, public platform::MenuItemValidation {
public:
    static inline const QString NameColumn = QStringLiteral("Name");
    static inline const QString CVShowTagItemCountsKey = QStringLiteral("ShowTagItemCounts");
    static inline const QString CVDefaultFileImportActionKey = QStringLiteral("DefaultFileImportAction");
    static inline const QString CVDefaultWebLinkDragActionKey = QStringLiteral("DefaultWebLinkDragAction");

    explicit CVTagsTreeController(CVTagsController* tagsController);
    ~CVTagsTreeController() override;

    CVTagsController* tagsController() const { return m_tagsController; }
    CVTagsOutlineView* tagsOutline() const { return m_outline; }
    // Connects the outline: binds its content, selection and name column to this controller, becomes its
    // delegate and data source, registers the drag types and starts the observers.
    void setTagsOutline(CVTagsOutlineView* outline);

    // The tree: children by "filteredTags" under the bundles, by each group's own key below them; the
    // level under the bundles filtered by the search text.
    QString childrenKeyPathForNode(const platform::TreeNode* node) const override;
    QVariantList arrangeChildren(const QVariantList& children, const platform::TreeNode* parent) const override;
    void rearrangeObjects() override;
    // Each bundle row opened or closed as the bundle's stored "isExpanded" says.
    void restoreExpandedItems();

    static CVGroup* groupOfItem(const QVariant& item);
    // The same for an item the outline hands over, which may still be a node of the tree before its last
    // rearrangement (the outline asks about its old rows while it reloads): null for a node that is gone.
    CVGroup* groupOfShownItem(const QVariant& item) const;
    QVariant itemForObject(const CVGroup* group) const;
    CVGroup* selectedObject() const;
    // What the list selects after the outline's selection changed: the outline's, unless it shows none of
    // the list's groups because none has a row here.
    QList<CVGroup*> selectionForList() const;
    QList<CVGroup*> selectedGroups() const;
    void selectObjects(const QList<CVGroup*>& groups);
    // Whether the selection may be removed at all: something is selected.
    bool canRemove() const;

    // A new user bundle, added to the library; its name is edited 0.1 s later once its row shows.
    CVTagBundle* addTagBundle();
    void editNameOfGroup(CVGroup* group);
    // Sets the edited name through the model's validation: an empty name keeps the old one; a tag's name
    // that another tag with items has is refused and the refusal is shown. False when nothing changed.
    bool renameGroupTo(CVGroup* group, const QVariant& value);
    // The context menu of a bundle row, its entries naming the bundle.
    platform::Menu* menuForTagBundle(CVTagBundle* bundle);
    platform::Menu* tagBundleMenu() const { return m_tagBundleMenu; }
    bool validateMenuItem(platform::MenuItem* item) override;

    // Counts shown in the rows.
    static qsizetype itemCountForGroup(const CVGroup* group);
    static qsizetype totalCountForFolder(const CVFolder* folder);

    // -- Outline delegate.
    platform::Cell* dataCellForTableColumn(platform::OutlineView* outlineView, platform::TableColumn* column,
                                           const QVariant& item) override;
    void willDisplayDataCell(platform::OutlineView* outlineView, platform::Cell* cell, platform::TableColumn* column,
                             const QVariant& item) override;
    bool shouldEditTableColumn(platform::OutlineView* outlineView, platform::TableColumn* column, const QVariant& item) override;
    bool shouldSelectItem(platform::OutlineView* outlineView, const QVariant& item) override;
    bool isGroupItem(platform::OutlineView* outlineView, const QVariant& item) override;
    void selectionDidChange(platform::OutlineView* outlineView) override;
    bool implementsHeightOfRowByItem() const override { return true; }
    double heightOfRowByItem(platform::OutlineView* outlineView, const QVariant& item) override;
    void itemDidExpand(platform::OutlineView* outlineView, const QVariant& item) override;
    void itemDidCollapse(platform::OutlineView* outlineView, const QVariant& item) override;
    void outlineViewDeleteSelection(CVOutlineView* outline) override;
    void outlineViewEnterKeyPressed(CVOutlineView* outline, const platform::Event& event) override;
    void performFindPanelAction(CVOutlineView* outline, QObject* sender) override;
    std::optional<QVariant> itemWithIdentifier(CVOutlineView* outline, const QVariant& identifier) override;
    platform::Menu* menuForItem(CVTagsOutlineView* outline, const QVariant& item) override;
    bool renameItem(CVTagsOutlineView* outline, const QVariant& value, const QVariant& item) override;
    // The outline's click: the items pane shows its group tab; double click: a row that opens opens or
    // closes, a smart group is selected and its editor opened.
    void outlineClicked();
    void outlineDoubleClicked(qsizetype row);
    // A row as it is drawn: kind, count, and the progress of imports into the group (the sync's on the
    // library group while a sync runs).
    void configureCell(CVTagsOutlineCell& cell, CVGroup* group, bool expanded) const;

    // -- Drag and drop (CVTagsTreeControllerDrops.cpp). The accepted types, best first: groups, items,
    //    an item link, file names, promised files, then what the content plug-ins read.
    static QStringList tagsOutlineDragTypes();
    // The row a drop goes onto for the outline's proposal (child index -1 is onto the item).
    QVariant dropItemForProposal(const QVariant& item, qsizetype childIndex) const;
    // The operation of a file drop by "DefaultFileImportAction", and the same as an import operation type.
    static unsigned fileDropOperation(qint64 action, unsigned sourceMask, unsigned targetOperation);
    static int fileImportOperationType(qint64 action, unsigned sourceMask, unsigned targetOperation);
    // What a drag of groups may do over target: a move onto a bundle when a dragged tag is not in it yet.
    static unsigned groupsDragOperation(CVGroup* target, const QList<CVGroup*>& groups);
    bool writeItems(platform::OutlineView* outlineView, const QVariantList& items, platform::Pasteboard& pasteboard) override;
    unsigned validateDrop(platform::OutlineView* outlineView, const platform::DraggingInfo& info, const QVariant& item,
                          qsizetype childIndex) override;
    bool acceptDrop(platform::OutlineView* outlineView, const platform::DraggingInfo& info, const QVariant& item,
                    qsizetype childIndex) override;
    // Items dropped onto target, one after the other; false (with what failed) at the first that fails.
    bool dropItems(const QList<CVItem*>& items, CVGroup* target);
    // Tags dropped onto a bundle move into it (onto the "Tags" bundle: unfiled); other groups stay.
    bool dropTags(const QList<CVGroup*>& groups, CVGroup* target);
    // What the last drop that failed could not do; empty after one that went through.
    QString lastDropFailure() const { return m_lastDropFailure; }

    // Unused: the outline is bound to the tree.
    qsizetype numberOfChildrenOfItem(platform::OutlineView*, const QVariant&) override { return 0; }
    QVariant child(platform::OutlineView*, qsizetype, const QVariant&) override { return {}; }
    bool isItemExpandable(platform::OutlineView*, const QVariant&) override { return false; }
    QVariant objectValueForTableColumn(platform::OutlineView*, platform::TableColumn*, const QVariant&) override { return {}; }
    void setObjectValue(platform::OutlineView*, const QVariant&, platform::TableColumn*, const QVariant&) override {}

private:
    void observeNotifications();
    void reloadRowOfGroup(CVGroup* group);
    QVariant rowItemShowingGroup(CVGroup* group) const;
    unsigned webLinkDragOperation(const platform::Pasteboard& pasteboard, unsigned mask, unsigned targetOperation) const;
    bool acceptWebLinkDrop(platform::Pasteboard& pasteboard, unsigned mask, CVGroup* target, bool* made);

    CVTagsController* m_tagsController;
    QPointer<CVTagsOutlineView> m_outline;
    QPointer<platform::Menu> m_tagBundleMenu;
    CVTagsOutlineCell m_cell;
    CVTagBundleOutlineCell m_bundleCell;
    bool m_syncRunning = false;
    bool m_restoring = false;
    QString m_lastDropFailure;
    std::unique_ptr<platform::FunctionObserver> m_countsObserver;
    // The nodes of the tree as it is now, gathered at the first question after each rearrangement.
    std::unique_ptr<platform::FunctionObserver> m_arrangementObserver;
    mutable QSet<const platform::Object*> m_liveNodes;
    mutable bool m_liveNodesKnown = false;
};
