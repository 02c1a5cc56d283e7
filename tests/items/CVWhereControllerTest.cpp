/*
 * Drives the Where controller through its public calls: a test builds items, folders and groups
 * with the fixture's helpers, passes an item's identifier to setValue, then inspects the rows, the
 * path bar or the callbacks. The controller turns that value into an ordered list of rows which
 * ends in a separator and a row for the file itself, so the tests reach those two from the end of
 * the list. Row indexes in that list are also used as table indexes, which ties the selection
 * checks to the same order.
 */
#include "items/CVWhereController.h"

#include "items/CVWhereItem.h"
#include "items/CVWhereView.h"
#include "model/CVRatingGroup.h"
#include "model/CVTrashFolder.h"
#include "platform/ui/table/TableView.h"
#include "tests/items/CVInfoControllerFixture.h"

#include <QFileInfo>

using namespace platform;

namespace {

// GoogleTest takes the suite name from this class, so deriving without additions gives these tests
// their own name on top of the shared fixture.
class WhereControllerTest : public CVInfoControllerFixture {};

// Gives one entry per row, separators included, so a position found in the result also works as an
// index into groups() and the table.
QStringList rowNames(const CVWhereController& where)
{
    QStringList names;
    for (CVWhereItem* row : where.groups())
        names.append(row->isSeparator() ? QStringLiteral("---") : row->name());
    return names;
}

} // namespace

TEST_F(WhereControllerTest, ListsTheGroupsAndFolderOfAnItemInThreeGroups)
{
    CVFolder* projects = newFolder(QStringLiteral("Projects"));
    CVItem* item = newItem(QStringLiteral("Plan.txt"));
    ASSERT_TRUE(item->moveToFolder(projects));
    // Created out of order and in mixed case on purpose: a plain character comparison would put
    // "Beta" and "Gamma" before "alpha", so the checks below pass only if case is ignored.
    for (const char* name : {"Gamma", "alpha", "Beta"})
        newGroup(QString::fromLatin1(name))->addItemsObject(item);
    CVWhereController where;
    where.setValue(item->identifier());
    EXPECT_EQ(where.item(), item);

    const QStringList names = rowNames(where);
    // The user's groups in Finder order among themselves, the folder, then the line and the file's folder.
    const qsizetype alpha = names.indexOf("alpha"), beta = names.indexOf("Beta"), gamma = names.indexOf("Gamma");
    // Has to stop the test on failure, because alpha is later used as a row index. A missing
    // "Beta" or "Gamma" yields -1 and fails the comparisons that follow.
    ASSERT_GE(alpha, 0) << names.join(", ").toStdString();
    EXPECT_LT(alpha, beta);
    EXPECT_LT(beta, gamma);
    EXPECT_TRUE(names.contains(QStringLiteral("Projects")));
    EXPECT_TRUE(names.contains(library->libraryGroup()->name()));
    // Keeps size() - 2 from going negative in the lookups below.
    ASSERT_GE(names.size(), 6);
    EXPECT_EQ(names.at(names.size() - 2), QStringLiteral("---"));
    CVWhereItem* fileRow = where.groups().last();
    EXPECT_EQ(fileRow->item(), item);
    EXPECT_EQ(fileRow->name(), QStringLiteral("Projects")) << "the display name of the file's folder";
    EXPECT_EQ(fileRow->itemDirectoryURL(), QUrl::fromLocalFile(QFileInfo(item->absoluteFilename()).path()));
    for (CVWhereItem* row : where.groups())
        if (CVGroup* group = row->group()) {
            EXPECT_TRUE(where.shouldShowGroup(group)) << group->name().toStdString();
        }

    // A group row's path runs from the library down; a folder's through its parents below the root.
    CVFolder* inner = newFolder(QStringLiteral("Inner"), projects);
    QStringList chain;
    for (CVGroup* group : CVWhereItem::whereItemForGroup(inner)->groupsPath())
        chain.append(group->name());
    EXPECT_EQ(chain, (QStringList{library->libraryGroup()->name(), "Projects", "Inner"}));

    // Choosing a row shows the path bar; the separator cannot be chosen.
    EXPECT_FALSE(where.view()->pathViewVisible());
    where.whereTable()->selectRowIndexes({alpha});
    EXPECT_TRUE(where.view()->pathViewVisible());
    EXPECT_FALSE(where.shouldSelectRow(where.whereTable(), names.size() - 2));
    EXPECT_EQ(where.heightOfRow(where.whereTable(), names.size() - 2), CVWhereController::SeparatorRowHeight);

    // Leaving a group rebuilds the rows.
    item->removeGroupsObject(dynamic_cast<CVItemGroup*>(where.groups().at(alpha)->group()));
    // setValue is not called again, so the controller must notice the changed membership by
    // itself. The names are read afresh because the earlier list is only a snapshot.
    EXPECT_FALSE(rowNames(where).contains(QStringLiteral("alpha")));
    EXPECT_TRUE(rowNames(where).contains(QStringLiteral("Beta")));
}

