/*
 * Checks that the keyed archive of a predecessor library is read into the right ZYM objects, and
 * that its codes and keys map onto the program's own. A fixture supplies a known catalogue,
 * ZYMArchiveReader reads it back from a file, and the tests compare the objects or, for a refused
 * archive, the failure kind and the error. The bad archives are mostly made from the fixture's
 * data, by cutting it or by editing its property list and encoding it again. The mapping and file
 * name tests need no archive: they call static functions or fill one rule or item by hand.
 */
#include "exchange/ZYMArchiveReader.h"
#include "exchange/ZYMCategory.h"
#include "exchange/ZYMGroup.h"
#include "exchange/ZYMItem.h"
#include "exchange/ZYMLibrary.h"
#include "exchange/ZYMRuleSet.h"
#include "exchange/ZYMRuleValue.h"
#include "exchange/ZYMSmartGroup.h"
#include "platform/core/PropertyList.h"
#include "platform/data/KeyedArchiver.h"

#include "tests/exchange/ZYMLibraryFixture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

class ZYMArchiveTest : public ::testing::Test {
protected:
    // "ZYM Files" is only appended to the path here, not created, so writeArchive relies on
    // test::writeFile to make the folder.
    void SetUp() override { folder = test::makeTemporaryFolder(QStringLiteral("zym")) + QStringLiteral("/ZYM Files"); }

    // The path is fixed, so in a loop over cases a later archive has to replace the one before it.
    QString writeArchive(const QByteArray& data)
    {
        const QString path = folder + QStringLiteral("/ZYM Library");
        test::writeFile(path, data);
        return path;
    }

    QString folder;
};

