/*
 * Drives the tags manager through whole libraries on disk: items with text are tagged or imported
 * in the model, a save turns what was collected into background jobs, and the tests then look at
 * the trained map, its dictionary and the tags the items received. The fixture plays the part of a
 * library switch, posting the will-change and did-change notifications around closing and loading,
 * and records the jobs announced while it listens. Since imports and hand tagging are only
 * collected until the next save, the tests follow the order change, save, wait for jobs, check.
 * The library manager, tags manager, notification center and settings are shared by the process,
 * so what a test sets up there is undone at its end.
 */
#include "shell/CVTagsManager.h"

#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/BlockOperation.h"
#include "platform/core/UserDefaults.h"
#include "platform/semantic/SemanticMap.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVIndexManager.h"
#include "search/CVTaggingOperation.h"
#include "search/CVTagsDictionary.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "shell/CVActivityView.h"
#include "shell/CVTaggingActivityItemView.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

platform::UserDefaults& settings() { return platform::UserDefaults::standardUserDefaults(); }

// Six short texts with a shared vocabulary (telescope, galaxy, orbit, moons) that hardly overlaps
// the cooking texts, so a new text on either topic has a clear match. The number matters: the
// rebuild test expects 6 + 6 = 12 trained items.
const QStringList& astronomyTexts()
{
    static const QStringList texts{
        QStringLiteral("The telescope showed the rings of Saturn and four moons of Jupiter."),
        QStringLiteral("A supernova in a distant galaxy outshone every star around it."),
        QStringLiteral("The comet's orbit brings it close to the sun once a century."),
        QStringLiteral("Planets orbit the star; their moons orbit the planets."),
        QStringLiteral("Astronomers measured the galaxy's stars with a space telescope."),
        QStringLiteral("The eclipse darkened the sun while the moon crossed its disc."),
    };
    return texts;
}

// The counterpart topic, also six texts. The activity row test takes only the first five, which
// gives its 6 + 5 = 11 items.
const QStringList& cookingTexts()
{
    static const QStringList texts{
        QStringLiteral("Simmer the onions in butter, add garlic and stir the sauce."),
        QStringLiteral("Bake the bread dough in a hot oven until the crust browns."),
        QStringLiteral("Whisk eggs with flour and sugar for a light cake batter."),
        QStringLiteral("Season the roast with salt, pepper and rosemary before the oven."),
        QStringLiteral("The soup needs more salt, a bay leaf and slow simmering."),
        QStringLiteral("Knead the dough, let the yeast rise, then bake the loaf."),
    };
    return texts;
}

// A delegate that runs a step on the main thread when the job starts its index phase.
class IndexPhaseHook : public CVTaggingOperationDelegate {
public:
    explicit IndexPhaseHook(std::function<void()> step) : m_step(std::move(step)) {}
    void taggingOperationDidStartIndexPhase(CVTaggingOperation*) override
    {
        // The exchange empties the member before the step runs, so the step runs at most once,
        // even if the job reports the phase again or the step itself leads back here.
        if (m_step)
            std::exchange(m_step, nullptr)();
    }

private:
    std::function<void()> m_step;
};

} // namespace

