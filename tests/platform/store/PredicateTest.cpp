/*
 * Tests predicates and sort descriptors at three depths: parsing a format string, evaluating
 * against plain values in memory, and fetching through a store. The table fixture builds a small
 * library of groups, items and attachments, saves it, and keeps the objects in members that later
 * tests put into predicates. Those tests read the saved rows through other contexts on the same
 * coordinator and demand the same answer from the fetch as from evaluating or sorting in memory.
 * The last test sends sort descriptors through a keyed archive.
 */
#include "StoreFixture.h"

#include "platform/core/KeyValueCoding.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/store/PredicateSqlTranslator.h"
#include "platform/store/StoreError.h"

#include <QDateTime>

using namespace platform;

// The formatted text is a normal form: AND and SELF in capitals, = written as ==, strings in
// double quotes, nested arithmetic in brackets. So 2 ** 3 ** 2 comes back as 2 ** (3 ** 2), which
// is 2 to the 9th and not 8 squared. A unary minus becomes a subtraction from 0, and NONE becomes
// NOT ANY.
TEST(PredicateParser, ParsesTheFormsInUseAndRefusesBadOnes)
{
    const struct {
        const char* format;
        QVariantList arguments;
        // Dates print as seconds since the start of 2001 UTC: 1700000000 in Unix time less
        // 978307200 is 721692800, which gives CAST(721692800.000, "NSDate").
        const char* formatted;
    } good[] = {
        {"identifier == %@", {QStringLiteral("X")}, "identifier == \"X\""},
        {"canNestInFolder = YES", {}, "canNestInFolder == YES"},
        {"self != %@", {QStringLiteral("a")}, "SELF != \"a\""},
        {"parent == %@ AND filename == %@", {QStringLiteral("p"), QStringLiteral("f")}, "parent == \"p\" AND filename == \"f\""},
        {"folder == %@ and filename == %@", {QStringLiteral("p"), QStringLiteral("f")}, "folder == \"p\" AND filename == \"f\""},
        {"itemType == %@ AND filename ENDSWITH %@", {6, QStringLiteral(".webarchive")}, "itemType == 6 AND filename ENDSWITH \".webarchive\""},
        {"%K BEGINSWITH[cd] %@", {QStringLiteral("name"), QStringLiteral("a")}, "name BEGINSWITH[cd] \"a\""},
        {"ANY tags.name LIKE[cd] %@", {QStringLiteral("r*")}, "ANY tags.name LIKE[cd] \"r*\""},
        {"NOT (name CONTAINS 'x') || rating >= 3", {}, "NOT name CONTAINS \"x\" OR rating >= 3"},
        {"rating BETWEEN {1, 3}", {}, "rating BETWEEN {1, 3}"},
        {"count(groups INTERSECT %@) > 0", {QVariantList{1, 2}}, "count(groups INTERSECT {1, 2}) > 0"},
        {"NONE tags.name == 'a'", {}, "NOT ANY tags.name == \"a\""},
        {"size > %d AND size < %ld", {10, 20}, "size > 10 AND size < 20"},
        {"comments == nil OR comments == NULL", {}, "comments == nil OR comments == nil"},
        {"TRUEPREDICATE", {}, "TRUEPREDICATE"},
        {"tags.@count == 0", {}, "tags.@count == 0"},
        {"name MATCHES '^a.*'", {}, "name MATCHES \"^a.*\""},
        {"#IN == 3", {}, "#IN == 3"},
        {"rating * 2 + 1 > size / 1024", {}, "(rating * 2) + 1 > size / 1024"},
        {"-rating < 2 ** 3 ** 2", {}, "0 - rating < 2 ** (3 ** 2)"},
        {"dateAdded > %@ - 86400", {QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
         "dateAdded > CAST(721692800.000, \"NSDate\") - 86400"},
        {"SUBQUERY(tags, $t, $t.name ==[c] 'a' AND $t.items.@count > 1).@count > 0", {},
         "SUBQUERY(tags, $t, $t.name ==[c] \"a\" AND $t.items.@count > 1).@count > 0"},
        {"count(SUBQUERY(items, $i, $i.rating > %@)) == 0", {2}, "count(SUBQUERY(items, $i, $i.rating > 2)) == 0"},
    };
    for (const auto& row : good) {
        Error error;
        PredicatePtr predicate = Predicate::predicateWithFormat(QString::fromUtf8(row.format), row.arguments, &error);
        ASSERT_TRUE(predicate) << row.format << ": " << error.localizedFailureReason().toStdString();
        EXPECT_EQ(predicate->predicateFormat(), QString::fromUtf8(row.formatted)) << row.format;
        // The printed form holds its values as literals, so it has to parse again with no
        // arguments. This tests acceptance, not that the second tree equals the first.
        EXPECT_TRUE(Predicate::predicateWithFormat(predicate->predicateFormat())) << "reparses: " << row.format;
    }
    // Among these are a placeholder with no argument to fill it, an unknown option letter, text
    // left over after a whole comparison, and a SUBQUERY whose variable lacks its $ sign.
    const char* bad[] = {"", "name ==", "== 3", "name = 'open", "name LIKES 'x'", "(name == 'a'", "name == %@",
                         "name ==[q] 'a'", "a AND", "name == 'a' garbage", "rating * == 2", "SUBQUERY(tags, t, name == 'a').@count > 0",
                         "SUBQUERY(tags, $t).@count > 0", "SUBQUERY(tags, $t, $t.name == 'a'.@count > 0"};
    for (const char* format : bad) {
        Error error;
        EXPECT_FALSE(Predicate::predicateWithFormat(QString::fromUtf8(format), {}, &error)) << format;
        EXPECT_EQ(error.code(), StoreError::PredicateParse) << format;
    }
    // An argument is a value, never syntax.
    PredicatePtr injected = Predicate::predicateWithFormat(QStringLiteral("name == %@"), {QStringLiteral("x' OR 1=1 --")});
    ASSERT_TRUE(injected);
    // The quote inside the argument would end the literal if the text were pasted into the format.
    // Here the right side must be one constant that holds the whole string.
    EXPECT_EQ(injected->rightExpression()->constantValue().toString(), QStringLiteral("x' OR 1=1 --"));
}

// A plain map serves as the object, so no store takes part. Comparisons give true or false with no
// third state: nothing < 5 is false because the value is null, and NOT nothing < 5 is therefore
// true.
TEST(PredicateEvaluation, ValuesOperatorsAndOptions)
{
    // The key nothing is present with a null value, while missing, used in one row, isn't in the
    // map; both must equal nil. The name has an accent and capitals so that the c and d options
    // can be told apart.
    QVariantMap object{{QStringLiteral("name"), QStringLiteral("Élan Vital")},
                       {QStringLiteral("n"), 3},
                       {QStringLiteral("list"), QVariantList{1, 2, 3}},
                       {QStringLiteral("nothing"), QVariant()}};
    // With n = 3, n / 2 must be 1.5 and not the integer 1, and n / 0 must be nil. The largest
    // 64-bit integer plus 1 has to stay positive, so the sum may not wrap round. In SUBQUERY(list,
    // $x, $x > n) the bare n is still looked up in the outer object; none of 1, 2, 3 exceeds 3, so
    // the count is 0.
    const struct {
        const char* format;
        bool expected;
    } rows[] = {
        {"name == 'Élan Vital'", true},      {"name == 'élan vital'", false},     {"name ==[c] 'élan vital'", true},
        {"name ==[cd] 'ELAN VITAL'", true},  {"name BEGINSWITH[d] 'Ela'", true},  {"name LIKE 'É*a?'", true},
        {"name LIKE 'É*'", true},            {"name LIKE 'E*'", false},           {"name MATCHES '.*Vit.*'", true},
        {"n == 3.0", true},                  {"n > 2 AND n < 4", true},           {"n BETWEEN {3, 5}", true},
        {"n IN {1, 2}", false},              {"list CONTAINS 2", true},           {"ANY list > 2", true},
        {"ALL list > 0", true},              {"ALL list > 1", false},             {"NONE list > 5", true},
        {"list.@count == 3", true},          {"nothing == nil", true},            {"nothing != nil", false},
        {"nothing < 5", false},              {"NOT nothing < 5", true},           {"missing == nil", true},
        {"'Vital' IN name", true},           {"count(list) == 3", true},          {"count(list INTERSECT {2, 3, 9}) == 2", true},
        {"n == '3'", false},                 {"lowercase(name) == 'élan vital'", true},
        {"n * 2 == 6", true},                {"n / 2 == 1.5", true},              {"n - 5 == -2", true},
        {"n ** 2 == 9", true},               {"modulus:by:(n, 2) == 1", true},    {"n / 0 == nil", true},
        {"nothing + 1 == nil", true},        {"name + 1 == nil", true},           {"9223372036854775807 + 1 > 0", true},
        {"SUBQUERY(list, $x, $x >= 2).@count == 2", true},                        {"count(SUBQUERY(list, $x, $x > n)) == 0", true},
    };
    for (const auto& row : rows) {
        PredicatePtr predicate = Predicate::predicateWithFormat(QString::fromUtf8(row.format));
        ASSERT_TRUE(predicate) << row.format;
        EXPECT_EQ(predicate->evaluateWithObject(object), row.expected) << row.format;
    }
    // Built in code, as the rule editor does.
    PredicatePtr built = Predicate::comparison(Expression::keyPath(QStringLiteral("name")), Expression::constant(QStringLiteral("élan")),
                                               Predicate::Operator::BeginsWith, Predicate::Modifier::Direct,
                                               Predicate::CaseInsensitive | Predicate::DiacriticInsensitive);
    // The name starts with Élan and the constant is élan, so it is the case option that decides
    // this match.
    EXPECT_TRUE(built->evaluateWithObject(object));
    EXPECT_TRUE(Predicate::notPredicate(Predicate::andPredicate({built, Predicate::falsePredicate()}))->evaluateWithObject(object));
}

// Holds six items, seven groups and two attachments in a saved store. Null, empty, accented and
// mixed-case values all occur, and some links are left out. The sort test writes out the item
// names in order, so a change to a row here can alter its expected lists.
class PredicateTableTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        auto context = makeContext();
        inbox = insert(*context, QStringLiteral("Folder"), {{QStringLiteral("name"), QStringLiteral("Inbox")}});
        archive = insert(*context, QStringLiteral("Folder"), {{QStringLiteral("name"), QStringLiteral("Archive")}});
        red = insert(*context, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("red")}});
        blue = insert(*context, QStringLiteral("Tag"), {{QStringLiteral("name"), QStringLiteral("Blue")}});
        label = insert(*context, QStringLiteral("Label"), {{QStringLiteral("name"), QStringLiteral("Important")}});
        group = insert(*context, QStringLiteral("ItemGroup"), {{QStringLiteral("name"), QStringLiteral("Reading")}});
        ManagedObject* other = insert(*context, QStringLiteral("ItemGroup"), {{QStringLiteral("name"), QStringLiteral("Other")}});
        // Group kinds and nesting as the source lists keep them: the inbox is the top folder.
        const std::pair<ManagedObject*, int> types[] = {{inbox, 80}, {archive, 50}, {red, 1010}, {blue, 1010},
                                                        {label, 1020}, {group, 50}, {other, 60}};
        for (const auto& [object, type] : types)
            object->setValueForKey(type, QStringLiteral("groupType"));
        // Gives the chain Inbox, Archive, Other. For groupType IN {50, 60, 70, 90} AND (parent =
        // NULL OR parent = inbox) this keeps Archive, whose parent is the inbox, and Reading,
        // which has none, but drops Other, which lies one level deeper.
        archive->setValueForKey(fromObject(inbox), QStringLiteral("parent"));
        other->setValueForKey(fromObject(archive), QStringLiteral("parent"));
        blue->setValueForKey(fromObject(label), QStringLiteral("parent"));
        const QDateTime base = QDateTime::fromMSecsSinceEpoch(1600000000000);
        struct Row {
            const char* entity;
            const char* name;
            int type;
            double rating;
            // Null leaves the attribute unset, while an empty string is stored as such. Rows two
            // and five have none and row four is empty, which separates comments == nil from
            // comments == ''.
            const char* comments;
            bool encrypted;
            int days;
            ManagedObject* folder;
            QList<ManagedObject*> tags;
            bool labelled;
            QList<ManagedObject*> groups;
        };
        const Row rows[] = {
            {"Item", "Alpha", 2, 1, "first", false, 0, inbox, {red}, true, {group}},
            {"Item", "alphabet", 2, 2.5, nullptr, true, 1, inbox, {red, blue}, true, {group, other}},
            {"Note", "Beta", 1, 3, "second", false, 2, archive, {}, false, {}},
            {"Item", "Élan", 6, 4, "", false, 3, nullptr, {blue}, false, {other}},
            {"Note", "elan", 1, 5, nullptr, true, 4, nullptr, {}, true, {}},
            {"Item", "Gamma ray", 7, 0, "third", false, 5, archive, {red}, false, {}},
        };
        for (const Row& row : rows) {
            ManagedObject* item = insert(*context, QString::fromLatin1(row.entity),
                                         {{QStringLiteral("name"), QString::fromUtf8(row.name)},
                                          {QStringLiteral("itemType"), row.type},
                                          {QStringLiteral("rating"), row.rating},
                                          {QStringLiteral("isEncrypted"), row.encrypted},
                                          {QStringLiteral("dateAdded"), base.addDays(row.days)}});
            if (row.comments)
                item->setValueForKey(QString::fromUtf8(row.comments), QStringLiteral("comments"));
            // The item isn't in the list yet at this point, so the numbers run from id-0 to id-5.
            // The later test for id-0, id-4 and id-9 therefore finds Alpha and elan, and nothing
            // for the last.
            item->setValueForKey(QStringLiteral("id-%1").arg(items.size()), QStringLiteral("identifier"));
            item->setValueForKey(QString(QString::fromUtf8(row.name) + (row.type == 7 ? QStringLiteral(".webarchive") : QStringLiteral(".txt"))),
                                 QStringLiteral("filename"));
            item->setValueForKey(fromObject(row.folder), QStringLiteral("folder"));
            item->addObjects(row.tags, QStringLiteral("tags"));
            item->addObjects(row.groups, QStringLiteral("groups"));
            if (row.labelled)
                item->setValueForKey(fromObject(label), QStringLiteral("label"));
            // The order of the table is kept because the tests address items by index: 0 is Alpha,
            // 3 is Élan, 5 is Gamma ray.
            items << item;
        }
        // One attachment is the first item's preview (a one-to-one), the other belongs to the second item.
        for (int i = 0; i < 2; ++i) {
            ManagedObject* attachment = insert(*context, QStringLiteral("Attachment"),
                                               {{QStringLiteral("title"), i ? QStringLiteral("extra") : QStringLiteral("cover")}});
            // This sets the attachment's side of the link. The first item's attachments, read just
            // below, come from the other side, which must have been kept up for first() to find
            // one.
            attachment->setValueForKey(fromObject(items[i]), QStringLiteral("item"));
        }
        items[0]->setValueForKey(fromObject(items[0]->objectsForKey(QStringLiteral("attachments")).first()), QStringLiteral("preview"));
        // The tests read through other contexts on the coordinator, so the rows must be in the
        // store by now. If this fails, GoogleTest skips the test body, which needs the context
        // that is handed over next.
        ASSERT_TRUE(save(*context));
        // The raw pointers in the members were made by this context, so it moves into the fixture
        // and outlives SetUp.
        keep = std::move(context);
        // This is exactly Beta's dateAdded, so dateAdded > date takes the three later items and
        // dateAdded <= date the other three, Beta included.
        date = base.addDays(2);
    }

    std::unique_ptr<ManagedObjectContext> keep;
    ManagedObject* inbox = nullptr;
    ManagedObject* archive = nullptr;
    ManagedObject* red = nullptr;
    ManagedObject* blue = nullptr;
    ManagedObject* label = nullptr;
    ManagedObject* group = nullptr;
    QList<ManagedObject*> items;
    QDateTime date;
};

