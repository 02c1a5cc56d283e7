/*
 * Runs a search request against a library on disk and its indexes, and checks what it finds, which
 * notifications it posts in what order, and how it reports a term it will not or cannot search.
 * The fixture saves three items and waits for the index queue, so a search starts from filled
 * indexes. Results reach the request through the main thread's event loop: a test sets a term,
 * pumps events until the request stops searching, then reads the found items. The library manager,
 * the notification center and the Find pasteboard outlive a test, so what is hung on them has to
 * be taken off again.
 */
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "model/CVTag.h"
#include "model/CVTrashFolder.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVIndexManager.h"
#include "search/CVSearchOperation.h"
#include "platform/fulltext/SearchIndex.h"
#include "search/CVSearchRequest.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/search/HeldIndex.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, but the manager behind it is one shared
// instance. Pointers to fixture members that SetUp hands to the manager would dangle in the next
// test if TearDown did not clear them.
class SearchRequestTest : public ::testing::Test {
protected:
    // The presenter and terminator go in before the load, so that an alert or a quit raised while
    // opening the library reaches the test doubles. The index manager is built on the open
    // library, and the request comes last because it needs the index manager.
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        store = test::makeTemporaryFolder() + QStringLiteral("/Searched/Searched.cvlibrary");
        ASSERT_TRUE(manager.loadLibraryAtPath(store));
        indexes = std::make_unique<CVIndexManager>(manager);
        ASSERT_TRUE(indexes->openIndexes());
        platform::ManagedObjectContext* context = manager.managedObjectContext();
        // The words are picked to overlap: "budget" matches alpha and beta, "meeting" tells those
        // two apart, and "holiday" matches gamma alone. Most expected results below follow from
        // this table.
        const std::pair<const char*, const char*> items[] = {
            {"alpha.txt", "budget report"}, {"beta.txt", "budget meeting"}, {"gamma.txt", "holiday photos"}};
        for (const auto& [name, comments] : items) {
            CVItem* item = CVItem::itemWithItemType(2, QString::fromLatin1(name), context);
            ASSERT_TRUE(item);
            item->setComments(QString::fromLatin1(comments));
            m_items[QString::fromLatin1(name)] = item;
        }
        ASSERT_TRUE(manager.saveLibrary());
        // The save comes first and the wait second, because the index jobs run on their own queue.
        // Without the wait, a test's first search would race with the indexing of these items.
        ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());
        request = CVSearchRequest::requestWithIdentifier(QStringLiteral("test search"));
        request->setIndexManager(indexes.get());
        // The fixture itself is the observer key, so a single removeObserver(this) drops these
        // registrations and those a test adds later. Passing the request as the sender keeps other
        // requests' notifications out of the list.
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const QString& name : {CVSearchRequest::CVSearchRequestDidStartNotification,
                                    CVSearchRequest::CVSearchRequestDidEndNotification,
                                    CVSearchRequest::CVSearchRequestDidCancelNotification,
                                    CVSearchRequest::CVSearchRequestTermDidChangeNotification})
            center.addObserver(this, name, request, [this](const platform::Notification& n) { posted << n.name; });
    }
    // The order matters. Observers go first, so that clearing the term records nothing. The empty
    // term ends any search before the request loses its index manager, and the indexes are
    // destroyed before the library they were built on is closed. The presenter and terminator stay
    // in place until the close is done, and the folder is deleted last.
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        request->setSearchTerm(QString());
        request->setIndexManager(nullptr);
        indexes.reset();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
    }

    // Serves the main thread until the request's index leg has ended.
    void waitForEnd()
    {
        // Polls instead of blocking, because the request can only finish when the main thread
        // handles events. It returns at once if no search is running, and after ten seconds it
        // fails rather than hang. A fatal failure here leaves this helper only; the calling test
        // goes on to its own checks.
        QElapsedTimer timer;
        timer.start();
        while (request->isSearching() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(request->isSearching());
    }

    // Sorted, so that expected lists can be written alphabetically and do not depend on the order
    // in which the indexes deliver.
    QStringList foundNames() const
    {
        QStringList names;
        for (CVItem* item : request->foundItems())
            names << item->filename();
        names.sort();
        return names;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    QString store;
    std::unique_ptr<CVIndexManager> indexes;
    CVSearchRequest* request = nullptr;
    // The three items by file name. The pointers are borrowed from the library's object context,
    // so they are of no use after the library closes or once an item is deleted.
    QMap<QString, CVItem*> m_items;
    // Names of the four observed notifications in the order they were posted, from SetUp or from
    // the last clear() on.
    QStringList posted;
};

TEST_F(SearchRequestTest, ATermFindsItemsThroughTheIndexesWithItsNotifications)
{
    EXPECT_EQ(CVSearchRequest::searchRequestWithIdentifier(QStringLiteral("test search")), request);
    platform::Pasteboard& find = platform::Pasteboard::pasteboardWithName(platform::Pasteboard::FindPboard);
    request->setSearchTerm(QStringLiteral("budg"));
    EXPECT_EQ(find.stringForType(platform::PasteboardType::String), QStringLiteral("budg")) << "for Find fields elsewhere";
    waitForEnd();
    EXPECT_EQ(foundNames(), (QStringList{QStringLiteral("alpha.txt"), QStringLiteral("beta.txt")})) << "a plain word is a prefix";
    // The start is posted from inside the setter, before the change of term is announced. The end
    // comes last because the index search finishes later. A rejected term gives another order,
    // checked in a later test.
    EXPECT_EQ(posted, (QStringList{CVSearchRequest::CVSearchRequestDidStartNotification,
                                   CVSearchRequest::CVSearchRequestTermDidChangeNotification,
                                   CVSearchRequest::CVSearchRequestDidEndNotification}));

    posted.clear();
    request->setSearchTerm(QStringLiteral("budg"));
    EXPECT_TRUE(posted.isEmpty()) << "the same term again changes nothing";

    // "budget" matches alpha and beta; "!meeting" then takes out beta, whose comment is "budget
    // meeting".
    request->setSearchTerm(QStringLiteral("budget !meeting"));
    waitForEnd();
    EXPECT_EQ(foundNames(), QStringList{QStringLiteral("alpha.txt")});

    // Only the Name index: comments no longer match, file names do.
    request->setContentScope(1);
    // The term stays "budget !meeting", and no new term is set before the wait: changing the scope
    // and the toggle must itself renew the search. No file name contains "budget", so the earlier
    // hit has to disappear.
    request->setSearchName(true);
    waitForEnd();
    EXPECT_TRUE(foundNames().isEmpty());
    // "gamma" stands in a file name and in no comment, so a hit proves that the name index was the
    // one searched.
    request->setSearchTerm(QStringLiteral("gamma"));
    waitForEnd();
    EXPECT_EQ(foundNames(), QStringList{QStringLiteral("gamma.txt")});
    request->setContentScope(0);
    EXPECT_FALSE(request->searchName()) << "all content clears the toggles";

    posted.clear();
    request->setSearchTerm(QString());
    EXPECT_EQ(find.stringForType(platform::PasteboardType::String), QStringLiteral("gamma")) << "an empty term leaves it";
    // The Find pasteboard is shared, so the test does not leave "gamma" behind in it.
    find.clearContents();
    EXPECT_TRUE(request->foundItems().isEmpty());
    // Emptying the term counts as a cancel: neither a start nor an end is posted, and the cancel
    // comes before the change of term.
    EXPECT_EQ(posted, (QStringList{CVSearchRequest::CVSearchRequestDidCancelNotification,
                                   CVSearchRequest::CVSearchRequestTermDidChangeNotification}));
}

// Starting a search never makes the main thread wait for an index: another search or an index job may
// hold it for long. The search operation flushes and searches on its own thread.
TEST_F(SearchRequestTest, SettingATermDoesNotWaitForAnIndexHeldElsewhere)
{
    // Keeps the comments index occupied from here until release(). Both setters below must return
    // during that time, or the main thread would be stuck behind the index.
    searchtest::HeldIndex held(*indexes->commentsIndex());
    request->setSearchTerm(QStringLiteral("budget"));
    request->setSearchTerm(QStringLiteral("holiday")); // a restart while the first search waits
    EXPECT_TRUE(request->isSearching());
    EXPECT_TRUE(held.release()) << "the main thread waited for the index";
    waitForEnd();
    // The first term would have brought alpha and beta. Finding gamma alone shows that the restart
    // discarded that search even though it was still waiting for the index.
    EXPECT_EQ(foundNames(), QStringList{QStringLiteral("gamma.txt")});
}

// A term too long or nested too deeply is not searched: it finds nothing at once and says why.
TEST_F(SearchRequestTest, ATermTooLongOrTooDeepFindsNothingAndSaysWhy)
{
    using Problem = platform::QueryTranslator::Problem;
    // Fills the request with two results first. Otherwise the empty lists checked below could not
    // show that a rejected term drops the old results.
    request->setSearchTerm(QStringLiteral("budget"));
    waitForEnd();
    ASSERT_EQ(foundNames().size(), 2);
    // The first row is both too long and too deep, so it also fixes that length is judged first:
    // 100 * 1024 is 102400 characters against a limit of 4000. In the second, 3145728 / 14 gives
    // 224694 repeats of a 14-character text, or 3145716 characters. The third has only 39
    // characters but 33 levels, one more than allowed.
    const struct {
        const char* name;
        QString term;
        Problem problem;
        QString message;
    } table[] = {
        {"100 KB of parentheses", QString(100 * 1024, u'('), Problem::TooLong, QStringLiteral("Too long")},
        {"3 MB of words", QStringLiteral("budget report ").repeated(3 * 1024 * 1024 / 14), Problem::TooLong, QStringLiteral("Too long")},
        {"33 levels of parentheses", QString(33, u'(') + QStringLiteral("budget"), Problem::TooDeep, QStringLiteral("Nested too deeply")},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        posted.clear();
        // There is no waitForEnd() after this on purpose: a rejected term is settled inside the
        // setter, so the problem, the empty results and the end must all be there when it returns.
        request->setSearchTerm(row.term);
        EXPECT_EQ(request->searchTermProblem(), row.problem);
        EXPECT_FALSE(request->isSearching());
        EXPECT_TRUE(request->foundItems().isEmpty());
        // Here the end precedes the change of term, the reverse of a real search, because start
        // and end are both posted before the setter gets to announce the term.
        EXPECT_EQ(posted, (QStringList{CVSearchRequest::CVSearchRequestDidStartNotification,
                                       CVSearchRequest::CVSearchRequestDidEndNotification,
                                       CVSearchRequest::CVSearchRequestTermDidChangeNotification}));
        EXPECT_EQ(CVSearchRequest::messageForProblem(row.problem), row.message);
        EXPECT_FALSE(CVSearchRequest::descriptionForProblem(row.problem).isEmpty());
    }
    EXPECT_EQ(CVSearchRequest::descriptionForProblem(Problem::TooLong),
              QStringLiteral("The search text is too long: search for at most 4000 characters."));
    EXPECT_EQ(CVSearchRequest::descriptionForProblem(Problem::TooDeep),
              QStringLiteral("The search text nests parentheses too deeply: use at most 32 levels."));

    // A real word afterwards is searched as ever.
    request->setSearchTerm(QStringLiteral("holiday"));
    // Read before the wait: the problem of the last rejected term must be gone as soon as a good
    // term is set, not when its search ends.
    EXPECT_EQ(request->searchTermProblem(), Problem::None);
    EXPECT_TRUE(CVSearchRequest::messageForProblem(Problem::None).isEmpty());
    waitForEnd();
    EXPECT_EQ(foundNames(), QStringList{QStringLiteral("gamma.txt")});
}

// The first half leaves out the wait for the index queue after the save, so the search may meet an
// entry whose item no longer exists. Only alpha may come back, whether or not the index has caught
// up.
TEST_F(SearchRequestTest, DeletedItemsAreNotFoundAndALibrarySwitchDropsTheResults)
{
    manager.managedObjectContext()->deleteObject(m_items.value(QStringLiteral("beta.txt")));
    ASSERT_TRUE(manager.saveLibrary());
    // Searched before the index job has run: the index may still name the deleted item.
    request->setSearchTerm(QStringLiteral("budget"));
    waitForEnd();
    EXPECT_EQ(foundNames(), QStringList{QStringLiteral("alpha.txt")});

    request->setSearchTerm(QStringLiteral("holiday"));
    // Posted by hand while the library stays open, so the request's reaction is tested alone. The
    // search must be over when the post returns.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVSearchRequest::CVActiveLibraryWillChangeNotification);
    EXPECT_FALSE(request->isSearching());
    QElapsedTimer timer;
    timer.start();
    // waitForEnd() would return at once here, as the request already reports that it is not
    // searching. Pumping events for 300 ms gives a late result time to arrive; if the dropped
    // search still delivered, gamma would show up.
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(request->foundItems().isEmpty()) << "nothing of the closing library is delivered or kept";
}

// A small tree: a folder with a subfolder and a group inside it, a plain group, a tag, a label and the
// trash, every item matching the term.
TEST_F(SearchRequestTest, TheGroupScopeNarrowsToFoldersWithTheirTreesTagsLabelsAndGroups)
{
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    CVLibrary* library = manager.library();
    const auto insert = [&](const char* entity) { return context->insertNewObjectForEntityForName(QString::fromLatin1(entity)); };
    auto* projects = dynamic_cast<CVFolder*>(insert("Folder"));
    auto* old = dynamic_cast<CVFolder*>(insert("Folder"));
    auto* inside = dynamic_cast<CVItemGroup*>(insert("ItemGroup"));
    auto* reading = dynamic_cast<CVItemGroup*>(insert("ItemGroup"));
    auto* red = dynamic_cast<CVLabel*>(insert("Label"));
    // A dynamic_cast yields null when the entity is missing or has another class, so this one
    // check covers all five inserts before they are used.
    ASSERT_TRUE(projects && old && inside && reading && red);
    library->rootFolder()->addFoldersObject(projects);
    projects->addFoldersObject(old);
    projects->addGroupsObject(inside);
    CVTag* urgent = CVTag::tagWithName(QStringLiteral("urgent"), context);
    QMap<QString, CVItem*> made;
    // Each name tells where its item will be put, and "loose" is put nowhere. All carry the same
    // comment, so the term matches all eight and differences in the results come from the group
    // scope alone.
    for (const char* name : {"filed", "older", "grouped", "tagged", "labelled", "trashed", "read", "loose"}) {
        CVItem* item = CVItem::itemWithItemType(2, QString::fromLatin1(name) + QStringLiteral(".txt"), context);
        ASSERT_TRUE(item);
        item->setComments(QStringLiteral("quarterly"));
        made[QString::fromLatin1(name)] = item;
    }
    made[QStringLiteral("filed")]->setFolder(projects);
    made[QStringLiteral("older")]->setFolder(old);
    inside->addItemsObject(made[QStringLiteral("grouped")]);
    made[QStringLiteral("tagged")]->addTags({urgent});
    made[QStringLiteral("labelled")]->setLabel(red);
    reading->addItemsObject(made[QStringLiteral("read")]);
    CVItem* trashed = made[QStringLiteral("trashed")];
    // The trashed item leaves the library group and gets the trash as its folder. It stays
    // indexed, so the unfiltered cases below must still list it.
    library->libraryGroup()->removeItemsObject(trashed);
    trashed->setFolder(library->trashFolder());
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());
    request->setSearchTerm(QStringLiteral("quarterly"));
    waitForEnd();

    const QStringList all = {"filed.txt", "grouped.txt", "labelled.txt", "loose.txt", "older.txt", "read.txt", "tagged.txt", "trashed.txt"};
    // Selected groups combine as a union, and a folder brings in its whole tree: for projects,
    // "filed" lies in it directly, "older" in its subfolder and "grouped" in the group inside it.
    // Scope 1 with an empty selection filters nothing, so it must equal scope 0.
    const struct {
        const char* what;
        int scope;
        QList<CVGroup*> groups;
        QStringList found;
    } cases[] = {
        {"the whole library, trash included", 0, {}, all},
        {"a folder: its subfolders and the groups inside it", 1, {projects}, {"filed.txt", "grouped.txt", "older.txt"}},
        {"a subfolder alone", 1, {old}, {"older.txt"}},
        {"a tag", 1, {urgent}, {"tagged.txt"}},
        {"a label", 1, {red}, {"labelled.txt"}},
        {"a plain group", 1, {reading}, {"read.txt"}},
        {"several kinds: any of them", 1, {urgent, red, reading}, {"labelled.txt", "read.txt", "tagged.txt"}},
        {"the trash folder", 1, {library->trashFolder()}, {"trashed.txt"}},
        {"no group selected: nothing is filtered", 1, {}, all},
    };
    for (const auto& row : cases) {
        // The term is set once before the loop. Changing the scope or the selection has to refresh
        // the results by itself, and a case must not keep anything from the one before it.
        request->setGroupScope(row.scope);
        request->setSelectedGroups(row.groups);
        waitForEnd();
        EXPECT_EQ(foundNames(), row.found) << row.what;
    }

    // A save prunes the results: a deleted item and one moved out of the searched folder leave them.
    request->setGroupScope(1);
    request->setSelectedGroups({projects});
    waitForEnd();
    ASSERT_EQ(foundNames().size(), 3);
    // Two ways to lose a result: the item is deleted, or it remains but no longer lies in the
    // searched tree. Both changes are pending until the save.
    context->deleteObject(made[QStringLiteral("grouped")]);
    made[QStringLiteral("older")]->setFolder(nullptr);
    EXPECT_EQ(foundNames().size(), 3) << "nothing leaves before the save";
    ASSERT_TRUE(manager.saveLibrary());
    // No events are pumped after the save, so the pruning has to happen within saveLibrary().
    // Three results minus the deleted and the moved item leave "filed".
    EXPECT_EQ(foundNames(), QStringList{QStringLiteral("filed.txt")});
    request->setGroupScope(0);
}

