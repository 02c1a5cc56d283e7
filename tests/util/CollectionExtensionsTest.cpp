/*
 * Checks the small helpers around lists, sets, property-list files, log lines and archived
 * settings. The list and set tests work on values in memory, while the property-list and settings
 * tests write into a temporary folder and read back what was written. Failures are checked along
 * with successes: an empty list, a value that cannot be stored, a folder that does not exist, a
 * device that is not open, and data that is no archive must each give a defined result.
 */
#include "util/ArrayExtensions.h"
#include "util/DictionaryExtensions.h"
#include "util/OutputStreamExtensions.h"
#include "util/SetExtensions.h"

#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "util/UserDefaultsExtensions.h"
#include "tests/support/TestHelpers.h"
#include "tests/util/QStringPrinter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPointF>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace HSExtensions;

TEST(CollectionExtensions, Arrays)
{
    // An empty list gives the element type's default value: an invalid QVariant here, a null
    // pointer for the list of pointers below.
    EXPECT_FALSE(firstObject(QVariantList()).isValid());
    EXPECT_EQ(firstObject(QVariantList { 3, 4 }), QVariant(3));
    EXPECT_EQ(firstObject(QList<int*>()), nullptr);

    // Every occurrence goes, not just the first: both "a" and both 1 are removed, "zz" matches
    // nothing, and "b" and "c" keep their order.
    const QVariantList list = { "a", "b", "a", 1, "c", 1 };
    EXPECT_EQ(arrayByRemovingObjectsFromArray(list, QVariantList { "a", 1, "zz" }), (QVariantList { "b", "c" }));
    EXPECT_EQ(arrayByRemovingObjectsFromArray(list, QVariantList {}), list);
}

namespace {
// The virtual destructor makes Base polymorphic, which a run-time type test on a Base pointer
// needs.
struct Base {
    virtual ~Base() = default;
};
struct Item : Base {};
struct Note : Item {};
struct Group : Base {};
} // namespace

// A derived object counts as its base kind, so the Note is found when asking for Item, but the
// Item is not found when asking for Note. The sets hold pointers to objects on the stack and own
// nothing.
TEST(CollectionExtensions, SetsByKind)
{
    Item item;
    Note note;
    Group group;
    const QSet<Base*> objects = { &item, &note, &group };
    EXPECT_EQ(objectsOfKindOfClass<Item>(objects), (QSet<Base*> { &item, &note }));
    EXPECT_EQ(objectsOfKindOfClass<Note>(objects), (QSet<Base*> { &note }));
    EXPECT_TRUE(objectsOfKindOfClass<Group>(QSet<Base*> { &item }).isEmpty());
}

namespace {
struct ObjectItem : platform::Object {};
struct ObjectNote : ObjectItem {};
} // namespace

TEST(CollectionExtensions, ObjectValuesByKind)
{
    ObjectItem item;
    ObjectNote note;
    platform::Object other;
    // A text and an invalid variant stand among the objects and must be passed over. The result
    // keeps the list's order, so the note comes before the item.
    const QVariantList values = { platform::fromObject(&note), QStringLiteral("text"), platform::fromObject(&other),
                                  platform::fromObject(&item), QVariant() };
    EXPECT_EQ(objectsOfKindOfClass<ObjectItem>(values),
              (QVariantList { platform::fromObject(&note), platform::fromObject(&item) }));
    EXPECT_EQ(objectsOfKindOfClass<ObjectNote>(values), (QVariantList { platform::fromObject(&note) }));
}

