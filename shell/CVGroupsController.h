#pragma once

#include "platform/ui/table/OutlineViewDataSource.h"
#include "shell/CVSourceController.h"
#include "platform/ui/pasteboard/FilePromiseProvider.h"
#include "util/ui/CVGroupsOutlineCell.h"
#include "util/ui/CVGroupsOutlineView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class CVFolder;
class CVGroup;
class CVFileCopyJob;
class CVItem;
class CVLibrary;
class CVLibraryItemsController;
class CVOutlineView;
class CVSourceHeaderView;

namespace platform {
class FunctionObserver;
class Menu;
class MenuItem;
class ManagedObjectContext;
class Pasteboard;
struct Notification;
class TextFieldCell;
class View;
}

// The groups list: the left pane of the library window with the library's groups and folders in three
// sections (Library, Groups, Trash). It is the data source and delegate of its outline, turns the
// outline's selection into the list's selected group, and adds, renames and removes groups and folders.
// Changes go through the library's context, so its undo manager takes them back; an undo or a redo
// reloads the list.
//
// The outline is a CVGroupsOutlineView (util/ui: Command-I, drag-source masks 48 inside the program and 33
// outside, Copy/Cut/Paste to an optional delegate) under a CVSourceHeaderView. Outline items are the three
// section names (CVLibraryOutlineItem, CVGroupsOutlineItem, CVTrashOutlineItem, as QString variants) and
// groups (object variants); the top level is computed afresh at every request from the library's sorted
// top-level groups. A new folder joins its parent before it is named, since naming makes its directory.
// "ConfirmGroupDelete" and "ConfirmFolderDelete" make the removal ask first. The list removes every selected
// group.
//
// Rows: configureCellForGroup draws each row from the jobs the copy manager lists for the group (for a
// collapsed folder, those of its subfolders too): the sums of the running jobs' counters as progress, a
// warning for a job waiting on conflicts, and on the library group only the sync's progress while a sync runs
// ("CVISyncOperationDidStartNotification"/"...DidEnd"). Import jobs' start notices animate their target's row
// (or the nearest shown ancestor folder) and their end, cancel, conflict or error notices stop it.
// "GroupsIconSizeMode" sets the row height (18 or 32, 24 for sections in large mode), font and border;
// "ShowGroupItemCounts" the badge; both are observed through the shared defaults controller. Group icons are
// the program's images under ":/images/"; kinds whose model answers no icon get their kind's image
// (iconOfGroup). Add to Favorites stays disabled; the smart-group editor is whatever the window supplies with
// setSmartGroupEditor. Group rows show their disclosure triangle whenever they can open; of the section rows
// only Groups has one. The list follows the model's tree changes with one reload after the change is complete
// (a zero timer), keeping the selected group; a row's own name, icon or members reload just that row.
//
// Drops: files start a CVFileImportJob on the shared CVFileCopyManager; promised files are received into a
// fresh folder under Imports and imported through a CVImportInfo. A dragged group promises a folder: its name
// passes the sanitiser, is made unique in the destination and checked to stay inside it, and the group's
// files are copied there; a folder that cannot be made is logged and shown. Drops onto the window itself go
// to the library group the same way; items and groups are refused there. A web link to be captured goes to
// the download queue ("DefaultWebLinkDragAction"); other web links, pictures and text become new items
// through the content plug-ins, in an import group of their own.
class CVGroupsController : public CVSourceController, public platform::OutlineViewDataSource,
                           public CVGroupsOutlineViewDelegate, public platform::FilePromiseProvider {
    Q_OBJECT

public:
    // The section items of the outline.
    static inline const QString CVLibraryOutlineItem = QStringLiteral("CVLibraryOutlineItem");
    static inline const QString CVGroupsOutlineItem = QStringLiteral("CVGroupsOutlineItem");
    static inline const QString CVTrashOutlineItem = QStringLiteral("CVTrashOutlineItem");
    // Posted (object: the controller) when the list's selected group changed.
    // The settings the list reads.
    static inline const QString CVDefaultFileImportActionKey = QStringLiteral("DefaultFileImportAction");
    static inline const QString CVDefaultWebLinkDragActionKey = QStringLiteral("DefaultWebLinkDragAction");
    static inline const QString CVGroupsIconSizeModeKey = QStringLiteral("GroupsIconSizeMode");
    static inline const QString CVShowGroupItemCountsKey = QStringLiteral("ShowGroupItemCounts");
    // A sync's start and end, posted by the sync manager.
    static inline const QString CVISyncOperationDidStartNotification = QStringLiteral("CVISyncOperationDidStartNotification");
    static inline const QString CVISyncOperationDidEndNotification = QStringLiteral("CVISyncOperationDidEndNotification");

    explicit CVGroupsController(CVLibrary* library, QObject* parent = nullptr);
    ~CVGroupsController() override;

    // The pane: the header bar above the outline. Made on first use; the caller's view tree owns it.
    platform::View* view();
    CVGroupsOutlineView* groupsOutline();
    CVSourceHeaderView* sourceListHeader() override;
    QWidget* sourceView() override;

    // The three section items in the order Library, Groups, Trash, and the groups of a section, computed
    // afresh at every request.
    QVariantList arrangedObjects() const { return {CVLibraryOutlineItem, CVGroupsOutlineItem, CVTrashOutlineItem}; }
    QList<CVGroup*> groupsOfSection(const QString& section) const;

    // Every change of the selection is written to the library's "Last Viewed Items", so the library opens
    // on it again; the library window stops the writing while it closes, as the list then empties.
    // The groups selected when the library was last viewed that are still in it, in their saved order. The
    // library answers only what its context already holds, so the folder tree is brought in first: a
    // group deep in a closed folder is not there before its folder is.
    QList<CVGroup*> savedSelection() const;
    // Selects g (the library group for none or a tag-like group), expanding its parents when needed.
    void selectGroup(CVGroup* group) override;
    void reload() override;
    // Expands the three sections, then the folders whose stored state says so.
    void restoreExpandedItems();

    // The commands. Each answers the new group (null when none was made); the name's editing starts.
    Q_INVOKABLE void addGroup(QObject* sender);
    Q_INVOKABLE void addFolder(QObject* sender);
    Q_INVOKABLE void addSubfolder(QObject* sender);
    Q_INVOKABLE void renameGroup(QObject* sender) override;
    // Removes every selected group that may be removed.
    Q_INVOKABLE void remove(QObject* sender) override;
    Q_INVOKABLE void addSmartGroup(QObject* sender);
    Q_INVOKABLE void editSmartGroup(QObject* sender);
    Q_INVOKABLE void clearRecentImports(QObject* sender);
    Q_INVOKABLE void addToFavorites(QObject* sender);
    // The outline's click and double-click: the items pane shows its group tab; a folder or the recent
    // imports group opens or closes, a smart group opens its editor.
    void outlineClicked();
    void outlineDoubleClicked(qsizetype row);
    // Command-I: the window's group inspector.
    bool outlineViewShowInfoWithEvent(CVGroupsOutlineView* outline, const platform::Event& event) override;
    // The smart-group editor: the window supplies it; without one, editing a smart group is noted only.
    using SmartGroupEditor = std::function<void(CVGroup* group)>;
    void setSmartGroupEditor(SmartGroupEditor editor) { m_smartGroupEditor = std::move(editor); }
    // Whether the recent imports group holds any import group or item; whether a favorite can be made of
    // the selected group (never yet: a stored favorite cannot name a group).
    bool canClearRecentImports() const;
    bool canAddToFavorites() const;
    // The commands of the list, enabled by the selection.
    bool validateMenuItem(platform::MenuItem* item) override;
    // The context menu of the outline.
    platform::Menu* contextMenu() const { return m_contextMenu; }
    CVGroup* newGroup();
    CVFolder* newFolder(bool asSubfolder = false);
    // The rename of the outline's editing: false when the name was refused or nothing changed.
    bool renameGroupTo(CVGroup* group, const QVariant& value);
    // The outline's delete effect over the group's row; the removal goes on at once.
    void showRemoveAnimationForGroup(CVGroup* group, const std::function<void()>& didEnd) override;

    // Outline data source and delegate.
    qsizetype numberOfChildrenOfItem(platform::OutlineView* outlineView, const QVariant& item) override;
    QVariant child(platform::OutlineView* outlineView, qsizetype index, const QVariant& item) override;
    bool isItemExpandable(platform::OutlineView* outlineView, const QVariant& item) override;
    QVariant objectValueForTableColumn(platform::OutlineView* outlineView, platform::TableColumn* column,
                                       const QVariant& item) override;
    void setObjectValue(platform::OutlineView* outlineView, const QVariant& value, platform::TableColumn* column,
                        const QVariant& item) override;
    bool isGroupItem(platform::OutlineView* outlineView, const QVariant& item) override;
    bool shouldSelectItem(platform::OutlineView* outlineView, const QVariant& item) override;
    bool shouldCollapseItem(platform::OutlineView* outlineView, const QVariant& item) override;
    bool shouldEditTableColumn(platform::OutlineView* outlineView, platform::TableColumn* column,
                               const QVariant& item) override;
    bool shouldShowOutlineCellForItem(platform::OutlineView* outlineView, const QVariant& item) override;
    platform::Cell* dataCellForTableColumn(platform::OutlineView* outlineView, platform::TableColumn* column,
                                           const QVariant& item) override;
    void willDisplayDataCell(platform::OutlineView* outlineView, platform::Cell* cell, platform::TableColumn* column,
                             const QVariant& item) override;
    void selectionDidChange(platform::OutlineView* outlineView) override;
    // A row as it is drawn: colour, size, icon, count, and the progress of imports into the group (or the
    // sync on the library group) and the warning of an import waiting for the user's answer.
    void configureCellForGroup(CVGroupsOutlineCell& cell, CVGroup* group) const;
    std::optional<QVariant> itemWithIdentifier(CVOutlineView* outline, const QVariant& identifier) override;
    // The group's icon, or the icon of its kind from the program's images when the model has none.
    static QImage iconOfGroup(CVGroup* group);
    // Section rows are 24 points high in large mode; every other row has the outline's row height, 18
    // points in small mode and 32 in large.
    bool implementsHeightOfRowByItem() const override { return true; }
    double heightOfRowByItem(platform::OutlineView* outlineView, const QVariant& item) override;
    void applyIconSizeMode();
    // Delete removes the selected group when it may be removed; Return starts editing its name.
    void outlineViewDeleteSelection(CVOutlineView* outline) override;
    void outlineViewEnterKeyPressed(CVOutlineView* outline, const platform::Event& event) override;
    void itemDidExpand(platform::OutlineView* outlineView, const QVariant& item) override;
    void itemDidCollapse(platform::OutlineView* outlineView, const QVariant& item) override;

    // The operation of a file drop: action is "DefaultFileImportAction" (0 copy, 1 link, 2 or any other
    // value move), sourceMask the drag's allowed operations, targetOperation what the target offers for
    // the files (a link becomes a copy when it offers none). None when nothing applies or the target
    // refuses the files.
    static unsigned fileDropOperation(qint64 action, unsigned sourceMask, unsigned targetOperation);
    // The same as a file import operation type: 0 copy, 1 link, 2 move (0 when nothing applies).
    static int fileImportOperationType(qint64 action, unsigned sourceMask, unsigned targetOperation);
    // The group a drag of anything but a group is offered to, for the outline's proposal of an item (none,
    // a section or a group) and a child index (-1 for a drop onto the item).
    CVGroup* dropTargetForProposal(const QVariant& item, qsizetype childIndex) const;

    // -- Drag and drop. The types the outline takes, best first: a group, library items, an item link,
    //    file names, promised files, then what the content plug-ins read.
    static QStringList groupsOutlineDragTypes();
    // A drag of a group over the outline: the group asked (none refuses) and the row highlighted with its
    // child index.
    struct GroupDrop {
        CVGroup* destination = nullptr;
        QVariant item;
        qsizetype childIndex = -1;
    };
    GroupDrop groupDropForProposal(const QVariant& item, qsizetype childIndex) const;
    // Where a drop goes for the item and child index validation left.
    CVGroup* destinationForDrop(const QVariant& item, qsizetype childIndex) const;
    bool writeItems(platform::OutlineView* outlineView, const QVariantList& items, platform::Pasteboard& pasteboard) override;
    unsigned validateDrop(platform::OutlineView* outlineView, const platform::DraggingInfo& info, const QVariant& item,
                          qsizetype childIndex) override;
    bool acceptDrop(platform::OutlineView* outlineView, const platform::DraggingInfo& info, const QVariant& item,
                    qsizetype childIndex) override;
    // The dragged group dropped on a folder of the file manager: a folder of its name (made safe and unique
    // there) receives its files. Empty when the folder could not be made; that is logged and shown.
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString& destinationFolder) override;
    // What the last refused drop or export could not do; empty after one that went through.
    QString lastDropFailure() const { return m_lastDropFailure; }
    // Drops of files and promised files start imports through the copy manager; drops of items move them.
    static bool importFilesForDrop(const QStringList& files, CVGroup* destination, int operationType);
    static std::optional<bool> importPromisedFilesForDrop(platform::Pasteboard& pasteboard, CVGroup* destination);

    static CVGroup* groupOfItem(const QVariant& item);
    static bool isSection(const QVariant& item) { return item.userType() == QMetaType::QString; }