// Each test takes up a library of its own as after a library switch, with automatic tagging on.
class TagsManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both objects are members of the fixture while the manager outlives it, so TearDown has
        // to take these pointers back before they dangle.
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        // The settings are in place before the library is opened at the end of SetUp, so that
        // loading already happens with tagging on. The tag limit and score factor are pinned too,
        // which keeps stored defaults from changing what gets proposed.
        settings().setBool(true, CVTagsManager::AutoTaggingEnabledKey);
        settings().setBool(true, CVTagsManager::AutoTagImportedItemsKey);
        settings().setBool(true, CVTagsManager::AutoTagSavedItemsKey);
        settings().setInteger(5, CVAutoTagItemsOperation::MaxAutoTagsCountKey);
        settings().setFloat(1.0f, CVAutoTagItemsOperation::AutoTagMinScoreFactorKey);
        tags = CVTagsManager::sharedManager();
        // Registered before the first library is opened, so jobs started by the loading are
        // recorded as well. The fixture's address is the observer's identity, which TearDown uses
        // to remove it.
        center.addObserver(this, CVTaggingOperation::CVTaggingOperationWillStartNotification, nullptr,
                           [this](const platform::Notification& n) {
                               // Listed before it is announced: kept here, so a job that ended can still be looked at.
                               ASSERT_FALSE(tags->updateOperations().isEmpty());
                               EXPECT_EQ(tags->updateOperations().last().get(), n.object);
                               started << tags->updateOperations().last();
                           });
        open(test::makeTemporaryFolder(QStringLiteral("tagging")) + QStringLiteral("/Notes/Notes.cvlibrary"));
    }
    void TearDown() override
    {
        // The library is closed before the settings go: the manager acts on a change of the
        // enabled key at once, and here it should have no open library to act on. The observer
        // captures this fixture and must be gone before it is destroyed.
        close();
        center.removeObserver(this);
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        for (const QString& key : {CVTagsManager::AutoTaggingEnabledKey, CVTagsManager::AutoTagImportedItemsKey,
                                   CVTagsManager::AutoTagSavedItemsKey, CVAutoTagItemsOperation::MaxAutoTagsCountKey,
                                   CVAutoTagItemsOperation::AutoTagMinScoreFactorKey})
            settings().removeObjectForKey(key);
    }

    // Loads the library first and announces it second, so the manager finds it in place when told
    // of the change. Returns only when the jobs this started have ended. A failed assertion in
    // this helper leaves the helper only, not the calling test.
    void open(const QString& path)
    {
        ASSERT_TRUE(manager.loadLibraryAtPath(path));
        center.postNotificationName(CVIndexManager::CVActiveLibraryDidChangeNotification, nullptr);
        waitForJobs();
    }
    void close()
    {
        // Announced while the library is still loaded, so the manager can let go of its jobs and
        // map before the objects behind them are closed.
        center.postNotificationName(CVIndexManager::CVActiveLibraryWillChangeNotification, nullptr);
        manager.saveAndCloseLibrary();
    }
    void waitForJobs()
    {
        // The event loop has to run first, because jobs do part of their work on the main thread;
        // blocking on the queue straight away could wait for a step that never gets its turn. The
        // second wait then covers operations that have left the list, or were never in it, but are
        // still finishing.
        ASSERT_TRUE(test::runUntil([&] { return tags->updateOperations().isEmpty(); }, 60000));
        ASSERT_TRUE(tags->operationQueue().waitUntilAllOperationsAreFinished());
    }

    platform::ManagedObjectContext* context() { return manager.managedObjectContext(); }
    // Writes the file where the library expects documents of this type and adds an item of the
    // same name to the library group. The item is unsaved until save() is called, and a name used
    // twice in one library would overwrite the first file.
    CVItem* textItem(const QString& name, const QString& text)
    {
        const QString path = manager.libraryFolderPathForType(CVDocumentItemType) + u'/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeFile(path, text.toUtf8());
        CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, name, context());
        manager.library()->libraryGroup()->addItemsObject(item);
        return item;
    }
    // The prefix keeps file names of different topics apart: "sky" with six texts gives sky-0.txt
    // to sky-5.txt. Nothing is trained yet; that takes a save.
    CVTag* tagged(const QString& name, const QStringList& texts, const QString& prefix)
    {
        QList<CVItem*> items;
        for (int i = 0; i < texts.size(); ++i)
            items << textItem(QStringLiteral("%1-%2.txt").arg(prefix).arg(i), texts[i]);
        CVTag* tag = CVTag::tagWithName(name, context());
        tag->addItems(items);
        return tag;
    }
    // Pending changes are processed after the save, so what it set off has been delivered before
    // the caller counts jobs. The result is that of the save alone.
    bool save()
    {
        const bool saved = manager.saveLibrary();
        context()->processPendingChanges();
        return saved;
    }
    // Two topics tagged by hand, trained by the job the save queues.
    void trainTwoTopics()
    {
        // The two members point into the library open now. Calling this again after a switch
        // replaces them with the tags of the new library.
        astronomy = tagged(QStringLiteral("Astronomy"), astronomyTexts(), QStringLiteral("sky"));
        cooking = tagged(QStringLiteral("Cooking"), cookingTexts(), QStringLiteral("kitchen"));
        ASSERT_TRUE(save());
        EXPECT_EQ(tags->itemIDsToUpdate().size(), 0) << "the save turned what it collected into a job";
        waitForJobs();
    }
    // An imported item, the way the watched folders announce it.
    CVItem* importItem(const QString& name, const QString& text)
    {
        // The item is announced before it has been saved, which is why the manager holds it until
        // the next save instead of tagging it right away.
        CVItem* item = textItem(name, text);
        center.postNotificationName(CVIndexManager::CVItemsAutomaticallyImportedNotification, nullptr,
                                    {{QStringLiteral("items"), QVariantList{platform::fromObject(item)}}});
        return item;
    }
    QStringList tagNames(const CVItem* item) const
    {
        QStringList names;
        for (const CVTag* tag : item->tags())
            names << tag->name();
        // Sorted so that comparisons don't depend on the order in which the item returns its tags.
        names.sort();
        return names;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    CVTagsManager* tags = nullptr;
    CVTag* astronomy = nullptr;
    CVTag* cooking = nullptr;
    // Shared ownership keeps ended jobs alive after the manager drops them from its list, so the
    // raw pointers the tests cast from these entries stay valid for the whole test.
    QList<std::shared_ptr<CVTaggingOperation>> started;
};

