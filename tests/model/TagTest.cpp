/*
 * Exercises tags, labels, import groups and the recent-imports group through a context that the
 * base fixture supplies. Tests insert objects into that context, change them through the model's
 * calls, and then check results, recorded notifications or stored text. Those that reopen the
 * store fetch their objects again instead of using pointers from before. The import tests also
 * replace the shared current clock with a local manual one, and must set it back to null before
 * that local goes out of scope.
 */
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVLabel.h"
#include "model/CVLibraryConstants.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVTag.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/ManualClock.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Predicate.h"

#include "tests/model/LibraryStoreFixture.h"

#include <QTimeZone>

namespace {

class TagTest : public LibraryStoreFixture {
protected:
    CVItem* item() { return insert<CVItem>(QStringLiteral("Item")); }
    // Passing false for withItem leaves the tag on no item. That matters to the callers: lookups
    // pass over such a tag, and validateName deletes it when another tag wants its name.
    CVTag* tag(const QString& name, bool withItem = true)
    {
        CVTag* made = CVTag::tagWithName(name, context.get());
        if (withItem)
            made->addItemsObject(item());
        return made;
    }
};

} // namespace

TEST_F(TagTest, LookUpsIgnoreCaseAndDiacriticsAndTakeTheNameLiterally)
{
    newLibrary();
    // Here the o is followed by the combining mark U+0308, so the string differs unit by unit from
    // the single character U+00F6 typed in the third row, yet the two must match.
    const QString decomposedWork = QStringLiteral("W") + QStringLiteral("o\u0308rk");
    struct Row {
        QStringList tags;     // tags carrying an item
        QString typed;
        QString found;        // empty: none
    };
    // The rows with * and ? would find "Work" or "abc" if the typed text were used as a pattern,
    // and 50%_OFF does the same check for % and _. "Wor" shows that a lookup needs the whole name,
    // unlike tagsWithPrefix.
    const Row rows[] = {
        {{QStringLiteral("Work")}, QStringLiteral("work"), QStringLiteral("Work")},
        {{QStringLiteral("Wörk")}, QStringLiteral("work"), QStringLiteral("Wörk")},
        {{decomposedWork}, QStringLiteral("w\u00F6rk"), decomposedWork},
        {{QStringLiteral("Wörk")}, QStringLiteral("WO\u0308RK"), QStringLiteral("Wörk")},
        {{QStringLiteral("Work")}, QStringLiteral("*"), QString()},
        {{QStringLiteral("Work")}, QStringLiteral("W?rk"), QString()},
        {{QStringLiteral("abc")}, QStringLiteral("a?c"), QString()},
        {{QStringLiteral("a?c"), QStringLiteral("abc")}, QStringLiteral("a?c"), QStringLiteral("a?c")},
        {{QStringLiteral("*")}, QStringLiteral("*"), QStringLiteral("*")},
        {{QStringLiteral("Work")}, QStringLiteral("Wor"), QString()},
        {{QStringLiteral("50%_off")}, QStringLiteral("50%_OFF"), QStringLiteral("50%_off")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        QList<CVTag*> made;
        for (const QString& name : row.tags)
            made << tag(name);
        CVTag* found = CVTag::existingTagWithName(row.typed, context.get());
        if (row.found.isEmpty()) {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->name(), row.found);
        }
        // Tags of one row must be gone before the next. A "Work" left from the first row would
        // also answer "work" in the second, where "Wörk" is expected.
        for (CVTag* one : made)
            context->deleteObject(one);
        context->processPendingChanges();
    }
    // A tag nobody carries is not found; tagWithName never reuses one.
    tag(QStringLiteral("Idle"), false);
    EXPECT_FALSE(CVTag::existingTagWithName(QStringLiteral("idle"), context.get()));
    EXPECT_NE(CVTag::tagWithName(QStringLiteral("Twice"), context.get()), CVTag::tagWithName(QStringLiteral("Twice"), context.get()));
}

TEST_F(TagTest, ATagTravelsByNameAndComesBackAsANewTag)
{
    newLibrary();
    CVTag* work = tag(QStringLiteral("Wörk *"));
    const QByteArray data = work->archivedData();
    ASSERT_FALSE(data.isEmpty());
    // The archive is read into the context that still holds the original, so reuse by name would
    // be possible here and would show up as the same pointer.
    CVTag* back = CVTag::tagFromArchivedData(data, context.get());
    ASSERT_TRUE(back);
    EXPECT_NE(back, work) << "a new tag even though one of that name exists";
    EXPECT_EQ(back->name(), QStringLiteral("Wörk *"));
    EXPECT_TRUE(back->items().isEmpty()) << "only the name travels";

    // What is not a tag's archive makes no tag.
    EXPECT_FALSE(CVTag::tagFromArchivedData(CVLabel::archivedColor(Qt::red), context.get()));
    EXPECT_FALSE(CVTag::tagFromArchivedData(QByteArray("not an archive"), context.get()));
    EXPECT_FALSE(CVTag::tagFromArchivedData(QByteArray(), context.get()));
}

