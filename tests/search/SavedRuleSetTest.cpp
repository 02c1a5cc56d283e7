/*
 * Checks rules stored in the library: what they select, how they are turned into search terms and
 * queries, and whether a set survives being saved and read back. Transient rules are copied into
 * managed objects, grouped under a set object, and then turned into predicates that run both on
 * loaded items and through the store. Expected results rest on the three items of makeItems and
 * its fixed now, so each test calls it first. Queries through a second context see only what has
 * been saved.
 */
#include "platform/store/FetchRequest.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/PredicateSqlTranslator.h"
#include "search/CVRuleCondition.h"
#include "search/CVRuleSet.h"
#include "search/CVSavedRuleSet.h"
#include "search/CVSavedRuleValue.h"

#include "tests/search/RuleFixture.h"

namespace {

// Adds two builders for stored rules and rule sets. What they make stays unsaved in the fixture's
// context unless a test saves it.
class SavedRuleSetTest : public RuleFixture {
protected:
    // Fills a transient rule and lets the class under test copy it into a managed object, so the
    // tests use the same way of storing as the application code. Only the label rule names a
    // relationship key, since its value is an object and not a plain value.
    platform::ManagedObject* storedRule(const QString& key, int valueType, unsigned condition, const QVariant& value)
    {
        CVRuleValue rule;
        rule.setKeyString(key);
        rule.setValueType(valueType);
        rule.setConditionType(condition);
        rule.setSavedValueKey(key == QLatin1String("label") ? QStringLiteral("label") : QString());
        rule.setValue(value);
        return CVSavedRuleValue::savedRuleValueFromRuleValue(rule, context());
    }

    // Numbers the rules from 0 in list order, which is the order in which terms and queries are
    // later joined. The link is set from the rule's side, and a rule holds just one set, so the
    // tests make new rules for each set.
    platform::ManagedObject* newRuleSet(bool matchAll, const QList<platform::ManagedObject*>& rules)
    {
        platform::ManagedObject* set = context()->insertNewObjectForEntityForName(QStringLiteral("RuleSet"));
        set->setValueForKey(matchAll, QStringLiteral("matchAll"));
        int order = 0;
        for (platform::ManagedObject* rule : rules) {
            rule->setValueForKey(order++, QStringLiteral("ruleOrder"));
            rule->setManagedValueForKey(platform::fromObject(set), QStringLiteral("ruleSet"));
        }
        return set;
    }
};

// One line of the table: a rule and the names of the items it has to select, in the sorted order
// namesOf gives.
struct RuleRow {
    const char* key;
    int valueType;
    unsigned condition;
    QVariant value;
    QStringList expected;
    bool inSql = true; // false for keys the items derive (file extension, linked)
};

} // namespace