TEST_F(ZYMArchiveTest, TheCatalogueReadsBackWithEveryObjectAndSharedObjectsStayOne)
{
    ZYMLibraryFixture fixture;
    const QString path = fixture.write(folder);
    ZYMArchiveReader reader;
    platform::Error error;
    ZYMLibrary* library = reader.readLibraryAtPath(path, &error);
    ASSERT_TRUE(library) << error.description().toStdString();
    EXPECT_EQ(library->version(), 120);
    // Sizes are asserted where an index follows: ASSERT_EQ leaves the test at once, so a short
    // list is not indexed past its end.
    ASSERT_EQ(library->categories().size(), 2);
    EXPECT_EQ(library->categories()[0]->name(), QStringLiteral("Work"));
    EXPECT_EQ(library->categories()[0]->color(), QColor(255, 0, 0));
    EXPECT_EQ(library->categories()[1]->name(), QStringLiteral("Home"));
    // The reader keeps tag names untrimmed; trimming is left to the import. The expected order is
    // sorted: at the third character the blank name has a space, which comes before the "g" of "
    // gamma ", and both come before "alpha".
    EXPECT_EQ(library->allTags().keys(), (QStringList{QStringLiteral("   "), QStringLiteral("  gamma "), QStringLiteral("alpha")}));

    ASSERT_TRUE(library->libraryGroup());
    EXPECT_EQ(library->libraryGroup()->className(), QStringLiteral("ZYMLibraryGroup"));
    ASSERT_EQ(library->libraryGroup()->items().size(), 5);
    ZYMItem* note = library->libraryGroup()->items()[0];
    EXPECT_EQ(note->itemType(), 1);
    EXPECT_EQ(note->filename(), QStringLiteral("Meeting.rtfd"));
    EXPECT_EQ(note->libraryFilename(), QStringLiteral("Notes/Meeting.rtfd"));
    // Two pointers are compared, so a second category with the same name and colour would fail
    // here. The import depends on this identity when it has to find the label made for a category.
    EXPECT_EQ(note->category(), library->categories()[0]) << "the item's category is the library's";
    EXPECT_EQ(note->tags(), (QStringList{QStringLiteral("alpha"), QStringLiteral(" spaced ")}));
    EXPECT_EQ(note->rating(), 4.0);
    EXPECT_EQ(note->comments(), QStringLiteral("minutes"));
    EXPECT_EQ(library->libraryGroup()->items()[3]->libraryFilename(), QStringLiteral("Documents/Odd.txt"));
    EXPECT_EQ(library->libraryGroup()->items()[3]->corvaleItemType(), 2);
    ASSERT_TRUE(library->trashGroup());
    EXPECT_EQ(library->trashGroup()->className(), QStringLiteral("ZYMTrashGroup"));
    EXPECT_EQ(library->trashGroup()->items().size(), 2);

    ASSERT_EQ(library->groups().size(), 5);
    ZYMGroup* projects = library->groups()[2];
    EXPECT_EQ(projects->groupType(), 3);
    EXPECT_EQ(projects->name(), QStringLiteral("Projects"));
    ASSERT_EQ(projects->items().size(), 4);
    EXPECT_EQ(projects->items()[0], note) << "an item in a group and in the library group is one object";
    // A group can hold an item that lies in the trash, and that item too must be the trash's own
    // object.
    EXPECT_EQ(projects->items()[2], library->trashGroup()->items()[0]);
    EXPECT_EQ(library->groups()[3]->className(), QStringLiteral("ZYMLastImportGroup"));

    // The archived class name and the C++ type differ here: a "ZYMStandardSmartGroup" is read into
    // a ZYMSmartGroup, and className() still gives the name from the archive.
    auto* smart = dynamic_cast<ZYMSmartGroup*>(library->groups()[4]);
    ASSERT_TRUE(smart);
    EXPECT_EQ(smart->className(), QStringLiteral("ZYMStandardSmartGroup"));
    ASSERT_TRUE(smart->ruleSet());
    EXPECT_TRUE(smart->ruleSet()->matchAll());
    const QList<ZYMRuleValue*> rules = smart->ruleSet()->ruleValues();
    ASSERT_EQ(rules.size(), fixture.rules.size());
    EXPECT_EQ(platform::toObject(rules[1]->value()), library->categories()[0]) << "a rule's category is the library's";
    EXPECT_EQ(rules[3]->value().toDateTime(), ZYMLibraryFixture::ruleDate());
    EXPECT_EQ(rules[2]->value().toLongLong(), 3);

    // Note attributes are not part of the catalogue. They lie in a file inside the note's own
    // folder, which the fixture wrote beside the archive, and a static function reads them without
    // a reader object.
    const std::optional<CVNoteAttributes> attributes =
        ZYMArchiveReader::noteAttributesAtPath(folder + QStringLiteral("/Notes/Meeting.rtfd/NoteAttributes"));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->fileVersion, 1200);
    EXPECT_EQ(attributes->backgroundColor, QColor(255, 255, 200));
    EXPECT_TRUE(attributes->rulerVisible);
    EXPECT_EQ(attributes->windowFrame, QRectF(10, 20, 500, 400));
    EXPECT_EQ(attributes->selectedChars.location, 3u);
    EXPECT_EQ(attributes->selectedChars.length, 4u);
    // A file that holds no attributes gives an empty optional, not attributes with default values.
    EXPECT_FALSE(ZYMArchiveReader::noteAttributesAtPath(folder + QStringLiteral("/Documents/Report.txt")));
}