// The registry finds a request by its current identifier and gives null for an unknown one. A new
// identifier releases the old one, and an empty identifier unregisters the request without
// destroying it, so it can be registered again later.
TEST(SearchRequestRegistryTest, AnIdentifierRegistersAndAnotherMovesTheRequest)
{
    CVSearchRequest* request = CVSearchRequest::requestWithIdentifier(QStringLiteral("registry first"));
    EXPECT_EQ(CVSearchRequest::searchRequestWithIdentifier(QStringLiteral("registry first")), request);
    request->setSearchIdentifier(QStringLiteral("registry second"));
    EXPECT_EQ(CVSearchRequest::searchRequestWithIdentifier(QStringLiteral("registry first")), nullptr);
    EXPECT_EQ(CVSearchRequest::searchRequestWithIdentifier(QStringLiteral("registry second")), request);
    request->setSearchIdentifier(QString());
    EXPECT_EQ(CVSearchRequest::searchRequestWithIdentifier(QStringLiteral("registry second")), nullptr);
    EXPECT_TRUE(request->searchIdentifier().isEmpty()) << "still alive";
    request->setSearchIdentifier(QStringLiteral("registry first"));
    EXPECT_EQ(CVSearchRequest::searchRequestWithIdentifier(QStringLiteral("registry first")), request);
    // Leave nothing registered for other tests.
    request->setSearchIdentifier(QString());
}