TEST_F(TagsManagerTest, TaggedItemsAreTrainedAndANewlyImportedItemGetsTheTagOfItsTopic)
{
    trainTwoTopics();
    ASSERT_TRUE(tags->tagsMap());
    EXPECT_EQ(tags->tagsMap()->categoryCount(), 2u);
    EXPECT_TRUE(QFileInfo::exists(manager.autoTaggingMapFilePath()));
    EXPECT_TRUE(QFileInfo::exists(manager.autoTaggingTagsDictionaryFilePath()));
    const QString astronomyURI = astronomy->objectID().URIRepresentationString();
    // The dictionary is checked in both directions: from the tag's URI to a category, and from
    // that category back to the same URI. Zero doesn't count as a category for a tag.
    const quint32 category = tags->tagsDictionary()->categoryForTag(astronomyURI);
    EXPECT_GE(category, 1u);
    EXPECT_EQ(tags->tagsDictionary()->tagForCategory(category), astronomyURI);

    // Counts are compared with this starting point, since the training has already put jobs in the
    // list.
    const int jobsBefore = int(started.size());
    CVItem* comet = importItem(QStringLiteral("comet-notes.txt"), QStringLiteral("Through the telescope the comet and a faint galaxy beyond the planets."));
    CVItem* bread = importItem(QStringLiteral("bread.txt"), QStringLiteral("Bake the loaf in the oven with butter, salt and yeast dough."));
    EXPECT_EQ(tags->itemIDsToAutoTag().size(), 2) << "held until the next save";
    EXPECT_EQ(int(started.size()), jobsBefore);
    ASSERT_TRUE(save());
    EXPECT_TRUE(tags->itemIDsToAutoTag().isEmpty());
    // Two imports share one job because both were collected before the same save.
    ASSERT_EQ(int(started.size()), jobsBefore + 1) << "one proposing job for the save";
    EXPECT_TRUE(dynamic_cast<CVAutoTagItemsOperation*>(started.last().get()));
    waitForJobs();

    EXPECT_EQ(tagNames(comet), QStringList{QStringLiteral("Astronomy")});
    EXPECT_EQ(tagNames(bread), QStringList{QStringLiteral("Cooking")});
    // The items the proposals tagged are not trained from their own proposals at the next save.
    EXPECT_TRUE(tags->itemIDsToUpdate().isEmpty());
    const int jobsAfterTagging = int(started.size());
    ASSERT_TRUE(save());
    EXPECT_EQ(int(started.size()), jobsAfterTagging);

    // An item tagged by hand is trained after the next save, before any later proposal.
    CVItem* moon = textItem(QStringLiteral("moon.txt"), QStringLiteral("The moon's craters seen through binoculars."));
    ASSERT_TRUE(save());
    // The item is tagged only after it has been saved, so this is a change to an existing item.
    // The expected count spans both saves since jobsAfterTagging, which allows exactly one job for
    // the pair, and it must be a training job that names this item.
    astronomy->addItems({moon});
    ASSERT_TRUE(save());
    ASSERT_EQ(int(started.size()), jobsAfterTagging + 1);
    auto* training = dynamic_cast<CVTagMapUpdateOperation*>(started.last().get());
    ASSERT_TRUE(training);
    EXPECT_TRUE(training->itemIDs().contains(moon->objectID()));
    waitForJobs();
}