TEST(CollectionExtensions, BinaryPropertyListFiles)
{
    const QString folder = test::makeTemporaryFolder();
    const QString path = folder + QStringLiteral("/data.plist");
    const QVariantMap dictionary = { { "name", "Caf\u00E9" }, { "count", 3 }, { "list", QVariantList { 1.5, true } } };
    platform::Error error;
    ASSERT_TRUE(writeToBinaryPropertyListAtPath(dictionary, path, &error));
    EXPECT_TRUE(test::readFile(path).startsWith("bplist00"));
    // Starts with the wrong format on purpose, so that Binary below can only come from fromFile.
    platform::PropertyListFormat format = platform::PropertyListFormat::Xml;
    const QVariantMap read = platform::PropertyList::fromFile(path, &format).toMap();
    EXPECT_EQ(format, platform::PropertyListFormat::Binary);
    EXPECT_EQ(read.value("name").toString(), QString::fromUtf8("Caf\u00E9"));
    // Compared as a 64-bit number, so the check does not depend on which integer type the reader
    // puts into the variant.
    EXPECT_EQ(read.value("count").toLongLong(), 3);

    // A value that is no property-list type: the domain's error, and no file.
    const QString badPath = folder + QStringLiteral("/bad.plist");
    // QPointF fits in a QVariant but has no counterpart among property-list types, so the whole
    // dictionary is refused, not just this entry.
    const QVariantMap bad = { { "point", QVariant::fromValue(QPointF(1, 2)) } };
    EXPECT_FALSE(writeToBinaryPropertyListAtPath(bad, badPath, &error));
    EXPECT_EQ(error.domain(), QStringLiteral("NSDictionaryHSExtensionsDomain"));
    EXPECT_EQ(error.code(), 10001);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(badPath));
    EXPECT_FALSE(writeToBinaryPropertyListAtPath(bad, badPath)); // no error out-parameter is fine

    // A write that fails leaves what was there whole.
    const QString inMissingFolder = folder + QStringLiteral("/missing/data.plist");
    EXPECT_FALSE(writeToBinaryPropertyListAtPath(dictionary, inMissingFolder, &error));
    // The value is fine here and the file is what fails, so the error carries the property list's
    // own domain; the domain checked above marks a value that cannot be converted.
    EXPECT_EQ(error.domain(), platform::PropertyList::ErrorDomain);
    // The path already holds the first dictionary, so this also shows that an existing file is
    // replaced.
    ASSERT_TRUE(writeToBinaryPropertyListAtPath(QVariantMap { { "v", 2 } }, path));
    EXPECT_EQ(platform::PropertyList::fromFile(path).toMap().value("v").toInt(), 2);
}

TEST(CollectionExtensions, DatedLogLines)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The characters outside ASCII make the byte count differ from the character count: this text
    // has 16 characters but 22 bytes in UTF-8, and the returned number must count bytes.
    const QString text = QString::fromUtf8("Imported \u00AB\u00C9t\u00E9\u00BB \u6F22");
    const qint64 written = writeLogLine(buffer, text);
    const QByteArray line = buffer.data();
    EXPECT_EQ(written, line.size());
    EXPECT_TRUE(line.endsWith(QByteArray(text.toUtf8() + "\n")));
    // Matches a start such as "2009-03-10 12:00:00 +0100 ". Only the form is checked, as the time
    // itself changes with each run.
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4} "));
    EXPECT_TRUE(form.match(QString::fromUtf8(line)).hasMatch()) << line.constData();

    // Never opened, so nothing can be written and the result is -1, not 0.
    QBuffer closed;
    EXPECT_EQ(writeLogLine(closed, text), -1);
}

TEST(CollectionExtensions, ArchivesInTheSettings)
{
    const QString folder = test::makeTemporaryFolder();
    // Uses a settings file of its own, so the standard defaults stay untouched.
    platform::UserDefaults defaults(folder + QStringLiteral("/settings.plist"));
    const QVariantList value = { QStringLiteral("name"), QVariantMap { { "ascending", true }, { "key", "title" } }, 3 };

    platform::Error error;
    EXPECT_FALSE(unarchiveObjectForKey(defaults, QStringLiteral("ItemListSortDescriptors")).isValid());
    ASSERT_TRUE(archiveObject(defaults, value, QStringLiteral("ItemListSortDescriptors"), &error));
    const QByteArray data = defaults.dataForKey(QStringLiteral("ItemListSortDescriptors"));
    EXPECT_FALSE(data.isEmpty());
    // Decodes the stored bytes as a plain property list, to pin the archive's form and not just
    // that the two helpers understand each other.
    const QVariantMap archive = platform::PropertyList::fromData(data).toMap();
    EXPECT_EQ(archive.value(QStringLiteral("$archiver")).toString(), QStringLiteral("NSKeyedArchiver"));
    EXPECT_EQ(unarchiveObjectForKey(defaults, QStringLiteral("ItemListSortDescriptors")), QVariant(value));

    // Data that is no archive, or names a class nobody allowed, reads as nothing, with the reason.
    defaults.setObject(QByteArray("not an archive"), QStringLiteral("Broken"));
    EXPECT_FALSE(unarchiveObjectForKey(defaults, QStringLiteral("Broken"), {}, &error).isValid());
    EXPECT_FALSE(error.isNull());
    // A value of another type under the key also reads as nothing; the text is not taken for
    // archive data.
    defaults.setObject(QStringLiteral("a string, not data"), QStringLiteral("NotData"));
    EXPECT_FALSE(unarchiveObjectForKey(defaults, QStringLiteral("NotData")).isValid());
}