// Each row is judged twice over the same saved data: the objects of the entity are evaluated one
// by one in memory, and the predicate is run as a fetch. Names, count and number of object IDs
// must agree. The memory result is the reference, so a new row needs no expected names, just
// whether it translates whole.
TEST_F(PredicateTableTest, SqlAndMemoryAgree)
{
    const QVariantList someIds{QVariant::fromValue(items[0]->objectID()), QVariant::fromValue(items[3]->objectID())};
    const QVariant someObjects = QVariantList{fromObject(items[1]), fromObject(items[2]), fromObject(items[4])};
    // The 250 entries alternate between Gamma ray and Beta, so the list is full of duplicates.
    // Each of the two may still be returned and counted just once.
    QVariantList manyIdList; // long enough to be bound as one list
    for (int i = 0; i < 250; ++i)
        manyIdList << QVariant::fromValue(items[i % 2 ? 2 : 5]->objectID());
    const QVariant manyIds = manyIdList;
    // The smart-group scope is built in code: the item's groups that lie in the scope, counted.
    const PredicatePtr inScopeGroups = Predicate::comparison(
        Expression::function(QStringLiteral("count:"), {Expression::intersectSet(Expression::keyPath(QStringLiteral("groups")),
                                                                                 Expression::constant(QVariantList{fromObject(group)}))}),
        Expression::constant(0), Predicate::Operator::GreaterThan);
    // Alpha and alphabet come in through the group Reading, Beta and Gamma ray through the folder
    // Archive, so four of the six items fit.
    const PredicatePtr scope = Predicate::orPredicate({inScopeGroups, Predicate::withFormat(QStringLiteral("folder IN %@"), QVariantList{fromObject(archive)})});
    // Null is the hard case. For NOT (comments == 'first') plain SQL gives NULL for an item
    // without comments and would drop it, but in memory the comparison is false and NOT makes it
    // true. So five items must come back, the two without comments among them.
    const struct {
        const char* format;
        QVariantList arguments;
        // False means that some part is left to be judged in memory, as with rating > 2 AND
        // lowercase(name) BEGINSWITH 'e'. The results must agree in either case.
        bool inSql; // translates to SQL as a whole
        const char* entity = "Item";
        // A row with this set isn't parsed at all; its format text then serves as the label in
        // failure messages.
        PredicatePtr built = nullptr; // stands instead of format when given
    } rows[] = {
        {"name == %@", {QStringLiteral("Alpha")}, true},
        {"name ==[c] %@", {QStringLiteral("ALPHA")}, true},
        {"name ==[cd] %@", {QStringLiteral("ELAN")}, true},
        {"name != %@", {QStringLiteral("Alpha")}, true},
        {"comments == nil", {}, true},
        {"comments != nil", {}, true},
        {"NOT (comments == 'first')", {}, true},
        {"NOT (comments BEGINSWITH 's')", {}, true},
        {"comments == ''", {}, true},
        {"rating > 2", {}, true},
        {"rating >= 2.5 AND rating < 5", {}, true},
        {"rating BETWEEN {1, 3}", {}, true},
        {"NOT rating BETWEEN {1, 3}", {}, true},
        {"itemType IN {1, 6}", {}, true},
        {"itemType IN %@", {QVariantList{2, 7}}, true},
        {"itemType == 1", {}, true},
        {"name BEGINSWITH 'Al'", {}, true},
        {"name BEGINSWITH[c] 'al'", {}, true},
        {"name ENDSWITH 'a'", {}, true},
        {"name CONTAINS[cd] 'LA'", {}, true},
        {"name LIKE 'A*a'", {}, true},
        {"name LIKE[c] '?eta'", {}, true},
        {"name LIKE[cd] 'e*'", {}, true},
        {"name MATCHES '[A-C].*'", {}, true},
        {"name < 'B'", {}, true},
        {"name >[c] 'b'", {}, true},
        {"name IN 'Alphabet soup'", {}, true},
        {"isEncrypted == YES", {}, true},
        {"isEncrypted == NO", {}, true},
        {"dateAdded > %@", {date}, true},
        {"dateAdded <= %@", {date}, true},
        {"folder == %@", {fromObject(inbox)}, true},
        {"folder != %@", {fromObject(inbox)}, true},
        {"folder == nil", {}, true},
        {"folder IN %@", {QVariantList{fromObject(inbox), fromObject(archive)}}, true},
        {"folder.name == 'Inbox'", {}, true},
        {"folder.name BEGINSWITH[c] 'ar'", {}, true},
        {"NOT folder.name == 'Inbox'", {}, true},
        // ANY and ALL of a to-one path: its one value, or none for an item without a folder.
        {"ANY folder.name == nil", {}, true},
        {"ALL folder.name == 'Inbox'", {}, true},
        {"NOT ANY folder == nil", {}, true},
        {"ANY folder.name != 'Inbox'", {}, true},
        {"ANY comments == nil", {}, true},
        {"ANY tags.name == 'red'", {}, true},
        {"tags.name == 'red'", {}, true},
        {"ALL tags.name == 'red'", {}, true},
        {"NONE tags.name ==[c] 'BLUE'", {}, true},
        {"ANY tags.name IN {'red', 'Blue'}", {}, true},
        {"tags.@count == 0", {}, true},
        {"tags.@count >= 2", {}, true},
        {"tags CONTAINS %@", {fromObject(blue)}, true},
        {"%@ IN tags", {fromObject(red)}, true},
        {"label.name == 'Important'", {}, true},
        {"self == %@", {fromObject(items[2])}, true},
        {"self != %@", {fromObject(items[2])}, true},
        {"self IN %@", {QVariant(someIds)}, true},
        {"count(groups INTERSECT %@) > 0", {QVariantList{fromObject(group)}}, true},
        {"name == 'Alpha' OR rating > 4", {}, true},
        {"NOT (rating > 2 OR comments == nil)", {}, true},
        {"TRUEPREDICATE", {}, true},
        {"FALSEPREDICATE", {}, true},
        {"rating * 2 > 5", {}, true},
        {"rating + 1 == 2", {}, true},
        {"rating / 2 >= 1.5", {}, true},
        {"rating / 0 == nil", {}, true},
        {"rating - itemType < 0", {}, true},
        {"-rating < -3", {}, true},
        {"tags.@count * 2 >= 4", {}, true},
        {"size + 1 == nil", {}, true},
        {"NOT (size + 1 > 0)", {}, true},
        {"rating > 1 + 1", {}, true},
        {"dateAdded > %@ + 86400", {date}, true},
        {"SUBQUERY(tags, $t, $t.name BEGINSWITH[c] 'r').@count > 0", {}, true},
        {"SUBQUERY(groups, $g, $g.name == 'Other' OR $g.items.@count > 1).@count == 1", {}, true},
        {"count(SUBQUERY(tags, $t, NOT ($t.name == 'red'))) == 1", {}, true},
        {"SUBQUERY(tags, $t, $t.name == 'red').@count + tags.@count > 2", {}, true},
        {"rating ** 2 > 10", {}, false},
        {"modulus:by:(itemType, 2) == 0", {}, false},
        {"dateAdded - 86400 > %@", {date}, false},
        {"SUBQUERY(tags, $t, lowercase($t.name) == 'blue').@count > 0", {}, false},
        {"label.items.@count > 2", {}, false},
        {"lowercase(name) BEGINSWITH 'al'", {}, false},
        {"rating > 2 AND lowercase(name) BEGINSWITH 'e'", {}, false},
        {"extra == nil", {}, false},
        {"name == 3", {}, false},
        // The shapes the library's own fetches use.
        {"%@ IN groups OR folder IN %@", {fromObject(group), QVariantList{fromObject(archive)}}, true},
        {"folder == %@ and filename == %@", {fromObject(inbox), QStringLiteral("Alpha.txt")}, true},
        {"identifier == %@", {QStringLiteral("id-2")}, true},
        {"identifier IN %@", {QVariantList{QStringLiteral("id-0"), QStringLiteral("id-4"), QStringLiteral("id-9")}}, true},
        {"itemType == %@", {6}, true},
        {"itemType == %@ AND filename ENDSWITH %@", {7, QStringLiteral(".webarchive")}, true},
        {"rating == %@", {2.5}, true},
        {"self IN %@", {someObjects}, true},
        {"self IN %@", {manyIds}, true},
        {"self IN %@ AND (folder == %@ OR folder IN %@)", {someObjects, fromObject(archive), QVariantList{fromObject(inbox)}}, true},
        {"self IN %@ AND itemType == %@", {QVariant(someIds), 6}, true},
        {"preview == nil", {}, true},
        {"preview.title == 'cover'", {}, true},
        {"groupType IN %@", {QVariantList{1010}}, true, "Group"},
        {"groupType IN %@", {QVariantList{}}, true, "Group"},
        {"groupType IN %@ AND (parent = NULL OR parent = %@)", {QVariantList{50, 60, 70, 90}, fromObject(inbox)}, true, "Group"},
        // items is declared by each kind of group with its own inverse, so it is judged in memory.
        {"(parent == nil OR (parent.groupType == %@ AND parent.name == %@)) AND items.@count > 0 AND groupType IN %@",
         {1020, QStringLiteral("Important"), QVariantList{1010, 1040}}, false, "Group"},
        {"parent == %@ AND items.@count > 0", {fromObject(label)}, true, "Tag"},
        {"items.@count < 3", {}, true, "Tag"},
        {"previewOf == nil", {}, true, "Attachment"},
        {"previewOf.name == 'Alpha'", {}, true, "Attachment"},
        {"count(groups INTERSECT {Reading}) > 0 OR folder IN {Archive}, built in code", {}, true, "Item", scope},
    };
    auto memoryContext = makeContext();
    // Four rows were inserted as Item and two as Note, so a count of 6 shows that a fetch for Item
    // takes in the notes as well. Without that the comparisons below would cover less than the
    // table.
    ASSERT_EQ(memoryContext->countForFetchRequest(FetchRequest(QStringLiteral("Item"))), 6);
    for (const auto& row : rows) {
        const QString entity = QString::fromLatin1(row.entity);
        const QString key = entity == QLatin1String("Attachment") ? QStringLiteral("title") : QStringLiteral("name");
        const QList<ManagedObject*> all = memoryContext->executeFetchRequest(FetchRequest(entity));
        Error error;
        PredicatePtr predicate = row.built ? row.built : Predicate::predicateWithFormat(QString::fromUtf8(row.format), row.arguments, &error);
        ASSERT_TRUE(predicate) << row.format << ": " << error.localizedFailureReason().toStdString();
        QStringList inMemory;
        for (ManagedObject* object : all) {
            if (predicate->evaluateWithObject(fromObject(object)))
                inMemory << object->valueForKey(key).toString();
        }
        // The memory order follows an unsorted fetch, so the names are sorted to compare which
        // objects match and not their order.
        inMemory.sort();
        // A new context for each row starts without the objects of earlier rows, so the fetch
        // can't lean on what they loaded.
        ManagedObjectContext fresh(coordinator);
        const QStringList fetched = names(fresh.executeFetchRequest(FetchRequest(entity, predicate), &error), key);
        EXPECT_TRUE(error.isNull()) << row.format << ": " << error.description().toStdString();
        EXPECT_EQ(fetched, inMemory) << row.format;
        EXPECT_EQ(fresh.countForFetchRequest(FetchRequest(entity, predicate)), inMemory.size()) << row.format;
        EXPECT_EQ(fresh.executeFetchRequestForObjectIDs(FetchRequest(entity, predicate)).size(), inMemory.size()) << row.format;
        PredicateSqlTranslator translator(coordinator->schema(), model->entityNamed(entity),
                                          coordinator->persistentStores().first()->identifier());
        // The residual is the part that the SQL doesn't cover, and null means there is none. The
        // checks above would also pass with the work done in memory, so this one alone notices
        // when a predicate stops or starts being translated whole.
        EXPECT_EQ(translator.translate(predicate).residual == nullptr, row.inSql) << row.format;
    }
}