// "word" becomes "word*", which is why "budg" finds "budget" above. A term with a space, quotes,
// an operator or its own star is passed on unchanged, so "wild*" does not get a second star.
TEST(SearchOperationTest, OnlyASinglePlainWordGetsAWildcard)
{
    EXPECT_EQ(CVSearchOperation::preparedTerm(QStringLiteral("word")), QStringLiteral("word*"));
    for (const char* term : {"two words", "\"phrase\"", "a|b", "a&b", "!a", "wild*"})
        EXPECT_EQ(CVSearchOperation::preparedTerm(QString::fromLatin1(term)), QString::fromLatin1(term));
}

} // namespace

namespace {

// Two hundred words of ordinary length, as a long passage pasted into the field.
QString twoHundredWords()
{
    QStringList words;
    // Counts from 0 to 198, which makes 199 words; the test appends "budget" as the two hundredth.
    // The joined text has 2078 characters, well over the 1000 the test asks for and below the
    // limit of 4000.
    for (int i = 0; i < 199; ++i)
        words << QStringLiteral("passage%1").arg(i);
    return words.join(u' ');
}

} // namespace

TEST_F(SearchRequestTest, AQueryOfTwoHundredWordsFindsTheItemHoldingThemAll)
{
    const QString words = twoHundredWords();
    ASSERT_GT(words.size(), 1000) << "longer than the field once took";
    m_items.value(QStringLiteral("alpha.txt"))->setComments(words + QStringLiteral(" budget"));
    // section() includes both ends, so beta gets words 0 to 150, 151 of the 200, and lacks
    // "budget" as well. If the query matched on some of its words instead of all, beta would be
    // found too.
    m_items.value(QStringLiteral("beta.txt"))->setComments(words.section(u' ', 0, 150));
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());

    request->setSearchTerm(words + QStringLiteral(" budget"));
    EXPECT_EQ(request->searchTermProblem(), platform::QueryTranslator::Problem::None);
    waitForEnd();
    EXPECT_EQ(foundNames(), QStringList{QStringLiteral("alpha.txt")});
    // Checked a second time because a query can also fail while it runs, and that shows up only
    // when the search has ended.
    EXPECT_EQ(request->searchTermProblem(), platform::QueryTranslator::Problem::None);
}