// Every field with each of its conditions, judged by the store's SQL (a context that has loaded nothing)
// and by the predicate on the loaded items: both must select the expected items.
TEST_F(SavedRuleSetTest, EveryFieldAndConditionSelectsTheSameItemsInSqlAndInMemory)
{
    makeItems();
    // Named in sorted order, so {A, B, C} can be compared with the result of namesOf as it stands.
    const QString A = QStringLiteral("Budget Report");
    const QString B = QStringLiteral("Caf\u00e9 menu");
    const QString C = QStringLiteral("plan*b");
    // The local name hides the fixture's member, hence this->. Rules hold the label as a wrapped
    // object.
    const QVariant red = platform::fromObject(this->red);
    // Dates count by whole days: condition 5 with 9 March 23:00 still selects B, added at noon
    // that day. Relative ones do too: "1d" before 10 March 14:00 would be 9 March 14:00, yet B is
    // in. C, added on 20 February, is out for "2w", which reaches back to 24 February, and in for
    // "3w", which reaches 17 February. Tags match as whole names: "work" selects A but not C,
    // whose tag is "Work Trip".
    const QList<RuleRow> rows = {
        {"name", 1, 3, QStringLiteral("budget report"), {A}},
        {"name", 1, 3, QStringLiteral("caf? MENU"), {B}},
        {"name", 1, 4, QStringLiteral("budget report"), {B, C}},
        {"name", 1, 101, QStringLiteral("CAFE"), {B}},
        {"name", 1, 102, QStringLiteral("an"), {A, B}},
        {"name", 1, 100, QStringLiteral("plan*"), {C}},
        {"name", 1, 103, QStringLiteral("REPORT"), {A}},
        // Values are bound, never part of the SQL: quotes, LIKE's own wildcards and "*" are plain text.
        {"name", 1, 101, QStringLiteral("x' OR '1'='1"), {}},
        {"name", 1, 101, QStringLiteral("%"), {}},
        {"name", 1, 101, QStringLiteral("_"), {}},
        {"name", 1, 101, QStringLiteral("*"), {C}},
        {"filename", 1, 3, QStringLiteral("CAFE.jpg"), {B}},
        {"filename", 1, 101, QStringLiteral(" b."), {C}},
        {"fileExtension", 1, 3, QStringLiteral("pdf"), {C}, false},
        {"itemType", 4, 3, 3, {B}},
        {"itemType", 4, 4, 3, {A, C}},
        {"dateAdded", 2, 3, at(2026, 3, 10, 18, 30), {A}},
        {"dateAdded", 2, 4, at(2026, 3, 10, 18, 30), {B, C}},
        {"dateAdded", 2, 2, at(2026, 3, 9, 8), {B, C}},
        {"dateAdded", 2, 1, at(2026, 3, 9, 8), {C}},
        {"dateAdded", 2, 5, at(2026, 3, 9, 23), {A, B}},
        {"dateAdded", 2, 6, at(2026, 3, 9, 1), {A}},
        {"dateAdded", 2, 300, QStringLiteral("1d"), {A, B}},
        {"dateAdded", 2, 300, QStringLiteral("2w"), {A, B}},
        {"dateAdded", 2, 300, QStringLiteral("3w"), {A, B, C}},
        {"dateAdded", 2, 300, QStringLiteral("1m"), {A, B, C}},
        {"dateAdded", 2, 303, QString(), {A}},
        {"dateAdded", 2, 302, QString(), {B}},
        // The last half second of a day is still that day.
        {"dateModified", 2, 3, at(2026, 3, 9, 7), {A}},
        {"dateCreated", 2, 1, at(2026, 1, 1, 12), {C}},
        {"label", 4, 3, red, {A}},
        {"label", 4, 3, QVariant(), {B}},
        {"label", 4, 4, red, {B, C}},
        {"rating", 6, 3, 4, {A}},
        {"rating", 6, 4, 0, {A, C}},
        {"rating", 6, 1, 2, {B}},
        {"rating", 6, 2, 2, {B, C}},
        {"rating", 6, 6, 2, {A}},
        {"rating", 6, 5, 2, {A, C}},
        {"comments", 7, 101, QStringLiteral("NUMBER"), {A}},
        {"comments", 7, 102, QStringLiteral("numbers"), {B, C}},
        {"comments", 7, 200, QVariant(), {B, C}},
        {"comments", 7, 201, QVariant(), {A}},
        // A missing comment is an empty one, whatever the rule says of it.
        {"comments", 7, 200, QString(QLatin1String("")), {B, C}},
        {"comments", 7, 3, QString(QLatin1String("")), {B, C}},
        {"comments", 7, 4, QString(QLatin1String("")), {A}},
        {"comments", 7, 101, QString(QLatin1String("")), {A, B, C}},
        {"comments", 7, 102, QString(QLatin1String("")), {}},
        {"comments", 7, 100, QString(QLatin1String("")), {A, B, C}},
        {"comments", 7, 103, QString(QLatin1String("")), {A, B, C}},
        {"comments", 7, 3, QVariant(), {B, C}},
        {"comments", 7, 4, QStringLiteral("quarterly NUMBERS"), {B, C}},
        // A rule without a field selects nothing.
        {"", 1, 3, QStringLiteral("x"), {}},
        {"", 1, 4, QStringLiteral("x"), {}},
        {"", 1, 200, QVariant(), {}},
        {"", 4, 4, 1, {}},
        {"tags.name", 8, 101, QStringLiteral("work"), {A}},
        {"tags.name", 8, 101, QStringLiteral("travel,work trip"), {C}},
        {"tags.name", 8, 102, QStringLiteral("work"), {B, C}},
        {"tags.name", 8, 200, QVariant(), {B}},
        {"tags.name", 8, 201, QVariant(), {A, C}},
        {"isEncrypted", 4, 3, true, {B}},
        {"isEncrypted", 4, 3, false, {A, C}},
        {"isAlias", 4, 3, false, {A, B, C}, false},
    };
    auto coordinator = manager.persistentStoreCoordinator();
    ASSERT_TRUE(coordinator);
    const platform::EntityDescription* itemEntity = coordinator->managedObjectModel().entityNamed(QStringLiteral("Item"));
    // These are the objects of the fixture's own context, so the in-memory check judges items that
    // are already loaded.
    QList<platform::ManagedObject*> loaded;
    for (CVItem* item : {a, b, c})
        loaded << item;
    for (const RuleRow& row : rows) {
        // Names the rule in each failure message, since all rows share the same checks.
        const QString description = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(row.key)).arg(row.condition).arg(row.value.toString());
        platform::ManagedObject* rule = storedRule(QString::fromLatin1(row.key), row.valueType, row.condition, row.value);
        // The fixed now is handed in here; the clock plays no part in the expected results.
        const platform::PredicatePtr predicate = CVSavedRuleValue::predicate(rule, now);
        // Even a rule without a field has to give a predicate, one that selects nothing. A null
        // one would leave nothing to evaluate below.
        ASSERT_TRUE(predicate) << description.toStdString();

        QList<platform::ManagedObject*> inMemory;
        for (platform::ManagedObject* item : loaded)
            if (predicate->evaluateWithObject(platform::fromObject(item)))
                inMemory << item;
        EXPECT_EQ(namesOf(inMemory), row.expected) << "in memory: " << description.toStdString();

        // A new context for each row, so no item loaded for an earlier row can answer in place of
        // the store. It reads the items makeItems saved and does not need the rule, which has been
        // turned into a predicate by now.
        platform::ManagedObjectContext fresh(coordinator);
        platform::Error error;
        // Missing values are where the two ways could part: in SQL a comparison with NULL is not
        // true, yet condition 4 with the red label has to select B, which has no label, and
        // condition 1 with rating 2 has to select B, which has no rating. The names are copied out
        // while the context that owns the items is alive.
        const QStringList fetched = namesOf(fresh.executeFetchRequest(platform::FetchRequest(QStringLiteral("Item"), predicate), &error));
        EXPECT_TRUE(error.isNull()) << description.toStdString();
        EXPECT_EQ(fetched, row.expected) << "through the store: " << description.toStdString();

        // The translator is run directly to see how it splits the predicate: where is the SQL
        // text, and residual is what is left over for judging in memory.
        platform::PredicateSqlTranslator translator(coordinator->schema(), itemEntity, coordinator->persistentStores().first()->identifier());
        const platform::PredicateSqlTranslator::Result sql = translator.translate(predicate);
        // Checked both ways: an ordinary key must leave no residual, and a derived key must leave
        // one.
        EXPECT_EQ(sql.residual == nullptr, row.inSql) << description.toStdString();
        // Values of one or two characters are left out because something like "%" or "_" can occur
        // in the SQL text by itself.
        if (row.value.typeId() == QMetaType::QString && row.value.toString().size() > 2) {
            EXPECT_FALSE(sql.where.contains(row.value.toString())) << "spliced into SQL: " << description.toStdString();
        }
        // The rule has served its row and was never saved; deleting it keeps the context from
        // filling up with one rule per row.
        context()->deleteObject(rule);
    }
}