TEST_F(TagsManagerTest, AMapAndDictionaryAreLoadedAgainAndADamagedMapIsRebuiltFromEveryItem)
{
    trainTwoTopics();
    // The bytes are kept before closing, as the map they came from belongs to the library being
    // closed.
    const QByteArray trained = tags->tagsMap()->data();
    close();
    const QString path = manager.libraryFilename();
    open(path);
    ASSERT_TRUE(tags->tagsMap());
    EXPECT_EQ(tags->tagsMap()->data(), trained) << "loaded as written, without retraining";
    EXPECT_EQ(tags->tagsDictionary()->count(), 2);

    // A damaged map is refused and rebuilt: a new map, trained from every item of the library.
    const QString mapPath = manager.autoTaggingMapFilePath();
    // The file is damaged while no library is open, so the next load has to read it from disk.
    close();
    QFile file(mapPath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Opening for reading and writing doesn't truncate, so only seven bytes from offset 40 are
    // overwritten and the rest of the map stays as it was written.
    file.seek(40);
    file.write("garbage");
    file.close();
    const int jobsBefore = int(started.size());
    open(path);
    // open() has already waited, so the rebuild has both started and ended here and its trained
    // item count is final.
    ASSERT_GT(int(started.size()), jobsBefore);
    auto* rebuild = dynamic_cast<CVTagMapUpdateOperation*>(started.last().get());
    ASSERT_TRUE(rebuild);
    EXPECT_TRUE(rebuild->updatesAllItems());
    EXPECT_EQ(rebuild->trainedItemCount(), 12);
    EXPECT_EQ(tags->tagsMap()->categoryCount(), 2u);
    EXPECT_TRUE(platform::semantic::SemanticMap::load(mapPath)) << "a whole map was written again";
}

TEST_F(TagsManagerTest, SwitchedOffNothingIsQueuedAndTheMapFilesGoAndSwitchedOnAgainTrainingStartsAfresh)
{
    trainTwoTopics();
    // The manager reacts while the setting is being written: the files are expected to be gone on
    // the next line, with no save and no wait between.
    settings().setBool(false, CVTagsManager::AutoTaggingEnabledKey);
    EXPECT_FALSE(QFileInfo::exists(manager.autoTaggingMapFilePath()));
    EXPECT_FALSE(QFileInfo::exists(manager.autoTaggingTagsDictionaryFilePath()));
    const int jobsBefore = int(started.size());
    importItem(QStringLiteral("saturn.txt"), QStringLiteral("Saturn's rings through the telescope."));
    ASSERT_TRUE(save());
    EXPECT_EQ(int(started.size()), jobsBefore);
    EXPECT_TRUE(tags->itemIDsToAutoTag().isEmpty()) << "a save empties the sets even while switched off";

    settings().setBool(true, CVTagsManager::AutoTaggingEnabledKey);
    // No save is needed either: switching on queues the job by itself. With the map files deleted
    // there is nothing to build on, so it has to cover all items.
    ASSERT_EQ(int(started.size()), jobsBefore + 1);
    auto* training = dynamic_cast<CVTagMapUpdateOperation*>(started.last().get());
    ASSERT_TRUE(training);
    EXPECT_TRUE(training->updatesAllItems());
    waitForJobs();
    EXPECT_EQ(tags->tagsMap()->categoryCount(), 2u);
}

TEST_F(TagsManagerTest, AJobCancelledByALibrarySwitchNeverTouchesTheNewLibrary)
{
    trainTwoTopics();
    const QString first = manager.libraryFilename();
    // The second library has tags and items too, and a trained map of its own.
    const QString second = test::makeTemporaryFolder(QStringLiteral("tagging")) + QStringLiteral("/Other/Other.cvlibrary");
    close();
    open(second);
    trainTwoTopics();
    // This item stays untagged in the second library, so a tag found on it at the end could only
    // have been proposed after the switch.
    CVItem* planned = textItem(QStringLiteral("probe.txt"), QStringLiteral("A space probe flew past the planet's moons."));
    ASSERT_TRUE(save());
    // The save queues a job of its own, which may be writing the map: the map is read once it has ended.
    waitForJobs();
    const QString secondMap = manager.autoTaggingMapFilePath();
    // Returns empty bytes if the file can't be opened, which the assertion below turns into a
    // failure instead of comparing nothing with nothing later.
    const QByteArray secondMapBytes = [&] {
        QFile f(secondMap);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(secondMapBytes.isEmpty());
    Q_UNUSED(planned);
    close();
    open(first);

    // A job of the first library is under way when the user switches to the second one.
    std::atomic<bool> release{false};
    auto blocker = std::make_shared<platform::BlockOperation>([&] {
        while (!release.load())
            std::this_thread::yield();
    });
    // The blocker goes into the queue ahead of the tagging job and spins until released, which
    // leaves time to find the job and set its delegate before it reaches its index phase.
    tags->operationQueue().addOperation(blocker);
    importItem(QStringLiteral("telescope.txt"), QStringLiteral("The telescope found a new comet near the planets."));
    ASSERT_TRUE(save());
    ASSERT_FALSE(tags->updateOperations().isEmpty());
    const std::shared_ptr<CVTaggingOperation> job = tags->updateOperations().last();
    bool switched = false;
    // The switch happens inside the job's own callback, while the job is under way. It repeats the
    // steps of open() without the wait at its end, since waiting there for all jobs to end would
    // mean waiting for the job that is making this call.
    job->setDelegate(std::make_shared<IndexPhaseHook>([&] {
        close();
        ASSERT_TRUE(manager.loadLibraryAtPath(second));
        center.postNotificationName(CVIndexManager::CVActiveLibraryDidChangeNotification, nullptr);
        switched = true;
    }));
    release = true;
    // Running the event loop lets the callback arrive on the main thread. Only when the switch is
    // known to have happened does it make sense to wait for the remaining jobs.
    ASSERT_TRUE(test::runUntil([&] { return switched; }, 60000));
    waitForJobs();

    EXPECT_TRUE(job->isCancelled());
    EXPECT_EQ(manager.libraryFilename(), second);
    QFile f(secondMap);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the old job's end removed nothing of the new library";
    EXPECT_EQ(f.readAll(), secondMapBytes);
    // The item is looked up by name in the newly loaded library, because the earlier pointer
    // belonged to a context that has since been closed.
    for (CVItem* item : manager.library()->libraryGroup()->items())
        if (item->filename() == QLatin1String("probe.txt"))
            EXPECT_TRUE(item->tags().isEmpty()) << "nothing was proposed into the new library";
    EXPECT_TRUE(tags->tagsMap());
}

TEST_F(TagsManagerTest, TheActivityRowFollowsAJobThroughItsPhases)
{
    astronomy = tagged(QStringLiteral("Astronomy"), astronomyTexts(), QStringLiteral("sky"));
    cooking = tagged(QStringLiteral("Cooking"), cookingTexts().mid(0, 5), QStringLiteral("kitchen"));
    // The row is made as the activity window makes it, from the announcement of the job.
    std::unique_ptr<CVTaggingActivityItemView> row;
    QStringList titles;
    // The address of titles serves as a separate observer identity, so this observer can be
    // removed without touching the fixture's own. The title is read during the announcement,
    // before the job has moved on.
    center.addObserver(&titles, CVTaggingOperation::CVTaggingOperationWillStartNotification, nullptr,
                       [&](const platform::Notification& n) {
                           row = std::make_unique<CVTaggingActivityItemView>(QRectF(0, 0, 400, 80));
                           row->setJob(n.object);
                           titles << row->titleMessage();
                       });
    ASSERT_TRUE(save());
    // Removed as soon as the save has announced its job, so a later job can't replace the row
    // being followed.
    center.removeObserver(&titles);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->automaticallyShowActivityWindow()) << "a training job of 11 items brings the window forward";
    waitForJobs();
    // A single entry also shows that the save announced just one job.
    EXPECT_EQ(titles, QStringList{QStringLiteral("Preparing...")});
    EXPECT_EQ(row->titleMessage(), QStringLiteral("Finishing..."));
    // Progress runs to two units per item: 11 items give 22. The proposing job below has one item
    // and ends at 2.
    EXPECT_DOUBLE_EQ(row->updateProgress()->maxValue(), 22.0);
    EXPECT_DOUBLE_EQ(row->updateProgress()->doubleValue(), 22.0);

    // A proposing job is shown without bringing the window forward.
    row.reset();
    center.addObserver(&titles, CVTaggingOperation::CVTaggingOperationWillStartNotification, nullptr,
                       [&](const platform::Notification& n) {
                           row = std::make_unique<CVTaggingActivityItemView>(QRectF(0, 0, 400, 80));
                           row->setJob(n.object);
                       });
    importItem(QStringLiteral("stars.txt"), QStringLiteral("Stars and a galaxy through the telescope."));
    ASSERT_TRUE(save());
    center.removeObserver(&titles);
    // The row was reset before the import, so having one again proves that this save announced a
    // job.
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->automaticallyShowActivityWindow());
    waitForJobs();
    EXPECT_DOUBLE_EQ(row->updateProgress()->doubleValue(), 2.0);
    EXPECT_EQ(row->titleMessage(), QStringLiteral("Finishing..."));
}