TEST_F(PredicateTableTest, SortDescriptorsInSqlAndInMemory)
{
    // The comparator must be registered before a sort uses its name. It returns the difference in
    // length: a negative number puts a first, and 0 leaves the tie to the next descriptor.
    SortDescriptor::registerComparator(QStringLiteral("lengthCompare:"), [](const QVariant& a, const QVariant& b) {
        return int(a.toString().size() - b.toString().size());
    });
    // By name, capitals come before small letters and É after both, so alphabet follows Gamma ray.
    // By comments, the items without any come first, then the empty string of Élan, then first,
    // second and third. By falling length, Gamma ray leads with 9 and alphabet has 8; Beta, elan
    // and Élan tie at 4, and the second descriptor settles them by name.
    const struct {
        QList<SortDescriptor> descriptors;
        QStringList expected;
    } rows[] = {
        {{SortDescriptor(QStringLiteral("rating"), false)}, {QStringLiteral("elan"), QStringLiteral("Élan"), QStringLiteral("Beta"), QStringLiteral("alphabet"), QStringLiteral("Alpha"), QStringLiteral("Gamma ray")}},
        {{SortDescriptor(QStringLiteral("name"))}, {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma ray"), QStringLiteral("alphabet"), QStringLiteral("elan"), QStringLiteral("Élan")}},
        {{SortDescriptor(QStringLiteral("name"), true, QStringLiteral("caseInsensitiveCompare:"))}, {QStringLiteral("Alpha"), QStringLiteral("alphabet"), QStringLiteral("Beta"), QStringLiteral("elan"), QStringLiteral("Gamma ray"), QStringLiteral("Élan")}},
        {{SortDescriptor(QStringLiteral("comments")), SortDescriptor(QStringLiteral("name"))}, {QStringLiteral("alphabet"), QStringLiteral("elan"), QStringLiteral("Élan"), QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma ray")}},
        {{SortDescriptor(QStringLiteral("name"), false, QStringLiteral("lengthCompare:")), SortDescriptor(QStringLiteral("name"))}, {QStringLiteral("Gamma ray"), QStringLiteral("alphabet"), QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("elan"), QStringLiteral("Élan")}},
    };
    for (const auto& row : rows) {
        ManagedObjectContext fresh(coordinator);
        FetchRequest request(QStringLiteral("Item"));
        request.setSortDescriptors(row.descriptors);
        QStringList sql;
        for (ManagedObject* object : fresh.executeFetchRequest(request))
            sql << object->valueForKey(QStringLiteral("name")).toString();
        EXPECT_EQ(sql, row.expected) << row.descriptors.first().key().toStdString() << " " << row.descriptors.first().selector().toStdString();
        QVariantList objects;
        // This fetch carries no descriptors, so the order checked below is the work of
        // sortedArray.
        for (ManagedObject* object : fresh.executeFetchRequest(FetchRequest(QStringLiteral("Item"))))
            objects << fromObject(object);
        QStringList memory;
        for (const QVariant& value : SortDescriptor::sortedArray(objects, row.descriptors))
            memory << valueForKey(value, QStringLiteral("name")).toString();
        EXPECT_EQ(memory, row.expected);
        // Limit and offset count within the sorted list, also for the comparator written in C++.
        // Offset 1 with limit 2 takes the second and third names; for falling rating that begins
        // with Élan.
        request.setFetchLimit(2);
        request.setFetchOffset(1);
        EXPECT_EQ(fresh.executeFetchRequest(request).size(), 2);
        EXPECT_EQ(fresh.executeFetchRequest(request).first()->valueForKey(QStringLiteral("name")).toString(), row.expected[1]);
    }
    // Falling order and a named selector both differ from a descriptor made from a key alone, so
    // losing either on the way through the map would show.
    const SortDescriptor descriptor(QStringLiteral("name"), false, QStringLiteral("lengthCompare:"));
    EXPECT_EQ(SortDescriptor::fromVariantMap(descriptor.toVariantMap()), descriptor);
}

TEST(SortDescriptorArchive, RoundTripsThroughKeyedArchivesOnlyWhenAllowed)
{
    const QList<SortDescriptor> descriptors{SortDescriptor(QStringLiteral("name"), true, QStringLiteral("filenameCompare:")),
                                            SortDescriptor(QStringLiteral("dateAdded"), false)};
    QVariantList list;
    for (const SortDescriptor& descriptor : descriptors)
        list << QVariant::fromValue(descriptor);
    Error error;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(list, &error);
    ASSERT_FALSE(data.isEmpty()) << error.description().toStdString();

    // The reader is told which classes it may make. NSSortDescriptor, the name that sort
    // descriptors carry in the archive, isn't among valueClasses and has to be added by the
    // caller.
    const QVariantList read = KeyedUnarchiver::unarchiveObjectWithData(
                                  data, KeyedUnarchiver::valueClasses() + QStringList{QStringLiteral("NSSortDescriptor")}, &error)
                                  .toList();
    ASSERT_EQ(read.size(), 2) << error.description().toStdString();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(read[i].value<SortDescriptor>(), descriptors[i]);
    // Without the extra class the whole result is invalid, not a list with gaps in it.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(data, KeyedUnarchiver::valueClasses()).isValid())
        << "not allowed, not made";
}
