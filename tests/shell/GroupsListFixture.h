/*
 * Gives a test a freshly loaded library, a groups controller over it and a shown window. Helpers
 * create items, groups and folders and save at once; others write groups or items to a pasteboard
 * and run a drop through the controller's validation and acceptance. The library manager and the
 * user defaults belong to the whole process, so TearDown must put back what a test changes in
 * them. A derived fixture calls the base SetUp first and the base TearDown last, because library
 * and controller exist only between them.
 */
#pragma once

#include "exchange/CVFileCopyManager.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "model/CVTrashFolder.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/FilePromise.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "shell/CVGroupsController.h"
#include "items/CVGroupsDropRules.h"
#include "shell/CVLibraryController.h"
#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"
#include "util/StringExtensions.h"
#include "util/ui/CVGroupsOutlineView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace groups_list {
using namespace platform;

// Only these keys are cleared, so a test that stores another default has to add its key here or
// the value carries over into the next test.
inline const QStringList GroupsListSettings = {
    CVGroupsController::CVDefaultFileImportActionKey, CVGroupsController::CVDefaultWebLinkDragActionKey,
    CVGroupsController::CVConfirmFolderDeleteKey,     CVGroupsController::CVConfirmGroupDeleteKey,
    CVGroupsController::CVGroupsIconSizeModeKey,      CVGroupsController::CVShowGroupItemCountsKey,
    CVLibraryController::CVPreserveSearchFieldKey};

// A new library loaded by the process's manager with its groups list laid out, saved items and groups
// that can travel on pasteboards, and the list's settings cleared around each test.
class GroupsListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearSettings();
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Drops/Drops.cvlibrary")));
        library = manager.library();
        ASSERT_TRUE(library);
        controller = std::make_unique<CVGroupsController>(library);
        // The list in a window of its own, shown, so its rows are laid out as on the screen.
        window = std::make_unique<Window>(QRectF(0, 0, 220, 600));
        window->contentView()->addSubview(controller->view());
        controller->view()->setFrame(QRectF(0, 0, 220, 600));
        window->show();
        context()->processPendingChanges();
    }
    void TearDown() override
    {
        // Running jobs may still use the library's files and groups, so they have to finish before
        // anything below is torn down.
        test::runUntil([] { return CVFileCopyManager::sharedManager().countOfJobs() == 0; });
        // The removal effect is a window of its own while it plays: it must not outlive the test.
        test::runUntil([this] { return controller->groupsOutline()->pendingDeleteAnimations() == 0; });
        // The controller goes first: its view sits in the window and it was built on the library
        // that is closed next.
        controller.reset();
        window.reset();
        manager.saveAndCloseLibrary();
        // The manager outlives the fixture, while presenter and terminator are members of it, so
        // its pointers are cleared, but only after the closing save.
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        clearSettings();
    }
    static void clearSettings()
    {
        for (const QString& key : GroupsListSettings)
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }

    ManagedObjectContext* context() { return manager.managedObjectContext(); }
    CVOutlineView* outline() { return controller->groupsOutline(); }
    CVGroup* libraryGroup() { return library->libraryGroup(); }
    // Returns the first group of the library whose type matches, or null when there is none. The
    // cast yields null for groups of other classes, which skips them.
    CVItemTypeGroup* itemTypeGroup(int itemType)
    {
        for (CVGroup* group : library->groups())
            if (auto* typeGroup = dynamic_cast<CVItemTypeGroup*>(group); typeGroup && typeGroup->itemType() == itemType)
                return typeGroup;
        return nullptr;
    }
    // An item whose file lies in its type folder, in the library group, saved so it can travel.
    CVItem* makeItem(int itemType, const QString& filename)
    {
        // The file is in place before the item is created for it. Its text follows from the name:
        // Shared.txt holds "content of Shared.txt", so files can be told apart by content.
        const QString path = QDir(manager.libraryFolderPathForType(itemType)).filePath(filename);
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeFile(path, "content of " + filename.toUtf8());
        CVItem* item = CVItem::itemWithItemType(itemType, filename, context());
        libraryGroup()->addItemsObject(item);
        save();
        return item;
    }
    CVItemGroup* makeGroup(const QString& name)
    {
        auto* group = dynamic_cast<CVItemGroup*>(controller->newGroup());
        group->setName(name);
        save();
        return group;
    }
    CVFolder* makeFolder(const QString& name, CVFolder* parent = nullptr)
    {
        // newFolder is given no parent, so the place of the new folder follows from the selection,
        // which must be made before it.
        controller->selectGroup(parent);
        // The parent stays expanded, so a test that needs it collapsed has to do that after its
        // children are made.
        if (parent)
            outline()->expandItem(fromObject(parent));
        CVFolder* folder = parent ? controller->newFolder(true) : controller->newFolder();
        folder->setName(name);
        save();
        return folder;
    }
    void save()
    {
        context()->processPendingChanges();
        manager.saveLibrary();
    }
    static void putGroup(Pasteboard& pasteboard, CVGroup* group)
    {
        // writeToPasteboard fills this structure rather than the pasteboard, so the type is
        // declared and its string copied over by hand.
        CVGroupPasteboard::Contents contents;
        CVGroupPasteboard::writeToPasteboard(group, contents);
        pasteboard.declareTypes({CVGroupPasteboard::CVGroupPboardType}, nullptr);
        pasteboard.setString(contents.data.value(CVGroupPasteboard::CVGroupPboardType).toString(), CVGroupPasteboard::CVGroupPboardType);
    }
    static void putItems(Pasteboard& pasteboard, const QList<CVItem*>& items)
    {
        pasteboard.declareTypes({CVItem::CVItemsPboardType}, nullptr);
        CVGroupsDropRules::writeItemsToPasteboard(items, pasteboard);
    }
    DraggingInfo info(Pasteboard& pasteboard, unsigned mask = DragOperation::Every)
    {
        // Keeps only the address of the pasteboard, which must outlive the returned value.
        DraggingInfo dragging;
        dragging.pasteboard = &pasteboard;
        dragging.sourceOperationMask = mask;
        return dragging;
    }
    // Validation, then the drop where validation left it, as the outline runs them.
    bool drop(Pasteboard& pasteboard, const QVariant& item, qsizetype index, unsigned mask = DragOperation::Every)
    {
        // False can come from here, when validation refuses, or from acceptDrop below, so a test
        // that must tell the two apart has to call validateDrop itself.
        if (controller->validateDrop(outline(), info(pasteboard, mask), item, index) == DragOperation::None)
            return false;
        return controller->acceptDrop(outline(), info(pasteboard, mask), outline()->dropItem(), outline()->dropChildIndex());
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    // Not owned here: it comes from the manager and must not be used after saveAndCloseLibrary.
    CVLibrary* library = nullptr;
    std::unique_ptr<Window> window;
    std::unique_ptr<CVGroupsController> controller;
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
};

} // namespace groups_list

using groups_list::GroupsListFixture;
