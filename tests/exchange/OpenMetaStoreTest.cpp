/*
 * Exercises tag lists kept in a file's extended attributes: written under several names with time
 * stamps, mirrored to the desktop's tags, limited in size and recovered from backup records. The
 * fixture supplies a new file and an emptied backup folder, and resets the store's static backup
 * state with it. Reading can write: tagsForPath may copy a newer list over the current name or
 * restore lost attributes, so tests look at the raw attributes after that call. A test must call
 * waitForBackups before it checks that a record exists or is absent.
 */
#include "exchange/CVFileMetadataReader.h"
#include "exchange/CVOpenMetaStore.h"
#include "platform/core/PropertyList.h"
#include "platform/data/ExtendedAttributes.h"
#include "platform/desktop/XdgFileAttributes.h"

#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

using platform::ExtendedAttributes;

namespace {

QString omName(const QString& prefix, const QString& key)
{
    // Nothing is put between the two parts, so the colon in a name such as
    // org.openmetainfo:kMDItemOMUserTags has to be in one of them already.
    return prefix + key;
}

// Every user attribute of the file, without its namespace.
QStringList userAttributeNames(const QString& path)
{
    // A file whose names can't be read gives an empty list, the same answer as a file without
    // attributes.
    QStringList names;
    for (const QString& name : ExtendedAttributes::names(path).value_or(QStringList())) {
        // "user." is five characters, so mid(5) turns user.xdg.tags into xdg.tags. Names of other
        // namespaces are left out.
        if (name.startsWith(QLatin1String("user.")))
            names << name.mid(5);
    }
    return names;
}

void stripAttributes(const QString& path)
{
    // The loop walks a list fetched once beforehand, so removing attributes does not disturb it.
    // Results of the removals are ignored; a name that can't be removed stays.
    for (const QString& name : ExtendedAttributes::names(path).value_or(QStringList()))
        ExtendedAttributes::remove(path, name);
}

// Written with the single composed character U+00E9. Its decomposed form is e followed by U+0301,
// five characters instead of four, so a comparison shows which form was stored.
const QString Cafe = QStringLiteral("Caf\u00e9");

// Files in a folder of the test's own on this machine's disk, which keeps user attributes.
class OpenMetaStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::makeTemporaryFolder(QStringLiteral("openmeta"));
        path = folder + QStringLiteral("/Report.txt");
        test::writeFile(path, "text");
        // Skipping here returns from SetUp and keeps the test body from running, while TearDown
        // still runs.
        if (!ExtendedAttributes::isSupported(path))
            GTEST_SKIP() << "the test folder's file system keeps no user extended attributes";
        // Records left by an earlier test could otherwise restore tags this test never set. The
        // reset follows the removal so that the store starts over from the emptied folder.
        QDir(CVOpenMetaStore::backupBaseFolderPath()).removeRecursively();
        CVOpenMetaStore::resetBackupsForTesting();
    }
    // A backup still being written could otherwise land in the folder after the next SetUp has
    // emptied it.
    void TearDown() override { CVOpenMetaStore::waitForBackups(); }

    QString folder;
    QString path;
};

TEST_F(OpenMetaStoreTest, WritingStoresTheDecomposedListWithoutCaseDuplicatesUnderEveryNameWithItsStamps)
{
    ASSERT_TRUE(CVOpenMetaStore::setTags({QStringLiteral("Work"), QStringLiteral("work"), Cafe}, path));
    // "work" differs from "Work" in case alone, so the first spelling stays and three tags become
    // two.
    const QVariantList expected{QStringLiteral("Work"), Cafe.normalized(QString::NormalizationForm_D)};
    for (const QString& name : {omName(CVOpenMetaStore::SpotlightPrefix, CVOpenMetaStore::UserTagsKey),
                                omName(CVOpenMetaStore::OpenMetaPrefix, CVOpenMetaStore::UserTagsKey),
                                omName(CVOpenMetaStore::OpenMetaPrefix, CVOpenMetaStore::OldUserTagsKey),
                                omName(CVOpenMetaStore::SpotlightPrefix, CVOpenMetaStore::OldUserTagsKey)})
        EXPECT_EQ(CVOpenMetaStore::attributeValue(path, name), QVariant(expected)) << qPrintable(name);
    // The moment of writing isn't known to the test, so the stamps are checked for their type and
    // not for a value.
    for (const QString& name : {omName(CVOpenMetaStore::OpenMetaTimePrefix, CVOpenMetaStore::UserTagsKey),
                                omName(CVOpenMetaStore::OpenMetaPrefix, CVOpenMetaStore::UserTagTimeKey),
                                omName(CVOpenMetaStore::OpenMetaTimePrefix, CVOpenMetaStore::UserTagTimeKey),
                                omName(CVOpenMetaStore::SpotlightPrefix, CVOpenMetaStore::UserTagTimeKey)})
        EXPECT_EQ(CVOpenMetaStore::attributeValue(path, name).metaType().id(), QMetaType::QDateTime) << qPrintable(name);
    // The stored bytes are a binary property list in the user namespace.
    const QByteArray raw = *ExtendedAttributes::value(path, QStringLiteral("user.com.apple.metadata:kMDItemOMUserTags"));
    EXPECT_TRUE(raw.startsWith("bplist00"));
    // The desktop's tags are composed and comma-separated; reading answers the stored list.
    EXPECT_EQ(*ExtendedAttributes::value(path, QStringLiteral("user.xdg.tags")), (QStringLiteral("Work,") + Cafe).toUtf8());
    EXPECT_EQ(CVOpenMetaStore::tagsForPath(path), (QStringList{QStringLiteral("Work"), Cafe.normalized(QString::NormalizationForm_D)}));

    // An empty list stays an empty list; the desktop's tags go.
    ASSERT_TRUE(CVOpenMetaStore::setTags({}, path));
    // The comparison holds only if the answer contains a list. An empty list means the tags were
    // cleared, while std::nullopt, as for the untagged file in the backup test, means no list was
    // found.
    EXPECT_EQ(CVOpenMetaStore::tagsForPath(path), QStringList());
    EXPECT_FALSE(ExtendedAttributes::value(path, QStringLiteral("user.xdg.tags")));
}