TEST_F(SearchRequestTest, AnIndexThatCannotRunTheQuerySaysTheSearchFailedInsteadOfFindingNothing)
{
    // The comments index loses its text table behind the program's back.
    const QString path = indexes->commentsIndex()->path();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // EXPECT rather than ASSERT, so that a failed statement still reaches sqlite3_close(). The
        // table is dropped through a second connection, so the index object is not told about it.
        EXPECT_EQ(sqlite3_exec(db, "DROP TABLE text_index", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    test::StandardErrorCapture capture;
    request->setSearchTerm(QStringLiteral("budget"));
    waitForEnd();
    // Unlike a term that is too long, this problem is found by running the query, so it is read
    // after the wait. The end must still be posted, or observers would go on showing a running
    // search.
    EXPECT_EQ(request->searchTermProblem(), platform::QueryTranslator::Problem::Failed);
    EXPECT_EQ(CVSearchRequest::messageForProblem(request->searchTermProblem()), QStringLiteral("Search failed"));
    EXPECT_TRUE(capture.text().contains("Unable to search the indexes")) << capture.text().constData();
    EXPECT_TRUE(posted.contains(CVSearchRequest::CVSearchRequestDidEndNotification));
}

TEST_F(SearchRequestTest, AResultLargerThanASliceIsMergedWholeAndARestartDropsWhatWasLeft)
{
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    // Even numbers get "bulk order" and odd ones "bulk shipment", 1250 of each, so the last search
    // below has an exact count to meet.
    for (int i = 0; i < 2500; ++i) {
        CVItem* item = CVItem::itemWithItemType(2, QStringLiteral("bulk%1.txt").arg(i), context);
        ASSERT_TRUE(item);
        item->setComments(i % 2 ? QStringLiteral("bulk shipment") : QStringLiteral("bulk order"));
    }
    ASSERT_TRUE(manager.saveLibrary());
    ASSERT_TRUE(indexes->indexOperationQueue().waitUntilAllOperationsAreFinished());

    int results = 0;
    // The callback holds a reference to a local variable that is gone once the test body returns.
    // TearDown therefore has to remove the observers before it does anything that could post.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, CVSearchRequest::CVSearchRequestDidFindResultsNotification, request, [&](const platform::Notification&) { ++results; });
    request->setSearchTerm(QStringLiteral("bulk"));
    waitForEnd();
    EXPECT_EQ(request->foundItems().size(), 2500);
    EXPECT_GE(results, 3) << "merged a slice at a time";

    // Restarted while slices of the first search are still waiting: none of them reaches the new results.
    request->setSearchTerm(QStringLiteral("bulk*"));
    // "bulk*" asks for the same items as "bulk", but it must be spelled differently because
    // setting an equal term does nothing. Stopping at the first results leaves later slices likely
    // to be pending when the next term arrives.
    ASSERT_TRUE(test::runUntil([&] { return request->foundItems().size() > 0 || !request->isSearching(); }, 20000));
    request->setSearchTerm(QStringLiteral("shipment"));
    waitForEnd();
    // Half of 2500. A slice left over from the earlier search would raise the count or bring in a
    // "bulk order" item, which the loop below would catch.
    EXPECT_EQ(request->foundItems().size(), 1250);
    for (CVItem* item : request->foundItems())
        ASSERT_EQ(item->comments(), QStringLiteral("bulk shipment"));
}