TEST_F(ZYMArchiveTest, CodeTablesMapOntoTheProgramsTypesKeysAndConditions)
{
    struct TypeCase {
        int code;
        int type;
        const char* folder;
    };
    // Codes 1 to 6 keep their number and differ in their folder. The last three cases lie just
    // outside that range: 0, 7 and -1 all fall back to type 2 in "Documents", so an item with an
    // unknown code still has a type and a folder.
    for (const TypeCase& c : {TypeCase{1, 1, "Notes"}, TypeCase{2, 2, "Documents"}, TypeCase{3, 3, "Images"},
                              TypeCase{4, 4, "Sounds"}, TypeCase{5, 5, "Movies"}, TypeCase{6, 6, "Bookmarks"},
                              TypeCase{0, 2, "Documents"}, TypeCase{7, 2, "Documents"}, TypeCase{-1, 2, "Documents"}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ZYMItem::corvaleItemTypeForZYMItemType(c.code), c.type);
        EXPECT_EQ(ZYMItem::typeFolderNameForZYMItemType(c.code), QString::fromLatin1(c.folder));
    }
    struct ConditionCase {
        int code;
        unsigned condition;
    };
    // The codes fall into runs: 1 to 6 stay as they are, 7 to 10 become 100 to 103 and 11 to 12
    // become 200 to 201, so 9 gives 100 + (9 - 7) = 102. Code 0 and codes outside the table, such
    // as 13 and -4, give 3.
    for (const ConditionCase& c : {ConditionCase{0, 3}, ConditionCase{1, 1}, ConditionCase{2, 2}, ConditionCase{3, 3},
                                   ConditionCase{4, 4}, ConditionCase{5, 5}, ConditionCase{6, 6}, ConditionCase{7, 100},
                                   ConditionCase{8, 101}, ConditionCase{9, 102}, ConditionCase{10, 103}, ConditionCase{11, 200},
                                   ConditionCase{12, 201}, ConditionCase{13, 3}, ConditionCase{-4, 3}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ZYMRuleValue::corvaleConditionTypeForZYMConditionType(c.code), c.condition);
    }
    struct KeyCase {
        const char* key;
        const char* mapped;
        int valueType;
    };
    // Of these keys "category" alone is renamed, to "label". A key the table does not know passes
    // through unchanged with value type 1.
    for (const KeyCase& c : {KeyCase{"category", "label", 4}, KeyCase{"itemType", "itemType", 4}, KeyCase{"name", "name", 1},
                             KeyCase{"filename", "filename", 1}, KeyCase{"fileExtension", "fileExtension", 1},
                             KeyCase{"dateCreated", "dateCreated", 2}, KeyCase{"dateModified", "dateModified", 2},
                             KeyCase{"rating", "rating", 6}, KeyCase{"comments", "comments", 7},
                             KeyCase{"tagsString", "tagsString", 8}, KeyCase{"somethingElse", "somethingElse", 1}}) {
        SCOPED_TRACE(c.key);
        // The rule is new in each round and has nothing but its key set, so the value type must
        // follow from the key and not from a stored value.
        ZYMRuleValue rule;
        rule.setKeyString(QString::fromLatin1(c.key));
        EXPECT_EQ(rule.corvaleKeyString(), QString::fromLatin1(c.mapped));
        EXPECT_EQ(rule.corvaleValueType(), c.valueType);
    }
}