TEST(TagsManagerStopWords, EachLanguageHasItsListAndOthersNone)
{
    EXPECT_TRUE(CVTagsManager::stopWordsForLanguage(QStringLiteral("en")).contains(QStringLiteral("the")));
    EXPECT_TRUE(CVTagsManager::stopWordsForLanguage(QStringLiteral("de")).contains(QStringLiteral("und")));
    EXPECT_TRUE(CVTagsManager::stopWordsForLanguage(QStringLiteral("fr")).contains(QStringLiteral("et")));
    // An unknown language yields an empty list, not that of some other language.
    EXPECT_TRUE(CVTagsManager::stopWordsForLanguage(QStringLiteral("xx")).isEmpty());
}

TEST_F(TagsManagerTest, ProposalsForMoreItemsThanOneStepTakesAreAllApplied)
{
    trainTwoTopics();
    // Fifty more than one slice, so the proposals need a second, partly filled step and a loop
    // that stopped after the first would leave items untagged.
    const int count = int(CVAutoTagItemsOperation::ApplySliceSize) + 50;
    QList<CVItem*> imported;
    // The six texts are reused in turn, so item 6 has the text of item 0, while the index keeps
    // the file names distinct.
    for (int i = 0; i < count; ++i)
        imported << importItem(QStringLiteral("sky-%1.txt").arg(i), astronomyTexts()[i % astronomyTexts().size()]);
    ASSERT_TRUE(save());
    waitForJobs();
    int tagged = 0;
    // Counts an item only if Astronomy is its sole tag; a missing tag or an additional one makes
    // the total fall short.
    for (const CVItem* item : std::as_const(imported))
        tagged += tagNames(item) == QStringList{QStringLiteral("Astronomy")};
    EXPECT_EQ(tagged, count);
    EXPECT_TRUE(tags->itemIDsToUpdate().isEmpty()) << "none of them is trained on its own proposal";
}