// Rules on an item's fields become one predicate, while rules on content become a search term or a
// metadata query. The test goes through both kinds alone and then through joined sets.
TEST_F(SavedRuleSetTest, ContentRulesBecomeATermAndAQueryAndTheOthersOnePredicate)
{
    makeItems();
    // Makes a content rule, value type 9, with condition 101 unless told otherwise. Each call
    // gives a new rule, which newRuleSet needs.
    const auto content = [&](const QString& value, unsigned condition = 101) {
        return storedRule(QStringLiteral("content"), 9, condition, value);
    };
    platform::ManagedObject* nameRule = storedRule(QStringLiteral("name"), 1, 101, QStringLiteral("report"));
    // Type 0 is expected of a rule the library can answer with a predicate, type 1 of one that
    // needs a content search.
    EXPECT_EQ(CVSavedRuleValue::predicateType(nameRule), 0);
    platform::ManagedObject* single = newRuleSet(true, {nameRule});
    EXPECT_FALSE(CVSavedRuleSet::searchesContent(single));
    // A set with one rule gives that rule's predicate without an AND or OR around it. The formats
    // are compared because the predicates are separate objects.
    EXPECT_EQ(CVSavedRuleSet::libraryPredicate(single, now)->predicateFormat(), CVSavedRuleValue::predicate(nameRule, now)->predicateFormat());
    EXPECT_EQ(CVSavedRuleSet::searchKitTerm(single), QString());

    platform::ManagedObject* budget = content(QStringLiteral("budget"));
    EXPECT_EQ(CVSavedRuleValue::predicateType(budget), 1);
    // A content rule has no predicate, so a caller has to look at the type or test for null before
    // using it.
    EXPECT_FALSE(CVSavedRuleValue::predicate(budget, now));
    // A lone word gets a star on either side so that it is also found inside longer words. Text
    // with a space is passed on unchanged, and words in a joined set go into brackets without
    // stars.
    EXPECT_EQ(CVSavedRuleSet::searchKitTerm(newRuleSet(true, {budget})), QStringLiteral("*budget*"));
    EXPECT_EQ(CVSavedRuleSet::searchKitTerm(newRuleSet(true, {content(QStringLiteral("budget report"))})), QStringLiteral("budget report"));
    // matchAll alone decides between && and ||; the same two words are used for both sets.
    platform::ManagedObject* both = newRuleSet(true, {content(QStringLiteral("budget")), content(QStringLiteral("report"))});
    EXPECT_EQ(CVSavedRuleSet::searchKitTerm(both), QStringLiteral("(budget) && (report)"));
    platform::ManagedObject* either = newRuleSet(false, {content(QStringLiteral("budget")), content(QStringLiteral("report"))});
    EXPECT_EQ(CVSavedRuleSet::searchKitTerm(either), QStringLiteral("(budget) || (report)"));
    EXPECT_TRUE(CVSavedRuleSet::searchesContent(either));
    // With content rules only, there is nothing for the library to filter by, so the predicate is
    // null.
    EXPECT_FALSE(CVSavedRuleSet::libraryPredicate(either, now));

    // Quotes inside the value are escaped with a backslash, or they would end the quoted text
    // early. The trailing cd makes the metadata query ignore case and accents.
    EXPECT_EQ(CVSavedRuleValue::metadataQueryString(content(QStringLiteral("say \"hi\""))), QStringLiteral("kMDItemTextContent == \"*say \\\"hi\\\"*\"cd"));
    // Condition 102 turns the comparison into != and keeps the stars, so it excludes files that
    // have the word anywhere.
    EXPECT_EQ(CVSavedRuleValue::metadataQueryString(content(QStringLiteral("invoice"), 102)), QStringLiteral("kMDItemTextContent != \"*invoice*\"cd"));
    EXPECT_EQ(CVSavedRuleSet::metadataQueryString(either),
              QStringLiteral("kMDItemTextContent == \"*budget*\"cd || kMDItemTextContent == \"*report*\"cd"));

    // Any rule: the item predicates are joined by OR; all rules: by AND.
    platform::ManagedObject* rating = storedRule(QStringLiteral("rating"), 6, 5, 2);
    platform::ManagedObject* kind = storedRule(QStringLiteral("itemType"), 4, 3, 3);
    // One context serves both fetches below. It sees the items because makeItems has saved them.
    platform::ManagedObjectContext fresh(manager.persistentStoreCoordinator());
    EXPECT_EQ(namesOf(fresh.executeFetchRequest(platform::FetchRequest(
                  QStringLiteral("Item"), CVSavedRuleSet::libraryPredicate(newRuleSet(false, {rating, kind}), now)))),
              (QStringList{QStringLiteral("Budget Report"), QStringLiteral("Caf\u00e9 menu"), QStringLiteral("plan*b")}));
    // The rating rule selects Budget Report and plan*b, and the name rule only plan*b, so AND
    // leaves that one. The rating rule is made anew because the first belongs to the OR set.
    platform::ManagedObject* rating2 = storedRule(QStringLiteral("rating"), 6, 5, 2);
    platform::ManagedObject* name2 = storedRule(QStringLiteral("name"), 1, 100, QStringLiteral("plan"));
    EXPECT_EQ(namesOf(fresh.executeFetchRequest(platform::FetchRequest(
                  QStringLiteral("Item"), CVSavedRuleSet::libraryPredicate(newRuleSet(true, {rating2, name2}), now)))),
              QStringList{QStringLiteral("plan*b")});
}