// A refused archive must leave nothing behind: no library returned, none held by the reader, and
// an error that names the file.
TEST_F(ZYMArchiveTest, DamagedCyclicAndForeignArchivesReadNothing)
{
    ZYMLibraryFixture fixture;
    const QByteArray good = fixture.archivedData();
    struct Case {
        const char* name;
        QByteArray data;
        ZYMArchiveReader::Failure failure;
    };
    QList<Case> cases;
    cases << Case{"truncated", good.left(good.size() / 2), ZYMArchiveReader::Failure::Unreadable};
    cases << Case{"not an archive", QByteArray("plain text, not a catalogue"), ZYMArchiveReader::Failure::Unreadable};
    cases << Case{"empty", QByteArray(), ZYMArchiveReader::Failure::Unreadable};
    {
        // A rule whose value is its own smart group: the archive refers back into an object being read.
        ZYMLibraryFixture cyclic;
        // The cycle is built in a fixture of its own, so the data in "good" stays free of it for
        // the cases that follow.
        cyclic.ruleSet->ruleValues()[0]->setValue(platform::fromObject(cyclic.smart));
        cases << Case{"cycle", cyclic.archivedData(), ZYMArchiveReader::Failure::Unreadable};
    }
    {
        // A class the readers do not know, in the catalogue's place of a category.
        QVariantMap archive = platform::PropertyList::fromData(good).toMap();
        // A keyed archive keeps its objects in one flat list, with a class record that the
        // instances refer to. Changing that one record therefore changes the class of all
        // categories. Entries that are not dictionaries give an empty map and are passed over.
        QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
        for (QVariant& object : objects) {
            QVariantMap map = object.toMap();
            if (map.value(QStringLiteral("$classname")).toString() == QLatin1String("ZYMCategory")) {
                map.insert(QStringLiteral("$classname"), QStringLiteral("ZYMEvilCategory"));
                // The class name and the class chain are both replaced, so "ZYMCategory" remains
                // in neither.
                map.insert(QStringLiteral("$classes"), QVariantList{QStringLiteral("ZYMEvilCategory"), QStringLiteral("NSObject")});
                object = map;
            }
        }
        // Qt's containers hold values, so the edited map had to be put back into its entry, and
        // the list now has to be put back into the archive.
        archive.insert(QStringLiteral("$objects"), objects);
        cases << Case{"unknown class", platform::PropertyList::toData(archive, platform::PropertyListFormat::Binary),
                      ZYMArchiveReader::Failure::UnknownClass};
    }
    // The unchanged data goes through the same loop, which shows that the refusals come from the
    // damage and not from the way the cases are written and read.
    cases << Case{"control: the fixture reads", good, ZYMArchiveReader::Failure::None};
    {
        // An object of a known class where another is due: the items' class record names categories.
        QVariantMap archive = platform::PropertyList::fromData(good).toMap();
        QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
        for (QVariant& object : objects) {
            QVariantMap map = object.toMap();
            if (map.value(QStringLiteral("$classname")).toString() == QLatin1String("ZYMItem")) {
                // This class is a known one, so looking it up succeeds. The archive fails later,
                // because a category stands where an item is expected, and the failure is
                // Unreadable and not UnknownClass.
                map.insert(QStringLiteral("$classname"), QStringLiteral("ZYMCategory"));
                map.insert(QStringLiteral("$classes"), QVariantList{QStringLiteral("ZYMCategory"), QStringLiteral("NSObject")});
                object = map;
            }
        }
        archive.insert(QStringLiteral("$objects"), objects);
        cases << Case{"wrong class", platform::PropertyList::toData(archive, platform::PropertyListFormat::Binary),
                      ZYMArchiveReader::Failure::Unreadable};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeArchive(c.data);
        // A new reader for each case, so that library() cannot return what an earlier case read.
        ZYMArchiveReader reader;
        platform::Error error;
        ZYMArchiveReader::Failure failure = ZYMArchiveReader::Failure::None;
        ZYMLibrary* library = reader.readLibraryAtPath(path, &error, &failure);
        EXPECT_EQ(failure, c.failure);
        if (c.failure == ZYMArchiveReader::Failure::None) {
            EXPECT_TRUE(library);
        } else {
            EXPECT_FALSE(library);
            EXPECT_FALSE(reader.library());
            EXPECT_FALSE(error.isNull());
            EXPECT_EQ(error.filePath(), path);
        }
    }
    ZYMArchiveReader reader;
    // The error and failure arguments may be left out; a missing file then simply gives null.
    EXPECT_FALSE(reader.readLibraryAtPath(folder + QStringLiteral("/nothing here")));
}

TEST_F(ZYMArchiveTest, AnItemsFileNameMustBeOnePlainComponent)
{
    struct Case {
        const char* name;
        bool plain;
    };
    // "..hidden" counts as plain: "." and ".." are refused as whole names, not as the start of
    // one. A separator or an empty name is refused as well.
    for (const Case& c : {Case{"Report.txt", true}, Case{"../x", false}, Case{"..", false}, Case{".", false},
                          Case{"a/b", false}, Case{"", false}, Case{"..hidden", true}}) {
        SCOPED_TRACE(c.name);
        ZYMItem item;
        item.setFilename(QString::fromUtf8(c.name));
        EXPECT_EQ(item.isPlainFilename(), c.plain);
    }
}

} // namespace
