/*
 * Opens a library in a temporary folder through the process-wide library manager before a test,
 * and offers helpers that put items, tags, groups and folders into it. SetUp() registers the value
 * transformers, then gives the manager its presenter and terminator, then loads; the helpers rely
 * on that load, because they go through the library pointer and the manager's object context.
 * TearDown() closes the library while the presenter and terminator are still set, and deletes the
 * folder last. The manager and the user defaults outlive a test, so what a test leaves in them has
 * to be taken out again.
 */
#pragma once

#include "items/CVFileStatusColorTransformer.h"
#include "items/CVFilenameDirectoryTransformer.h"
#include "items/CVTagsSetToArrayTransformer.h"
#include "model/CVAlertPresenter.h"
#include "model/CVApplicationTerminator.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "model/CVTag.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "tests/support/TestHelpers.h"
#include "util/CVFileExistsValueTransformer.h"

#include <QDir>

#include <gtest/gtest.h>

// A library loaded by the process's manager, with the value transformers the program registers at start,
// and items with files in it.
class CVInfoControllerFixture : public ::testing::Test {
protected:
    // Answers at once without opening a window, so a question asked while loading or saving does
    // not hold up the run.
    class Alerts : public CVAlertPresenter {
    public:
        int runModalAlert(const Alert&) override { return FirstButtonReturn; }
        // Nothing is reported here, so a test learns of a failed operation from its result, as
        // SetUp() does with the load.
        void presentError(const platform::Error&) override {}
        std::unique_ptr<ProgressPanel> showMigrationProgressPanel() override { return nullptr; }
    };
    class Terminator : public CVApplicationTerminator {
    public:
        // Ignored, because ending the application would also end the test program with tests still
        // to run.
        void requestTermination() override {}
    };

    // The transformers are looked up by name in a registry that outlasts the fixture, and SetUp()
    // comes here before each test. The first test fills in the four names; later ones find them
    // taken, and the transformer just built is dropped with its unique_ptr.
    static void registerTransformers()
    {
        auto add = [](std::unique_ptr<platform::ValueTransformer> transformer, const char* name) {
            if (!platform::ValueTransformer::valueTransformerForName(QString::fromLatin1(name)))
                platform::ValueTransformer::setValueTransformer(std::move(transformer), QString::fromLatin1(name));
        };
        add(std::make_unique<CVFileStatusColorTransformer>(), "CVFileStatusColorTransformer");
        add(std::make_unique<CVTagsSetToArrayTransformer>(), "CVTagsSetToArrayTransformer");
        add(std::make_unique<CVFileExistsValueTransformer>(), "CVFileExistsValueTransformer");
        add(std::make_unique<CVFilenameDirectoryTransformer>(), "CVFilenameDirectoryTransformer");
    }

    void SetUp() override
    {
        registerTransformers();
        manager.setAlertPresenter(&alerts);
        manager.setApplicationTerminator(&terminator);
        // A failed ASSERT here makes googletest skip the test body but still run TearDown(), so
        // TearDown() has to cope with a library that did not load.
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Info/Info.cvlibrary")));
        library = manager.library();
        ASSERT_TRUE(library);
        // Labels are added only if the new library brought none, so a test can count on at least
        // one.
        if (library->labels().isEmpty())
            for (const auto& [name, color] : {std::pair{"Red", QColor(Qt::red)}, std::pair{"Blue", QColor(Qt::blue)}}) {
                auto* label = dynamic_cast<CVLabel*>(context()->insertNewObjectForEntityForName(QStringLiteral("Label")));
                label->setName(QString::fromLatin1(name));
                label->setColor(color);
                library->addLabelsObject(label);
            }
    }
    void TearDown() override
    {
        // The wide panel keeps its chosen section under this key; left there, it would decide
        // which section the next test's panel starts with.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVSelectedWideInfoSection"));
        manager.saveAndCloseLibrary();
        // Both objects are members that go away with the fixture, while the manager lives on and
        // would keep pointing at them.
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
    }

    platform::ManagedObjectContext* context() { return manager.managedObjectContext(); }
    platform::UndoManager* undoManager() { return context()->undoManager(); }

    // A document item whose file, of that name, lies in the Documents folder.
    CVItem* newItem(const QString& filename, double rating = 0)
    {
        // The file is written first, so that it already exists when the item is created for its
        // name.
        test::writeFile(manager.libraryFolderPathForType(CVDocumentItemType) + QLatin1Char('/') + filename, "contents");
        CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, filename, context());
        library->libraryGroup()->addItemsObject(item);
        item->setRating(rating);
        return item;
    }
    CVTag* tag(const QString& name, const QList<CVItem*>& items = {})
    {
        // With an empty list the tag's items are left alone; the call then just provides the tag.
        CVTag* tag = CVTag::tagWithName(name, context());
        if (!items.isEmpty())
            tag->addItems(items);
        return tag;
    }
    CVItemGroup* newGroup(const QString& name)
    {
        auto* group = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        library->rootFolder()->addGroups({group});
        group->setName(name);
        return group;
    }
    // Without a parent the folder goes directly under the library's root folder.
    CVFolder* newFolder(const QString& name, CVFolder* parent = nullptr)
    {
        auto* folder = dynamic_cast<CVFolder*>(context()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
        (parent ? parent : static_cast<CVFolder*>(library->rootFolder()))->addFoldersObject(folder);
        folder->setName(name);
        return folder;
    }
    // Ends the current event's undo group, as the end of an event-loop pass does.
    void endEvent()
    {
        // Pending changes are processed first, so that what they register for undo still lands in
        // the open group. The event loop then runs until the grouping level is back at 0, and the
        // next change starts a group of its own.
        context()->processPendingChanges();
        ASSERT_TRUE(test::runUntil([&] { return undoManager()->groupingLevel() == 0; }));
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    Alerts alerts;
    Terminator terminator;
    // Null until SetUp() has loaded the library; it belongs to the manager's library, not to the
    // fixture.
    CVLibrary* library = nullptr;
};
