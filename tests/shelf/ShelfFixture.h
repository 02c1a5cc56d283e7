/*
 * Gives each shelf test a new library on disk and helpers that fill it with items and groups.
 * SetUp() and TearDown() work on the process's one library manager, so whatever a test installs
 * there has to be taken out again before the fixture is destroyed. The helpers insert through the
 * manager's object context and process pending changes before they return, so callers can use the
 * new objects at once.
 */
#pragma once

#include "exchange/CVFileCopyManager.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/table/DraggingInfo.h"
#include "shelf/CVShelfGroupsController.h"
#include "shelf/CVShelfItemsController.h"
#include "shelf/CVShelfNoteController.h"
#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace shelf_test {
using namespace platform;

// Only these keys are cleared around a test. A test that stores another setting must add its key
// here or remove it itself.
inline const QStringList ShelfSettings = {
    CVShelfGroupsController::CVShelfShowOptionsForImportsKey,
    CVShelfGroupsController::DefaultFileImportActionKey,
    CVShelfGroupsController::DefaultWebLinkDragActionKey,
    CVShelfItemsController::DefaultOpenItemsActionKey,
    QStringLiteral("NSSplitView Subview Frames ShelfNoteSplitView"),
};

// A new library loaded by the process's manager, its alerts scripted, and the shelf's settings cleared
// around each test.
class ShelfFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are cleared and alerts scripted before loading, so that neither old values nor
        // a real alert can affect it. If an assertion here fails, the test body is skipped but
        // TearDown() still runs.
        clearSettings();
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Shelf/Shelf.cvlibrary")));
        library = manager.library();
        ASSERT_TRUE(library);
    }
    void TearDown() override
    {
        // Lets running copy jobs finish before their library is closed. The result is ignored, so
        // a wait that gives up does not fail the test.
        test::runUntil([] { return CVFileCopyManager::sharedManager().countOfJobs() == 0; });
        manager.saveAndCloseLibrary();
        // After the close, so alerts raised while saving still reach the script. The manager
        // outlives this fixture and must not keep pointers to its members.
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        clearSettings();
    }
    static void clearSettings()
    {
        for (const QString& key : ShelfSettings)
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }

    ManagedObjectContext* context() { return manager.managedObjectContext(); }
    CVGroup* libraryGroup() { return library->libraryGroup(); }
    CVItem* makeItem(const QString& filename, const QByteArray& contents = "x", int itemType = CVDocumentItemType)
    {
        const QString path = QDir(manager.libraryFolderPathForType(itemType)).filePath(filename);
        // Creates the parent folder as well, so a filename may contain a subfolder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeFile(path, contents);
        CVItem* item = CVItem::itemWithItemType(itemType, filename, context());
        library->libraryGroup()->addItemsObject(item);
        context()->processPendingChanges();
        return item;
    }
    CVItemGroup* makeGroup(const QString& name)
    {
        auto* group = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        group->setName(name);
        library->addGroupsObject(group);
        context()->processPendingChanges();
        return group;
    }
    static DraggingInfo info(Pasteboard& pasteboard, unsigned mask = DragOperation::Every)
    {
        DraggingInfo dragging;
        // Holds only the address, so the pasteboard must outlive the returned info.
        dragging.pasteboard = &pasteboard;
        dragging.sourceOperationMask = mask;
        return dragging;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    // Null until SetUp() has loaded the library.
    CVLibrary* library = nullptr;
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
};

} // namespace shelf_test
