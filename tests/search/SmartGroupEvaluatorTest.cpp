/*
 * Checks which items a smart group ends up holding when its rules look at indexed text, names,
 * labels, comments and relative dates. SetUp installs a hand-set clock and an evaluator over two
 * in-memory indexes, then has the fixture make its items and indexes text for three of them. The
 * tests write rules into a group's saved rule set, save the library and let the group's operation
 * queue drain before they read its members. That order matters: members read earlier could still
 * be those of the previous rules.
 */
#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"
#include "model/CVSmartGroup.h"
#include "platform/core/ManualClock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/fulltext/SearchIndex.h"
#include "search/CVIndexUpdateOperation.h"
#include "search/CVRuleSet.h"
#include "search/CVSavedRuleSet.h"
#include "search/CVSmartGroupEvaluator.h"

#include "tests/search/RuleFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// The evaluation over indexes of the test's own, in the model's slot.
class IndexedEvaluator : public CVSmartGroupEvaluator {
public:
    // The group is ignored: whichever one asks, the evaluation runs over the same two indexes, so
    // text added by a test counts for all its groups.
    std::shared_ptr<Evaluation> evaluationForSmartGroup(CVSmartGroup&) override { return evaluationWithIndexes(content, files); }
    std::shared_ptr<platform::SearchIndex> content = platform::SearchIndex::createInMemory(QStringLiteral("Content"));
    std::shared_ptr<platform::SearchIndex> files = platform::SearchIndex::createInMemory(QStringLiteral("Files"));
};

class SmartGroupEvaluatorTest : public RuleFixture {
protected:
    void SetUp() override
    {
        // The clock and the evaluator go in before the fixture's own SetUp, so whatever it sets up
        // already sees 10 March 2026, 14:00, and not the machine's date.
        clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(14, 0)));
        platform::Clock::setCurrent(&clock);
        CVSmartGroupEvaluationService::setShared(&evaluator);
        RuleFixture::SetUp();
        makeItems();
        // A's content index text, C's file text.
        evaluator.content->addDocument(a->objectID().URIRepresentationString(), QStringLiteral("quarterly budget numbers"));
        // Content text is keyed by the item's object URI. B's text has no "budget", which makes B
        // the one left over for a "does not contain" rule.
        evaluator.content->addDocument(b->objectID().URIRepresentationString(), QStringLiteral("coffee prices"));
        // File text is keyed by the file's URL, so an empty filename would put C's text under a
        // key that no item has.
        ASSERT_FALSE(c->absoluteFilename().isEmpty());
        evaluator.files->addDocument(QUrl::fromLocalFile(c->absoluteFilename()).toString(), QStringLiteral("budget plan"));
    }
    void TearDown() override
    {
        // The fixture comes down while evaluator and clock are still installed. Both pointers are
        // cleared afterwards, because the evaluator is a member of this test object and dies with
        // it.
        RuleFixture::TearDown();
        CVSmartGroupEvaluationService::setShared(nullptr);
        platform::Clock::setCurrent(nullptr);
    }

    static std::shared_ptr<CVRuleValue> rule(const char* key, int valueType, unsigned condition, const QVariant& value)
    {
        auto rule = std::make_shared<CVRuleValue>();
        rule->setKeyString(QString::fromLatin1(key));
        rule->setValueType(valueType);
        rule->setConditionType(condition);
        // Only the label rule, whose value is a managed object instead of text, gets a saved value
        // key.
        rule->setSavedValueKey(QByteArray(key) == "label" ? QStringLiteral("label") : QString());
        rule->setValue(value);
        return rule;
    }

    // A new smart group with the rules, saved, once its first evaluation is applied.
    CVSmartGroup* newSmartGroup(bool matchAll, const QList<std::shared_ptr<CVRuleValue>>& rules)
    {
        auto* group = dynamic_cast<CVSmartGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
        group->setName(QStringLiteral("Smart"));
        library->addGroupsObject(group);
        setRules(group, matchAll, rules);
        return group;
    }
    void setRules(CVSmartGroup* group, bool matchAll, const QList<std::shared_ptr<CVRuleValue>>& rules)
    {
        CVRuleSet set;
        set.setMatchAll(matchAll);
        set.setRuleValues(rules);
        CVSavedRuleSet::takeValuesFromRuleSet(group->ruleSet(), set);
        // Nothing here asks the group to evaluate: the save has to set that off, and settle then
        // waits for the result.
        EXPECT_TRUE(manager.saveLibrary());
        settle(group);
    }
    void settle(CVSmartGroup* group)
    {
        // A group without a queue counts as idle. The short run afterwards gives whatever the last
        // operation left on the event loop a turn before members are read.
        EXPECT_TRUE(test::runUntil([&] { return !group->operationQueue() || group->operationQueue()->operationCount() == 0; }));
        test::runFor(10);
    }
    QStringList members(CVSmartGroup* group)
    {
        QList<platform::ManagedObject*> items;
        for (CVItem* item : group->items())
            items << item;
        return namesOf(items);
    }

    // The shared manager's timers keep the clock they were made on until its next load: it stays alive
    // for the whole run.
    static platform::ManualClock& runClock()
    {
        // Allocated and never freed, so no destructor at exit can pull it from under timers that
        // still point to it.
        static auto* clock = new platform::ManualClock;
        return *clock;
    }
    platform::ManualClock& clock = runClock();
    IndexedEvaluator evaluator;
};