// Follows one set from memory to the store and back, then saves a smaller version of it over the
// first to see that nothing old is left behind.
TEST_F(SavedRuleSetTest, TheTransientSetIsStoredInOrderAndReadBack)
{
    makeItems();
    auto* folder = dynamic_cast<CVGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    library->addGroupsObject(folder);
    CVRuleSet transient;
    transient.setMatchAll(false);
    // Only the keys are set in the loop. The rest is filled in below by position, so the indices
    // 0, 1 and 2 follow the order of this list.
    for (const char* key : {"name", "label", "dateAdded"}) {
        auto rule = std::make_shared<CVRuleValue>();
        rule->setKeyString(QString::fromLatin1(key));
        transient.addRuleValue(rule);
    }
    // The set holds shared pointers, so changes made through ruleValues() reach the rules inside
    // it.
    transient.ruleValues()[0]->setValue(QStringLiteral("first"));
    // The label goes into the rule's relationship and not into its plain value, so the key has to
    // be named for it to be stored there.
    transient.ruleValues()[1]->setSavedValueKey(QStringLiteral("label"));
    transient.ruleValues()[1]->setValue(platform::fromObject(blue));
    transient.ruleValues()[2]->setValueType(2);
    transient.ruleValues()[2]->setConditionType(300);
    transient.ruleValues()[2]->setValue(QStringLiteral("7w"));
    // The entire library is no stored entry.
    transient.addGroupSetting(CVRuleGroupSetting::groupSettingWithGroup(nullptr));
    transient.addGroupSetting(CVRuleGroupSetting::groupSettingWithGroup(folder));

    platform::ManagedObject* stored = context()->insertNewObjectForEntityForName(QStringLiteral("RuleSet"));
    // Copies the transient set into the managed object. The transient set stays as it was and is
    // changed and stored again further down.
    CVSavedRuleSet::takeValuesFromRuleSet(stored, transient);
    ASSERT_TRUE(manager.saveLibrary());
    const QList<platform::ManagedObject*> rules = CVSavedRuleSet::ruleValues(stored);
    ASSERT_EQ(rules.size(), 3);
    // The stored order counts from 0 but the name counts from 1, so the third rule has order 2 and
    // a name ending in 3.
    EXPECT_EQ(CVSavedRuleValue::ruleOrder(rules[2]), 2);
    EXPECT_TRUE(CVSavedRuleValue::name(rules[2]).endsWith(QStringLiteral(" 3")));
    // Two settings went in and one was stored: the null group, which stands for the entire
    // library, is left out.
    EXPECT_EQ(CVSavedRuleSet::groupSettings(stored).size(), 1);

    const CVRuleSet back = CVSavedRuleSet::ruleSetFromSavedRuleSet(stored);
    EXPECT_FALSE(back.matchAll());
    ASSERT_EQ(back.ruleValues().size(), 3);
    EXPECT_EQ(back.ruleValues()[0]->value().toString(), QStringLiteral("first"));
    // The same object is expected and not an equal one, since reading happens in the context that
    // holds the label.
    EXPECT_EQ(platform::toObject(back.ruleValues()[1]->value()), blue);
    // The text "7w" has to come back whole enough to be taken apart again into 7 and w.
    EXPECT_EQ(back.ruleValues()[2]->relativeDateQuantity(), 7);
    EXPECT_EQ(back.ruleValues()[2]->relativeDateUnit(), QStringLiteral("w"));
    ASSERT_EQ(back.groupSettings().size(), 1);
    EXPECT_EQ(back.groupSettings()[0]->group(), folder);

    // Saving again replaces the rules; an empty scope reads back as no entries.
    transient.setGroupSettings({CVRuleGroupSetting::groupSettingWithGroup(nullptr)});
    transient.setRuleValues({transient.ruleValues()[0]});
    CVSavedRuleSet::takeValuesFromRuleSet(stored, transient);
    ASSERT_TRUE(manager.saveLibrary());
    EXPECT_EQ(CVSavedRuleSet::ruleValues(stored).size(), 1);
    EXPECT_TRUE(CVSavedRuleSet::ruleSetFromSavedRuleSet(stored).groupSettings().isEmpty());
    // Counts the rules in the whole library: 1 shows that the two rules dropped from the set were
    // deleted and not merely detached from it.
    EXPECT_EQ(context()->countForFetchRequest(platform::FetchRequest(QStringLiteral("RuleValue"))), 1);

    // The old key of tag rules reads as the new one.
    platform::ManagedObject* legacy = storedRule(QStringLiteral("tagsString"), 8, 200, QVariant());
    EXPECT_EQ(CVSavedRuleValue::keyString(legacy), QStringLiteral("tags.name"));
}