TEST_F(OpenMetaStoreTest, AValueOverFourKilobytesIsRefusedBeforeTheFileIsTouched)
{
    // One string whose list encodes to exactly n bytes.
    const auto listOfSize = [](qint64 size) {
        // Trying lengths spares the test from knowing the encoder's overhead. An overhead of up to
        // 96 bytes is covered, since 4000 + 96 = 4096; if no length fits, the empty list returned
        // below trips the assertions before first() is called on it.
        for (int length = 4000; length < 4100; ++length) {
            const QVariantList list{QString(length, u'a')};
            if (platform::PropertyList::toData(list, platform::PropertyListFormat::Binary).size() == size)
                return list;
        }
        return QVariantList();
    };
    const QVariantList tooBig = listOfSize(4097);
    const QVariantList largest = listOfSize(4096);
    ASSERT_FALSE(tooBig.isEmpty());
    ASSERT_FALSE(largest.isEmpty());
    // Gives the refused write something to damage: the list and its stamp must still be there
    // afterwards.
    ASSERT_TRUE(CVOpenMetaStore::setTags({QStringLiteral("Kept")}, path));
    const QString listName = omName(CVOpenMetaStore::SpotlightPrefix, CVOpenMetaStore::UserTagsKey);

    platform::Error error;
    // The string is passed as the sole tag, so setTags has to encode the same one-element list
    // that was measured at 4097 bytes, one over the limit.
    EXPECT_FALSE(CVOpenMetaStore::setTags({tooBig.first().toString()}, path, &error));
    EXPECT_EQ(error.domain(), CVOpenMetaStore::ErrorDomain);
    EXPECT_EQ(error.code(), CVOpenMetaStore::TooBigError);
    EXPECT_EQ(CVOpenMetaStore::attributeValue(path, listName), QVariant(QVariantList{QStringLiteral("Kept")}));
    EXPECT_TRUE(CVOpenMetaStore::attributeValue(path, omName(CVOpenMetaStore::OpenMetaPrefix, CVOpenMetaStore::UserTagTimeKey)).isValid());

    // 4096 bytes pass the size check; whether the file system has room for them is its own answer.
    platform::Error largestError;
    // Both outcomes are accepted because the room for attributes depends on the file system; ext4,
    // for one, normally limits them to a block. A refusal must then carry the system's ENOSPC and
    // not the store's own TooBigError.
    if (!CVOpenMetaStore::setAttributeValue(path, listName, largest, &largestError)) {
        EXPECT_EQ(largestError.domain(), ExtendedAttributes::ErrorDomain);
        EXPECT_EQ(largestError.code(), ENOSPC);
    } else {
        EXPECT_EQ(CVOpenMetaStore::attributeValue(path, listName), QVariant(largest));
    }
}