const QString A = QStringLiteral("Budget Report");
const QString B = QStringLiteral("Caf\u00e9 menu");
const QString C = QStringLiteral("plan*b");

} // namespace

TEST_F(SmartGroupEvaluatorTest, ContentRulesJoinTheItemRulesAndDoesNotContainTakesTheRest)
{
    // Traced by hand: "u" is in "Budget Report" and "Café menu" but not in "plan*b", and B's text
    // holds "coffee", so "u" without "coffee" leaves A. "budget" with "plan" leaves C, since A's
    // "quarterly budget numbers" has no "plan". An empty rule list matches nothing, even with
    // match all.
    const struct {
        bool matchAll;
        QList<std::shared_ptr<CVRuleValue>> rules;
        QStringList expected;
    } rows[] = {
        // The content leg finds A in the content index and C by its file's text.
        {true, {rule("content", 9, 101, QStringLiteral("budget"))}, {A, C}},
        {true, {rule("name", 1, 101, QStringLiteral("report")), rule("content", 9, 101, QStringLiteral("budget"))}, {A}},
        {false, {rule("name", 1, 101, QStringLiteral("menu")), rule("content", 9, 101, QStringLiteral("budget"))}, {A, B, C}},
        {false, {rule("name", 1, 101, QStringLiteral("menu")), rule("content", 9, 101, QStringLiteral("plan"))}, {B, C}},
        // Everything but the items whose content holds the value.
        {true, {rule("content", 9, 102, QStringLiteral("budget"))}, {B}},
        {true, {rule("name", 1, 101, QStringLiteral("u")), rule("content", 9, 102, QStringLiteral("coffee"))}, {A}},
        {true, {rule("content", 9, 101, QStringLiteral("budget")), rule("content", 9, 101, QStringLiteral("plan"))}, {C}},
        {true, {}, {}},
    };
    // One group goes through all the rows, so each row also proves that the members of the row
    // before are dropped.
    CVSmartGroup* group = newSmartGroup(true, {});
    for (const auto& row : rows) {
        setRules(group, row.matchAll, row.rules);
        EXPECT_EQ(members(group), row.expected) << "rules: " << row.rules.size() << " match all: " << row.matchAll;
    }

    // A saved edit is judged by itself: A leaves, B joins.
    setRules(group, true, {rule("comments", 7, 101, QStringLiteral("numbers"))});
    EXPECT_EQ(members(group), QStringList{A});
    // A's indexed text still holds "numbers" after this edit, so A leaves only if the rule reads
    // the comments themselves.
    a->setComments(QStringLiteral("none"));
    b->setComments(QStringLiteral("more numbers"));
    ASSERT_TRUE(manager.saveLibrary());
    settle(group);
    EXPECT_EQ(members(group), QStringList{B});
}

