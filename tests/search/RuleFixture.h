/*
 * Opens a new library in a temporary folder for each test and saves, closes and deletes it
 * afterwards. The manager is shared by the process, so the fixture lends it a scripted alert
 * presenter and a recording terminator and takes both back at the end. A derived test calls
 * makeItems once SetUp has opened the library; until then the labels and items are null and now is
 * invalid. The small builders insert into the manager's context and attach the new object to the
 * library.
 */
#pragma once

#include "model/CVItem.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QStringList>

#include <ostream>

#include <gtest/gtest.h>

// Stands outside any namespace so that gtest finds it by argument lookup. A failed comparison then
// prints lists as [Blue, Red].
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

// A library of the process's manager with three items that differ in every field a rule can test.
class RuleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both are in place before the library is loaded, so an alert during opening reaches the
        // script.
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Rules/Rules.cvlibrary")));
        library = manager.library();
        ASSERT_TRUE(library);
    }
    void TearDown() override
    {
        // Saving and closing come first, while alerts still have a presenter. The manager must
        // then let go of the two pointers, as they lead to members that die with the fixture.
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        // The files go only after the library using them is closed.
        QDir(manager.librariesPath()).removeRecursively();
    }

    platform::ManagedObjectContext* context() { return manager.managedObjectContext(); }

    // Gives local time, the same kind as now, so that day limits in the tests fall at local
    // midnight.
    static QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
    }

    CVLabel* newLabel(const QString& name)
    {
        auto* label = dynamic_cast<CVLabel*>(context()->insertNewObjectForEntityForName(QStringLiteral("Label")));
        label->setName(name);
        // Inserting alone puts the label in the context; this line makes it one of
        // library->labels(). It is not saved yet.
        library->addLabelsObject(label);
        return label;
    }

    CVItem* newItem(int type, const QString& name, const QString& filename)
    {
        // Name and file name are set apart, so a test can tell which of them a rule has read: c is
        // "plan*b" but its file is "plan b.pdf".
        CVItem* item = CVItem::itemWithItemType(type, filename, context());
        item->setManagedValueForKey(name, QStringLiteral("name"));
        library->libraryGroup()->addItemsObject(item);
        return item;
    }

    // "now" is 10 March 2026, 14:00 local time.
    void makeItems()
    {
        // Passed to the rules as the present, so relative dates give the same result on whatever
        // day the tests run.
        now = at(2026, 3, 10, 14);
        // Only these items: the welcome note goes.
        for (platform::ManagedObject* item : context()->executeFetchRequest(platform::FetchRequest(QStringLiteral("Item"))))
            context()->deleteObject(item);
        red = newLabel(QStringLiteral("Red"));
        blue = newLabel(QStringLiteral("Blue"));
        a = newItem(2, QStringLiteral("Budget Report"), QStringLiteral("Budget Report.txt"));
        a->setManagedValueForKey(at(2026, 3, 10), QStringLiteral("dateAdded"));
        a->setManagedValueForKey(at(2026, 3, 10, 9), QStringLiteral("dateCreated"));
        // Half a second before midnight, to catch a day limit that stops at 23:59:59.
        a->setManagedValueForKey(at(2026, 3, 9, 23, 59, 59, 500), QStringLiteral("dateModified"));
        a->setLabel(red);
        a->setRating(4);
        a->setComments(QStringLiteral("Quarterly numbers"));
        a->addTags({CVTag::tagWithName(QStringLiteral("Work"), context())});

        // The item without label and rating, for rules that have to deal with a missing value.
        b = newItem(3, QStringLiteral("Caf\u00e9 menu"), QStringLiteral("cafe.jpg"));
        b->setManagedValueForKey(at(2026, 3, 9, 12), QStringLiteral("dateAdded"));
        b->setManagedValueForKey(at(2026, 3, 5, 12), QStringLiteral("dateCreated"));
        b->setManagedValueForKey(at(2026, 3, 10, 8), QStringLiteral("dateModified"));
        b->setComments(QString(QLatin1String("")));
        b->setIsEncrypted(true);

        // The star in the name is plain text for wildcard checks, and the tag "Work Trip" contains
        // the name of another tag. Added on 20 February, 18 days before now, the item is outside
        // two weeks but inside three.
        c = newItem(7, QStringLiteral("plan*b"), QStringLiteral("plan b.pdf"));
        c->setManagedValueForKey(at(2026, 2, 20, 18), QStringLiteral("dateAdded"));
        c->setManagedValueForKey(at(2025, 12, 31, 12), QStringLiteral("dateCreated"));
        c->setManagedValueForKey(at(2026, 2, 1, 12), QStringLiteral("dateModified"));
        c->setLabel(blue);
        c->setRating(2);
        c->addTags({CVTag::tagWithName(QStringLiteral("Travel"), context()), CVTag::tagWithName(QStringLiteral("Work Trip"), context())});
        // Tests that open a second context read from the store and would not see unsaved items.
        ASSERT_TRUE(manager.saveLibrary());
    }

    // The names of items, sorted, for comparisons.
    static QStringList namesOf(const QList<platform::ManagedObject*>& objects)
    {
        // Objects that are no items are skipped. Sorting makes the result independent of fetch
        // order, so expected lists have to be written in sorted order too.
        QStringList names;
        for (platform::ManagedObject* object : objects)
            if (auto* item = dynamic_cast<CVItem*>(object))
                names << item->name();
        names.sort();
        return names;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    // The library, labels and items belong to the manager's context; these pointers are of no use
    // after TearDown has closed it.
    CVLibrary* library = nullptr;
    QDateTime now;
    CVLabel* red = nullptr;
    CVLabel* blue = nullptr;
    CVItem* a = nullptr;
    CVItem* b = nullptr;
    CVItem* c = nullptr;
};
