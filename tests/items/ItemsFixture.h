/*
 * Gives the items tests a real library on disk and a list controller working on it. SetUp opens
 * the library through the process-wide manager and then builds window, table and controller. The
 * make helpers insert objects into the manager's context, show() hands the items of some groups to
 * the controller, and the name helpers read back what it arranged or selected. TearDown takes this
 * apart from the user interface down to the files, since the manager and the settings live on
 * after the test.
 */
#pragma once

#include "items/CVItemsPane.h"
#include "items/CVItemsTableView.h"
#include "items/CVListArrayController.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "model/CVTag.h"
#include "model/CVTrashFolder.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/window/Window.h"
#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace items_test {
using namespace platform;

// The items pane as the controllers see it: the selected groups and the search bar are set by the test,
// and the requests it gets are counted.
class FakePane : public CVItemsPane {
public:
    QList<CVGroup*> selectedGroups() const override { return groups; }
    void reloadSourceList() override { ++sourceReloads; }
    bool isSearchBarVisible() const override { return searchBarVisible; }
    int searchGroupScope() const override { return groupScope; }
    // Appended, so the list holds the items of several requests in the order they came.
    void showTabsForItems(const QList<CVItem*>& items) override { tabs.append(items); }
    void unbindItemsArrayControllers() override { ++unbinds; }
    void bindItemsArrayControllers() override { ++binds; }

    QList<CVGroup*> groups;
    bool searchBarVisible = false;
    int groupScope = 1;
    int sourceReloads = 0;
    int unbinds = 0;
    int binds = 0;
    QList<CVItem*> tabs;
};

// Inline, so that each test file including this header shares one list. The keys for column
// visibility are missing here because clearSettings() builds them per column.
inline const QStringList ItemsSettings = {
    CVItemsArrayController::VisibleSourceKey,          CVItemsArrayController::ShowTrashTagsKey,
    CVItemsArrayController::TagItemsDisplayModeKey,    CVItemsArrayController::ConfirmItemDeleteKey,
    CVItemsArrayController::DefaultOpenItemsActionKey, CVListArrayController::CVItemListSortDescriptorsKey,
    CVListArrayController::ListIconSizeKey,            CVListArrayController::ShowLabelColorsKey,
    QStringLiteral("NSTableView Columns ItemsList"),   QStringLiteral("NSTableView Hidden Columns ItemsList"),
};

// A new library loaded by the process's manager, a list controller with its table in a shown window,
// and the items pane's settings cleared around each test.
class ItemsFixture : public ::testing::Test {
protected:
    // The settings go first so that the controller starts from its defaults, and the scripted
    // presenter is in place before loading can raise an alert. After a failed ASSERT the test body
    // is skipped but TearDown still runs, with table and controller null.
    void SetUp() override
    {
        clearSettings();
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Items/Items.cvlibrary")));
        library = manager.library();
        ASSERT_TRUE(library);
        window = std::make_unique<Window>(QRectF(0, 0, 700, 400));
        table = new CVItemsTableView(window->contentView());
        table->setGeometry(0, 0, 700, 400);
        controller = std::make_unique<CVListArrayController>();
        // The pane is set before awakeFromNib(), so the controller already has it when it takes
        // over the table.
        controller->setItemsPane(&pane);
        controller->awakeFromNib(table);
        window->show();
        context()->processPendingChanges();
    }
    // Waits for running delete animations, or passes at once if SetUp stopped before making the
    // table. The controller goes before the window because it works on the table inside it, and
    // the library closes after both.
    void TearDown() override
    {
        test::runUntil([this] { return !table || table->pendingDeleteAnimations() == 0; });
        controller.reset();
        window.reset();
        manager.saveAndCloseLibrary();
        // Both objects are members of this fixture while the manager outlives it, so its pointers
        // to them are cleared.
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        clearSettings();
    }
    static void clearSettings()
    {
        for (const QString& key : ItemsSettings)
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
        for (const auto& column : CVListArrayController::columnIdentifiersAndTitles())
            UserDefaults::standardUserDefaults().removeObjectForKey(CVListArrayController::showColumnKey(column.first));
    }

    ManagedObjectContext* context() { return manager.managedObjectContext(); }
    // An item whose file (of contents) lies in its type folder, in the library group.
    CVItem* makeItem(const QString& filename, const QByteArray& contents = "x", int itemType = 2)
    {
        // The file name may contain folders: for "a/b.txt" the mkpath() below also makes "a"
        // inside the type folder. The file is written before the item exists, so the item never
        // names a missing file.
        const QString path = QDir(manager.libraryFolderPathForType(itemType)).filePath(filename);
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
        return group;
    }
    CVLabel* makeLabel(const QString& name, const QColor& color)
    {
        auto* label = dynamic_cast<CVLabel*>(context()->insertNewObjectForEntityForName(QStringLiteral("Label")));
        label->setName(name);
        label->setColor(color);
        library->addLabelsObject(label);
        return label;
    }
    // The parent is used at once and must not be null; for a top level folder pass the library's
    // root folder.
    CVFolder* makeFolder(const QString& name, CVFolder* parent)
    {
        auto* folder = dynamic_cast<CVFolder*>(context()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
        parent->addFoldersObject(folder);
        folder->setName(name);
        return folder;
    }
    // The pane gets its groups before the content is set, so a controller that asks for the
    // selection meanwhile sees the new groups.
    void show(const QList<CVGroup*>& groups)
    {
        pane.groups = groups;
        controller->setContent(QVariant(CVItemsArrayController::itemsOfGroups(groups)));
    }
    // Names in the order of the controller's arrangement. Each arranged object must be an item, as
    // the cast is not checked.
    QStringList arrangedNames() const
    {
        QStringList names;
        for (const QVariant& object : controller->arrangedObjects())
            names.append(dynamic_cast<CVItem*>(toObject(object))->name());
        return names;
    }
    QStringList selectedNames() const
    {
        QStringList names;
        for (CVItem* item : controller->selectedItems())
            names.append(item->name());
        return names;
    }
    QStringList alertMessages() const
    {
        QStringList messages;
        for (const auto& alert : presenter.alerts)
            messages.append(alert.messageText);
        return messages;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    // Declared before the controller, which keeps a pointer to it, so it is destroyed after the
    // controller even without TearDown's reset.
    FakePane pane;
    CVLibrary* library = nullptr;
    std::unique_ptr<Window> window;
    // Made with the window's content view as its parent, so the fixture keeps a plain pointer and
    // leaves the deleting to the window.
    CVItemsTableView* table = nullptr;
    std::unique_ptr<CVListArrayController> controller;
};

} // namespace items_test

using items_test::ItemsFixture;