TEST_F(OpenMetaStoreTest, ANewerListUnderTheOlderNameIsReadAndCopiedOver)
{
    // Starting 100 seconds back keeps even the later stamps, base + 1 and base + 2, in the past.
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-100);
    const QVariantList older{QStringLiteral("Old")};
    const QVariantList newer{QStringLiteral("New"), QStringLiteral("Other")};
    struct Case {
        int secondsLater;
        QVariant expected;
    };
    // The older name has to lead by more than one second to win. With stamps 2 seconds apart the
    // newer list is answered; with 1 second between them the list under the current name stands.
    for (const Case& c : {Case{2, newer}, Case{1, older}}) {
        // The read in the previous round may have rewritten the list and its stamps, so each round
        // builds its attributes from nothing.
        stripAttributes(path);
        using S = CVOpenMetaStore;
        ASSERT_TRUE(S::setAttributeValue(path, omName(S::OpenMetaPrefix, S::UserTagsKey), older));
        ASSERT_TRUE(S::setAttributeValue(path, omName(S::SpotlightPrefix, S::UserTagsKey), older));
        ASSERT_TRUE(S::setAttributeValue(path, omName(S::OpenMetaTimePrefix, S::UserTagsKey), base));
        ASSERT_TRUE(S::setAttributeValue(path, omName(S::OpenMetaPrefix, S::OldUserTagsKey), newer));
        ASSERT_TRUE(S::setAttributeValue(path, omName(S::OpenMetaTimePrefix, S::OldUserTagsKey), base.addSecs(c.secondsLater)));
        // Both sides become variant lists, since the read answers a string list and the case holds
        // a QVariantList.
        EXPECT_EQ(QVariant(S::tagsForPath(path).value_or(QStringList())).toList(), c.expected.toList()) << c.secondsLater;
        // Has to follow the read above, which does the copying: in the first case the current name
        // held "Old" until then.
        EXPECT_EQ(S::attributeValue(path, omName(S::OpenMetaPrefix, S::UserTagsKey)), c.expected) << c.secondsLater;
    }
}

// Follows one record from writing to recovery. Restoring is triggered by tagsForPath when it finds
// no list, so every check of restored attributes comes after such a read.
TEST_F(OpenMetaStoreTest, AFileThatLostItsAttributesGetsThemBackFromItsBackup)
{
    ASSERT_TRUE(CVOpenMetaStore::setTags({QStringLiteral("Work"), QStringLiteral("Home")}, path));
    CVOpenMetaStore::waitForBackups();
    const QString record = QDir(CVOpenMetaStore::monthFolderPath(0)).filePath(CVOpenMetaStore::backupFileName(path));
    ASSERT_TRUE(QFileInfo::exists(record)) << qPrintable(record);
    const QVariantMap backup = platform::PropertyList::fromFile(record).toMap();
    EXPECT_EQ(backup.value(QStringLiteral("bu_path")).toString(), path);
    EXPECT_TRUE(backup.value(QStringLiteral("bu_date")).toDateTime().isValid());
    EXPECT_FALSE(backup.value(QStringLiteral("bu_alias")).toByteArray().isEmpty());
    const QVariantMap attributes = backup.value(QStringLiteral("omDict")).toMap();
    // Keys in the record carry no "user." in front, unlike the raw names on disk.
    EXPECT_EQ(attributes.value(QStringLiteral("org.openmetainfo:kMDItemOMUserTags")),
              QVariant(QVariantList{QStringLiteral("Work"), QStringLiteral("Home")}));
    EXPECT_FALSE(attributes.contains(QStringLiteral("xdg.tags"))) << "only the convention's own attributes";

    stripAttributes(path);
    // This read finds the file bare, takes the list from the record and writes the attributes
    // back, which the next two checks rely on.
    EXPECT_EQ(CVOpenMetaStore::tagsForPath(path), (QStringList{QStringLiteral("Work"), QStringLiteral("Home")}));
    EXPECT_TRUE(userAttributeNames(path).contains(QStringLiteral("org.openmetainfo.time:kMDItemOMUserTags")));
    EXPECT_EQ(platform::XdgFileAttributes::keywords(path), (QStringList{QStringLiteral("Work"), QStringLiteral("Home")}))
        << "the desktop tags come back beside the list";

    // Desktop tags another program set after the loss are its own and stay.
    stripAttributes(path);
    ASSERT_TRUE(platform::XdgFileAttributes::setKeywords(path, {QStringLiteral("Travel")}));
    EXPECT_EQ(CVOpenMetaStore::tagsForPath(path), (QStringList{QStringLiteral("Work"), QStringLiteral("Home")}));
    EXPECT_EQ(platform::XdgFileAttributes::keywords(path), QStringList{QStringLiteral("Travel")});

    // A record of a file that only has the same name elsewhere is not this file's.
    const QString other = folder + QStringLiteral("/elsewhere");
    QDir().mkpath(other);
    test::writeFile(other + QStringLiteral("/Report.txt"), "other");
    // The two files share the first hash of their record names, as both are called Report.txt, but
    // their folders give different second hashes.
    EXPECT_EQ(CVOpenMetaStore::tagsForPath(other + QStringLiteral("/Report.txt")), std::nullopt);
}