TEST_F(TagTest, CompletionFindsCarriedTagsByPrefix)
{
    newLibrary();
    tag(QStringLiteral("Reading"));
    tag(QStringLiteral("récit"));
    tag(QStringLiteral("Correct"));
    tag(QStringLiteral("Rest"), false);
    QStringList names;
    // "Reading" matches despite its capital and "récit" despite its accent. "Correct" has "re"
    // only in the middle, and "Rest" is on no item.
    for (CVTag* found : CVTag::tagsWithPrefix(QStringLiteral("re"), context.get()))
        names << found->name();
    // Sorting makes the check independent of the order in which tags are found. The default sort
    // is case-sensitive, so the capital R comes before the small r.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Reading"), QStringLiteral("récit")}));
}

TEST_F(TagTest, RenamingChecksOtherTagsExactlyAndTakesOverAnUnusedName)
{
    newLibrary();
    CVTag* home = tag(QStringLiteral("Home"));
    CVTag* work = tag(QStringLiteral("Work"));
    CVTag* unused = tag(QStringLiteral("Spare"), false);

    QString proposed = QStringLiteral("Work");
    platform::Error error;
    // "Work" is refused because a different tag that carries an item has exactly this name.
    EXPECT_FALSE(home->validateName(&proposed, &error));
    EXPECT_EQ(error.domain(), CVTag::CVTagErrorDomain);
    EXPECT_EQ(error.code(), 1000);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("A tag with that name already exists."));
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("Enter a new name for the tag."));

    proposed = QStringLiteral("work"); // case-sensitive: another name
    EXPECT_TRUE(home->validateName(&proposed));
    // A null name is accepted, but validateName writes the tag's present name back through the
    // pointer, so a caller must use the string as it stands after the call.
    proposed = QString();
    EXPECT_TRUE(home->validateName(&proposed));
    EXPECT_EQ(proposed, QStringLiteral("Home"));

    proposed = QStringLiteral("Spare");
    // Validation alone has a side effect: the unused "Spare" is deleted here, although home is not
    // renamed until setName below.
    EXPECT_TRUE(home->validateName(&proposed));
    EXPECT_TRUE(unused->isDeleted());
    EXPECT_FALSE(work->isDeleted());

    // A rename reaches the members' tag text.
    CVItem* member = home->items().first();
    home->setName(QStringLiteral("Spare"));
    EXPECT_EQ(member->tagsString(), QStringLiteral("Spare"));
}

TEST_F(TagTest, LabelsAreRedAtFirstAndKeepTheirColourAsAnArchive)
{
    newLibrary();
    auto* label = insert<CVLabel>(QStringLiteral("Label"));
    const QColor red = label->color();
    EXPECT_GT(red.redF(), 0.9);
    EXPECT_LT(red.greenF(), 0.6);
    // Comparing rgba() looks at eight bits per channel, so a tiny rounding difference in the
    // archived components would not count.
    EXPECT_EQ(CVLabel::unarchivedColor(label->colorData()).rgba(), red.rgba());

    // The returned reference is to a list that fills as notifications arrive, so recording has to
    // begin before the first change.
    QList<QVariantMap>& colourChanges = record(CVLabel::CVLabelColorDidChangeNotification);
    label->setColor(QColor(Qt::blue));
    EXPECT_EQ(CVLabel::unarchivedColor(label->colorData()), QColor(Qt::blue));
    label->setColorData(QByteArray());
    EXPECT_FALSE(label->color().isValid());
    // One change came from setting blue and one from the empty archive, which clears the colour to
    // an invalid one.
    EXPECT_EQ(colourChanges.size(), 2);

    // A label colour survives the store.
    label->setColor(QColor(Qt::green));
    save();
    reopen();
    const QList<CVLabel*> labels = fetchAll<CVLabel>(QStringLiteral("Label"));
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->color(), QColor(Qt::green));

    // A rename refreshes the members' label name, then tells.
    CVItem* member = item();
    labels.first()->addItemsObject(member);
    QList<QVariantMap>& renames = record(CVLabel::CVLabelNameDidChangeNotification);
    labels.first()->setName(QStringLiteral("Urgent"));
    EXPECT_EQ(renames.size(), 1);
    EXPECT_EQ(member->labelName(), QStringLiteral("Urgent"));
}