TEST_F(SmartGroupEvaluatorTest, ARuleOnADeletedLabelGoesAndTheUserIsTold)
{
    CVSmartGroup* group = newSmartGroup(false, {rule("label", 4, 3, platform::fromObject(red)), rule("name", 1, 101, QStringLiteral("menu"))});
    EXPECT_EQ(members(group), (QStringList{A, B}));
    int told = 0;
    platform::NotificationCenter::defaultCenter().addObserver(this, CVSmartGroup::CVSmartGroupDidRemoveRulesNotification, group,
                                                              [&](const platform::Notification&) { ++told; });
    // Before this, A is in by its label and B by its name, and either rule is enough.
    context()->deleteObject(red);
    ASSERT_TRUE(manager.saveLibrary());
    settle(group);
    // The alert may arrive after the group's queue has drained, so it gets a wait of its own.
    ASSERT_TRUE(test::runUntil([&] { return !presenter.alerts.isEmpty(); }));
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(presenter.alerts.first().messageText.contains(QStringLiteral("Smart")));
    // A lost its label, but the group did not turn into one of unlabelled items.
    EXPECT_EQ(members(group), QStringList{B});
    // The dead label rule is gone from the saved set as well: two rules less one.
    EXPECT_EQ(CVSavedRuleSet::ruleValues(group->ruleSet()).size(), 1);
}

TEST_F(SmartGroupEvaluatorTest, RelativeDatesAreJudgedAgainAfterMidnightAndWhenTheClockMoves)
{
    CVSmartGroup* group = newSmartGroup(true, {rule("dateAdded", 2, 303, QString())});
    EXPECT_EQ(members(group), QStringList{A});
    EXPECT_TRUE(group->usesRelativeDates());

    // Just after midnight A was added yesterday.
    clock.setNow(QDateTime(QDate(2026, 3, 11), QTime(0, 0, 2)));
    // No save starts this evaluation. Without the run first, settle could find the queue still
    // empty and return before the clock change was noticed.
    test::runFor(20);
    settle(group);
    EXPECT_EQ(members(group), QStringList());

    // The clock set back a day: today is A's day again, without waiting for a timer.
    clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(16, 0)));
    test::runFor(20);
    settle(group);
    EXPECT_EQ(members(group), QStringList{A});
}

TEST_F(SmartGroupEvaluatorTest, ABookmarkTheProgramWroteIsFoundByItsNameThroughAContentsRule)
{
    // The bookmark file as the bookmark sheet writes it, its name under the URL-name type.
    const QString filename = QStringLiteral("Tides.webloc");
    const QString path = QDir(manager.libraryFolderPathForType(6)).filePath(filename);
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(CVWebBookmarkFile::bookmarkWithName(QStringLiteral("Harbour almanac"), QUrl(QStringLiteral("https://example.org/tides")))
                    ->writeToFile(path));
    // "almanac" is in neither the item's name nor its filename, so only the name stored inside the
    // bookmark file can produce the match.
    CVItem* bookmark = newItem(6, QStringLiteral("Tides"), filename);
    ASSERT_TRUE(manager.saveLibrary());

    // An update job writes its text into the content index.
    CVIndexUpdateOperation::Indexes indexes;
    for (auto& index : indexes)
        index = platform::SearchIndex::createInMemory(QStringLiteral("Field"));
    // Slot 4 is swapped for the index that the evaluator reads; the other slots keep throwaway
    // ones. The text the job writes there is what the content rule below searches.
    indexes[4] = evaluator.content;
    auto job = CVIndexUpdateOperation::indexUpdateOperationWithUpdatedItemIDs({bookmark->objectID()}, {}, indexes);
    platform::OperationQueue queue(QStringLiteral("index"));
    queue.addOperation(job);
    ASSERT_TRUE(test::runUntil([&] { return job->isFinished(); }));
    ASSERT_EQ(job->indexedItemCount(), 1);

    CVSmartGroup* group = newSmartGroup(true, {rule("content", 9, 101, QStringLiteral("almanac"))});
    EXPECT_EQ(members(group), QStringList{QStringLiteral("Tides")});
}