private:
    void buildView();
    void restoreExpandedItemsInFolder(CVFolder* folder);
    void expandAllParentsForGroup(CVGroup* group);
    // Where a new group or folder goes for the selected group.
    CVFolder* parentForNewGroup() const;
    CVFolder* parentForNewFolder() const;
    void startEditingGroup(CVGroup* group);
    void observeUndoManager();
    void observeCopyJobs();
    // Lays the list out again once the running change is complete, keeping the selected group.
    void scheduleReload();
    // An import group added or removed: the list follows, and a removed selected import group gives its
    // selection to the import group above it or to Recent Imports.
    void recentImportsGroupDidChange(const platform::Notification& notification);
    void reloadRowsOfJob(CVFileCopyJob* job);
    // The row that shows group: its own, or for a folder inside collapsed ones the nearest ancestor's.
    QVariant rowItemShowingGroup(CVGroup* group) const;
    bool acceptItemsDrop(const QList<CVItem*>& items, CVGroup* destination);
    bool acceptGroupDrop(CVGroup* group, CVGroup* destination);
    void buildContextMenu();

    CVLibrary* m_library;
    QPointer<platform::View> m_view;
    CVSourceHeaderView* m_header = nullptr;
    CVGroupsOutlineView* m_outline = nullptr;
    QString m_lastDropFailure;
    CVGroupsOutlineCell m_cell;
    std::unique_ptr<platform::TextFieldCell> m_sectionCell;
    bool m_reloading = false;
    bool m_syncRunning = false;
    bool m_reloadScheduled = false;
    platform::Menu* m_contextMenu = nullptr;
    SmartGroupEditor m_smartGroupEditor;
    std::unique_ptr<platform::FunctionObserver> m_countsObserver;
    std::unique_ptr<platform::FunctionObserver> m_sizeObserver;
};