TEST_F(OpenMetaStoreTest, NoBackupsPleaseSwitchesBackupsOff)
{
    // SetUp removed the whole backup folder, so it must be made again before the marker file can
    // be put in it.
    QDir().mkpath(CVOpenMetaStore::backupBaseFolderPath());
    test::writeFile(QDir(CVOpenMetaStore::backupBaseFolderPath()).filePath(CVOpenMetaStore::NoBackupsFileName), "");
    // Called once the marker exists, so that the store starts over with it in place.
    CVOpenMetaStore::resetBackupsForTesting();
    ASSERT_TRUE(CVOpenMetaStore::setTags({QStringLiteral("Work")}, path));
    CVOpenMetaStore::waitForBackups();
    // The wait above gives this absence its meaning: a record merely late would otherwise look
    // like one not written.
    EXPECT_FALSE(QFileInfo::exists(QDir(CVOpenMetaStore::monthFolderPath(0)).filePath(CVOpenMetaStore::backupFileName(path))));
    QFile::remove(QDir(CVOpenMetaStore::backupBaseFolderPath()).filePath(CVOpenMetaStore::NoBackupsFileName));
    // The backup state is shared by the whole process, so backups are switched on again for tests
    // that run later.
    CVOpenMetaStore::resetBackupsForTesting();
}

// Pins the names exactly, because a record is found again by computing its name from the path: a
// changed hash or shortening would orphan existing records.
TEST(OpenMetaBackupNames, NamesAreTheShortenedFileNameAndTwoElfHashes)
{
    // Each step shifts the hash left by four bits and adds a byte: 97, then 97 * 16 + 98 = 1650,
    // then 1650 * 16 + 99 = 26499.
    EXPECT_EQ(CVOpenMetaStore::elfHash(QStringLiteral("abc")), 26499u);
    // In UTF-8 the letter is C3 A9, added as -61 and -87. Unsigned bytes, 195 and 169, would give
    // the small value 3289 instead.
    EXPECT_EQ(CVOpenMetaStore::elfHash(QStringLiteral("\u00e9")), 268431913u) << "bytes taken as signed";
    // The first number is the hash of "abc", the second that of "/tmp/some/folder" without a
    // closing slash.
    EXPECT_EQ(CVOpenMetaStore::backupFileName(QStringLiteral("/tmp/some/folder/abc")),
              QStringLiteral("abc__26499__113205890.omback"));
    // Of these 52 characters the first 20 and the last 20 are kept, which drops "-MIDDLE-klmn" and
    // saves the extension.
    const QString longName = QStringLiteral("0123456789abcdefghij-MIDDLE-klmnopqrstuvwxyz0123.txt");
    EXPECT_TRUE(CVOpenMetaStore::backupFileName(QStringLiteral("/a/") + longName)
                    .startsWith(QStringLiteral("0123456789abcdefghijopqrstuvwxyz0123.txt__")));
}

TEST(OpenMetaWithoutAttributes, AFileSystemWithoutExtendedAttributesReadsAsUntaggedAndRefusesWrites)
{
    const QString path = QStringLiteral("/proc/version");
    platform::Error probe;
    // The probe must fail with ENOTSUP in particular. A refusal for another reason, such as
    // missing permission, would not show how a file system without attributes is handled.
    if (ExtendedAttributes::setValue(path, QStringLiteral("user.probe"), "1", &probe) || probe.code() != ENOTSUP)
        GTEST_SKIP() << "/proc here does not refuse user extended attributes";
    platform::Error error;
    // Reading treats the missing support as "no tags" and leaves the error null, while the write
    // below must report it. That lets both calls share one error object.
    EXPECT_EQ(CVOpenMetaStore::tagsForPath(path, &error), std::nullopt);
    EXPECT_TRUE(error.isNull()) << qPrintable(error.description());
    EXPECT_FALSE(CVOpenMetaStore::setTags({QStringLiteral("Work")}, path, &error));
    EXPECT_EQ(error.domain(), ExtendedAttributes::ErrorDomain);
    EXPECT_EQ(error.code(), ENOTSUP);
}

TEST_F(OpenMetaStoreTest, ImportReadsTheTagListAndTheDesktopTagsComposedAndOnce)
{
    ASSERT_TRUE(CVOpenMetaStore::setTags({Cafe, QStringLiteral("Work")}, path));
    // Another desktop program added a keyword; the decomposed list and the composed keyword are one tag.
    ASSERT_TRUE(platform::XdgFileAttributes::setKeywords(path, {Cafe, QStringLiteral("Travel")}));
    // "Café" comes from both sources and is answered once, in composed form. "Work" was given to
    // the list and "Travel" to the keywords alone, and the list's tags come first.
    EXPECT_EQ(CVFileMetadataReader::tagsForPath(path), (QStringList{Cafe, QStringLiteral("Work"), QStringLiteral("Travel")}));
}

} // namespace