TEST_F(TagsManagerTest, AMapWithMoreThanTwiceAsManyCategoriesAsTagsIsRebuilt)
{
    // The tags have no items, so they count towards the limit but give a rebuild nothing to train.
    for (int i = 0; i < 10; ++i)
        CVTag::tagWithName(QStringLiteral("Tag %1").arg(i), context());
    ASSERT_TRUE(save());
    waitForJobs();
    const QString path = manager.libraryFilename();
    // The two values sit on either side of the limit for 10 tags: 20 is exactly twice as many and
    // is kept, 21 is more than twice and is rebuilt.
    for (const quint32 categories : {20u, 21u}) {
        close();
        platform::semantic::SemanticMap map;
        // Each new category gets one empty text, which makes a map with the wanted number of
        // categories and no real content.
        for (quint32 c = 0; c < categories; ++c)
            map.addText(platform::semantic::SemanticText(), map.addCategory());
        // Written between closing and opening, so the prepared map and an empty dictionary take
        // the place of the library's own files and are what the next load finds.
        ASSERT_TRUE(map.write(CVLibraryManager::sharedManager().autoTaggingMapFilePath()));
        ASSERT_TRUE(CVTagsDictionary().writeToFile(CVLibraryManager::sharedManager().autoTaggingTagsDictionaryFilePath()));
        open(path);
        ASSERT_TRUE(tags->tagsMap());
        // A kept map still has its 20 categories. A rebuilt one has none, because no tag has an
        // item to train from.
        EXPECT_EQ(tags->tagsMap()->categoryCount(), categories == 20u ? 20u : 0u) << categories << " categories for 10 tags";
    }
}
