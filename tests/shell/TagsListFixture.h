#pragma once

#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTag.h"
#include "model/CVTagBundle.h"
#include "platform/binding/TreeNode.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/window/Window.h"
#include "shell/CVTagsController.h"
#include "shell/CVTagsTreeController.h"
#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"
#include "util/ui/CVTagsOutlineView.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tags_list {
using namespace platform;

inline const QStringList TagsListSettings = {
    CVTagsController::CVTagsSortOrderKey,          CVTagsController::CVShowSystemTagsKey,
    CVTagsController::CVShowTrashTagsKey,          CVTagsController::CVConfirmTagDeleteKey,
    CVTagsController::CVConfirmTagBundleDeleteKey, CVTagsController::CVConfirmLabelDeleteKey,
    CVTagsTreeController::CVDefaultFileImportActionKey, CVTagsTreeController::CVDefaultWebLinkDragActionKey,
    CVTagsTreeController::CVShowTagItemCountsKey};

// A new library loaded by the process's manager with its tags list shown in a window of its own, items
// and tags made directly in the model, and the list's settings cleared around each test.
class TagsListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearSettings();
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Tags/Tags.cvlibrary")));
        library = manager.library();
        ASSERT_TRUE(library);
        controller = std::make_unique<CVTagsController>(library);
        window = std::make_unique<Window>(QRectF(0, 0, 240, 600));
        window->contentView()->addSubview(controller->view());
        controller->view()->setFrame(QRectF(0, 0, 240, 600));
        window->show();
        context()->processPendingChanges();
    }
    void TearDown() override
    {
        test::runUntil([this] { return controller->tagsOutline()->pendingDeleteAnimations() == 0; });
        controller.reset();
        window.reset();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        clearSettings();
    }
    static void clearSettings()
    {
        for (const QString& key : TagsListSettings)
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }

    ManagedObjectContext* context() { return manager.managedObjectContext(); }
    CVTagsOutlineView* outline() { return controller->tagsOutline(); }
    CVTagsTreeController* tree() { return controller->tagsTreeController(); }
    CVSystemTagBundle* unfiled() { return library->unfiledTagsSystemTagBundle(); }

    CVItem* makeItem(const QString& filename, int itemType = CVDocumentItemType)
    {
        const QString path = QDir(manager.libraryFolderPathForType(itemType)).filePath(filename);
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeFile(path, "content of " + filename.toUtf8());
        CVItem* item = CVItem::itemWithItemType(itemType, filename, context());
        library->libraryGroup()->addItemsObject(item);
        return item;
    }
    // A tag carrying the items, filed in bundle (the "Tags" bundle when none is given).
    CVTag* makeTag(const QString& name, const QList<CVItem*>& items, CVTagBundle* bundle = nullptr)
    {
        CVTag* tag = CVTag::tagWithName(name, context());
        tag->addItems(items);
        (bundle ? bundle : unfiled())->addTagsObject(tag);
        return tag;
    }
    CVTagBundle* makeBundle(const QString& name)
    {
        auto* bundle = dynamic_cast<CVTagBundle*>(context()->insertNewObjectForEntityForName(QStringLiteral("TagBundle")));
        bundle->setName(name);
        bundle->setValueForKey(true, QStringLiteral("isExpanded"));
        library->addTagBundlesObject(bundle);
        return bundle;
    }
    // Saves (so groups and items can travel by URI), lets the event loop pass and lays the list out again.
    void settle()
    {
        context()->processPendingChanges();
        manager.saveLibrary();
        test::runFor(20);
        controller->reload();
    }
    // The shown tree: "BUNDLE" rows and their children's names, as the rows read top to bottom with
    // every bundle open. The untagged group is left out: the library's welcome note puts it under "Tags"
    // whenever the background checks of the computed groups get to it.
    QStringList shownTree(bool expand = true)
    {
        QStringList names;
        for (TreeNode* bundle : tree()->arrangedObjects()->childNodes()) {
            names << CVTagsTreeController::groupOfItem(fromObject(bundle))->name().toUpper();
            if (expand)
                outline()->expandItem(fromObject(bundle));
            for (TreeNode* child : bundle->childNodes())
                if (CVGroup* group = CVTagsTreeController::groupOfItem(fromObject(child)); group->groupType() != CVUntaggedGroupType)
                    names << group->name();
        }
        return names;
    }
    QVariant rowOf(CVGroup* group) { return tree()->itemForObject(group); }
    void select(CVGroup* group) { outline()->selectRowIndexes({outline()->rowForItem(rowOf(group))}); }
    DraggingInfo info(Pasteboard& pasteboard, unsigned mask = DragOperation::Every)
    {
        DraggingInfo dragging;
        dragging.pasteboard = &pasteboard;
        dragging.sourceOperationMask = mask;
        return dragging;
    }
    // Validation, then the drop where validation left it, as the outline runs them.
    bool drop(Pasteboard& pasteboard, const QVariant& item, qsizetype index, unsigned mask = DragOperation::Every)
    {
        if (tree()->validateDrop(outline(), info(pasteboard, mask), item, index) == DragOperation::None)
            return false;
        return tree()->acceptDrop(outline(), info(pasteboard, mask), outline()->dropItem(), outline()->dropChildIndex());
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    CVLibrary* library = nullptr;
    std::unique_ptr<Window> window;
    std::unique_ptr<CVTagsController> controller;
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
};

} // namespace tags_list

using tags_list::TagsListFixture;