TEST_F(TagTest, ImportGroupsAreNamedByWholeCalendarDays)
{
    // The day before the first of a month, and of a year, is yesterday.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    struct Row {
        QDateTime imported, now;
        const char* when;
    };
    // Elapsed time cannot decide the wording: the second row spans 15 minutes and the third 25
    // hours, and both are yesterday, while the last spans 24 hours and 2 minutes but crosses two
    // midnights and so reads "on".
    const Row rows[] = {
        {QDateTime(QDate(2026, 3, 4), QTime(10, 15), zone), QDateTime(QDate(2026, 3, 4), QTime(23, 59), zone), "today at "},
        {QDateTime(QDate(2026, 2, 28), QTime(23, 50), zone), QDateTime(QDate(2026, 3, 1), QTime(0, 5), zone), "yesterday at "},
        {QDateTime(QDate(2025, 12, 31), QTime(8, 0), zone), QDateTime(QDate(2026, 1, 1), QTime(9, 0), zone), "yesterday at "},
        {QDateTime(QDate(2026, 3, 2), QTime(23, 59), zone), QDateTime(QDate(2026, 3, 4), QTime(0, 1), zone), "on "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.when);
        platform::ManualClock clock(row.imported);
        // The group is created while the clock shows the import time, and its name is read only
        // after the clock has moved to now, since the wording depends on both moments.
        platform::Clock::setCurrent(&clock);
        auto* group = insert<CVImportGroup>(QStringLiteral("ImportGroup"));
        group->setDataType(CVImportGroup::FileDataType);
        group->addItems({item(), item(), item()});
        clock.setNow(row.now);
        // Only the beginning is compared; the time or date that follows is left unchecked.
        EXPECT_TRUE(group->name().startsWith(QStringLiteral("3 files ") + QLatin1String(row.when))) << group->name().toStdString();
        platform::Clock::setCurrent(nullptr);
    }
}

TEST_F(TagTest, RecentImportsKeepTheLimitAndAnEmptiedImportGroupGoes)
{
    CVLibrary* library = newLibrary();
    CVRecentImportsGroup* recent = library->recentImportsGroup();
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->maxImports(), CVRecentImportsGroup::DefaultMaxImports);
    save();

    platform::ManualClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
    platform::Clock::setCurrent(&clock);
    QList<CVImportGroup*> groups;
    QList<CVItem*> items;
    for (int i = 0; i < recent->maxImports(); ++i) {
        // Groups are a minute apart, so which one is oldest is never in doubt.
        clock.setNow(clock.now().addSecs(60));
        auto* group = insert<CVImportGroup>(QStringLiteral("ImportGroup"));
        items << item();
        group->addItems({items.last()});
        recent->addImportGroupsObject(group);
        groups << group;
    }
    save();
    // Recording starts once the group is full, so the list holds just what the one extra import
    // causes.
    QList<QVariantMap>& changes = record(CVRecentImportsGroup::CVRecentImportGroupDidChangeNotification);
    clock.setNow(clock.now().addSecs(60));
    auto* eleventh = insert<CVImportGroup>(QStringLiteral("ImportGroup"));
    eleventh->addItems({item()});
    recent->addImportGroupsObject(eleventh);
    platform::Clock::setCurrent(nullptr);

    EXPECT_EQ(recent->importGroups().size(), recent->maxImports());
    EXPECT_TRUE(groups.first()->isDeleted()) << "exactly the oldest went";
    EXPECT_FALSE(groups[1]->isDeleted());
    // Going over the limit gives two notifications, the removal of the oldest group first and then
    // the insertion of the new one.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[0].contains(CVRecentImportsGroup::CVDeletedImportGroupsKey));
    EXPECT_TRUE(changes[1].contains(CVRecentImportsGroup::CVInsertedImportGroupsKey));
    EXPECT_FALSE(recent->items().contains(items.first())) << "its item left the recent imports with it";

    // Lowering the limit drops older groups at once, without waiting for another import. Unlike
    // the removal above, it keeps their items among the recent ones.
    recent->setMaxImports(3);
    EXPECT_EQ(recent->orderedImportGroups().size(), 3);
    // The ordered list runs from newest to oldest.
    EXPECT_EQ(recent->orderedImportGroups().first(), eleventh);
    EXPECT_TRUE(recent->items().contains(items[1])) << "a trim leaves the items";

    // The last item leaving an import group takes the group away.
    recent->removeItems(eleventh->items());
    EXPECT_TRUE(eleventh->isDeleted());
    EXPECT_EQ(recent->importGroups().size(), 2);
}

// Tags given to an item reach its stored tag text at once, so a fetch by that text (as smart-group
// rules make) finds it after the save and after the store is read again.
TEST_F(TagTest, TagsAddedToAnItemAreInItsStoredTagTextAtOnce)
{
    newLibrary();
    CVItem* note = item();
    CVTag* work = CVTag::tagWithName(QStringLiteral("Work"), context.get());
    CVTag* asides = CVTag::tagWithName(QStringLiteral("asides"), context.get());
    note->addTags({work, asides});
    // This reads the stored value before any save. The tags were given as Work, asides but are
    // stored in alphabetical order regardless of case; a plain code-unit sort would put the
    // capital W first.
    EXPECT_EQ(note->primitiveValueForKey(QStringLiteral("tagsString")).toString(), QStringLiteral("asides,Work"));
    save();
    reopen();
    // The predicate looks for "Work" anywhere inside the stored text, so it matches "asides,Work"
    // only if that text was written to the store.
    const QList<platform::ManagedObject*> found = context->executeFetchRequest(platform::FetchRequest(
        QStringLiteral("Item"), platform::Predicate::predicateWithFormat(QStringLiteral("tagsString CONTAINS %@"), {QStringLiteral("Work")})));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->primitiveValueForKey(QStringLiteral("tagsString")).toString(), QStringLiteral("asides,Work"));
}