TEST_F(WhereControllerTest, SeveralOrNoItemsShowNoRowsAndNoPathBar)
{
    CVItem* item = newItem(QStringLiteral("Plan.txt"));
    CVWhereController where;
    where.setValue(item->identifier());
    where.whereTable()->selectRowIndexes({0});
    // Without a visible bar to begin with, the hidden bar expected below would prove nothing.
    ASSERT_TRUE(where.view()->pathViewVisible());
    // Each round first restores the item and the selection, so every placeholder, and the invalid
    // QVariant, has to clear a filled state rather than one already emptied.
    for (const QVariant& placeholder : {QVariant(CVWhereController::CVWhereViewMultipleValuesPlaceholder),
                                        QVariant(CVWhereController::CVWhereViewNoSelectionPlaceholder), QVariant()}) {
        where.setValue(item->identifier());
        where.whereTable()->selectRowIndexes({0});
        where.setValue(placeholder);
        EXPECT_EQ(where.item(), nullptr);
        EXPECT_TRUE(where.groups().isEmpty());
        EXPECT_EQ(where.selectedRow(), nullptr);
        EXPECT_FALSE(where.view()->pathViewVisible());
    }
}

TEST_F(WhereControllerTest, AnItemInAFolderInTheTrashListsTheTrashBeforeLaterGroups)
{
    CVTrashFolder* trash = library->trashFolder();
    ASSERT_TRUE(trash);
    CVFolder* old = newFolder(QStringLiteral("Old"), trash);
    CVItem* item = newItem(QStringLiteral("Draft.txt"));
    ASSERT_TRUE(item->moveToFolder(old));
    newGroup(QStringLiteral("Archive"))->addItemsObject(item);
    CVWhereController where;
    where.setValue(item->identifier());
    const QList<CVWhereItem*> rows = where.groups();
    // -1 marks a row not found. groupRow needs no check of its own: trashRow is at least 0 by
    // then, so a groupRow of -1 fails the order comparison.
    qsizetype trashRow = -1, folderRow = -1, groupRow = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i]->group() == trash)
            trashRow = i;
        else if (rows[i]->group() == old)
            folderRow = i;
        else if (rows[i]->name() == QLatin1String("Archive"))
            groupRow = i;
    }
    ASSERT_GE(trashRow, 0);
    ASSERT_GE(folderRow, 0);
    EXPECT_EQ(rows[trashRow]->sortOrder(), 100u);
    EXPECT_LT(trashRow, groupRow) << "100 sorts before a group's 500";
    QStringList chain;
    for (CVGroup* group : rows[folderRow]->groupsPath())
        chain.append(group->name());
    // For a folder in the trash the path starts at the trash, not at the library group as it does
    // for "Inner" in the first test.
    EXPECT_EQ(chain, (QStringList{trash->name(), "Old"}));
}

TEST_F(WhereControllerTest, OpeningTheFileRowRevealsTheFileOrTheFolderItShouldBeIn)
{
    CVItem* item = newItem(QStringLiteral("Plan.txt"));
    CVWhereController where;
    QStringList revealed;
    QList<CVGroup*> shownGroups;
    where.setRevealer([&](const QString& path) { revealed.append(path); });
    where.setGroupOpener([&](CVGroup* group, CVItem*) { shownGroups.append(group); });
    where.setValue(item->identifier());
    CVWhereItem* fileRow = where.groups().last();
    where.openWhereItem(fileRow);
    // Only the file on disk goes; the item and its row stay, so opening the same row again must
    // fall back to the containing folder.
    QFile::remove(item->absoluteFilename());
    where.openWhereItem(fileRow);
    where.openWhereItem(where.groups().at(where.groups().size() - 2)); // the separator does nothing
    where.openWhereItem(where.groups().first());
    // Four rows are opened: the first call gives the file's path, the second its folder, the
    // separator gives nothing and the group row goes to the other callback. That leaves two paths
    // here and one group below.
    EXPECT_EQ(revealed, (QStringList{item->absoluteFilename(), QFileInfo(item->absoluteFilename()).path()}));
    ASSERT_EQ(shownGroups.size(), 1);
    EXPECT_EQ(shownGroups.first(), where.groups().first()->group());
}

TEST_F(WhereControllerTest, SeparatorAndFileRowSortLastWhateverTheGroupsOrder)
{
    auto group = CVWhereItem::whereItemForGroup(library->libraryGroup());
    auto separator = CVWhereItem::whereItemSeparator();
    auto file = CVWhereItem::whereItemForItem(newItem(QStringLiteral("A.txt")));
    EXPECT_TRUE(CVWhereItem::lessThan(group.get(), separator.get()));
    EXPECT_TRUE(CVWhereItem::lessThan(separator.get(), file.get()));
    // This is 2^63 - 2, and the file row takes 2^63 - 1, so the separator sorts directly before
    // the file and both come after a group's 500.
    EXPECT_EQ(separator->sortOrder(), 9223372036854775806ull);
    EXPECT_EQ(file->sortOrder(), 9223372036854775807ull);
    // No value is set, so shouldShowGroup has to reject a rating group without an item to look at.
    CVWhereController where;
    for (CVGroup* rating : library->ratingGroups())
        EXPECT_FALSE(where.shouldShowGroup(rating));
}
