/*
 * Runs several sync replicas against one shared folder and checks that records, files and
 * deletions reach the same end state on every side. A test changes a replica with put or remove,
 * and nothing travels until sync is called, so the order of the sync calls decides who has seen
 * what and which change counts as later. Each client writes numbered change sets under its own
 * folder in clients, while file contents lie in blobs, named by their digest. Other tests write
 * change sets by hand to see what is refused, or drive LocalSyncFolder directly to check its rules
 * for names and writes.
 */
#include "tests/platform/sync/SyncReplica.h"

#include "tests/support/TestHelpers.h"

#include "platform/core/PropertyList.h"
#include "platform/sync/LocalSyncFolder.h"
#include "platform/sync/SyncValues.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace platform;
using synctest::NoteEntity;
using synctest::Replica;
using synctest::TagEntity;

namespace {

QString newFolder(const QString& name)
{
    return test::makeTemporaryFolder(name);
}

// Gives an empty list if the client has no folder yet, which is how a client that never wrote
// anything is recognised. The names are sorted as text, so 10.changes comes before 2.changes; that
// is enough to compare two listings.
QStringList changeSetsOf(const QString& folder, const QString& client)
{
    return QDir(folder + QStringLiteral("/clients/") + client).entryList({QStringLiteral("*.changes")}, QDir::Files, QDir::Name);
}

// Wraps the strings in the variant list form that the list properties tags and folder are stored
// and compared in.
QVariantList list(const QStringList& strings)
{
    QVariantList result;
    for (const QString& text : strings)
        result.append(text);
    return result;
}

} // namespace

// Follows one tag and one note from a to b, then an edit and a deletion back from b to a.
TEST(SyncEngine, RecordsFilesAndDeletionsTravelBetweenTwoLibraries)
{
    const QString folder = newFolder(QStringLiteral("folder"));
    Replica a(newFolder(QStringLiteral("a")), folder);
    Replica b(newFolder(QStringLiteral("b")), folder);
    const QByteArray file(200000, 'x');
    // The value ends in 123 milliseconds, so a format that kept only whole seconds would fail the
    // comparison on b.
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    a.put(QStringLiteral("tag-1"), TagEntity, {{QStringLiteral("name"), QStringLiteral("Work")}});
    a.put(QStringLiteral("note-1"), NoteEntity,
          {{QStringLiteral("title"), QStringLiteral("Minutes")}, {QStringLiteral("count"), 3},
           {QStringLiteral("modified"), modified}, {QStringLiteral("fileSyncData"), file},
           {QStringLiteral("tags"), list({QStringLiteral("tag-1")})}, {QStringLiteral("folder"), list({QStringLiteral("f")})}});

    ASSERT_TRUE(a.sync().ok);
    // The file travels once, as a blob named by its digest.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/blobs/") + SyncValues::digestOf(file)));
    const Replica::Result pulled = b.sync();
    ASSERT_TRUE(pulled.ok) << pulled.error.description().toStdString();
    // One tag and one note, so two records; the blob is not counted as a record.
    EXPECT_EQ(pulled.applied, 2);
    const QVariantMap note = b.value(QStringLiteral("note-1"));
    EXPECT_EQ(note.value(QStringLiteral("title")).toString(), QStringLiteral("Minutes"));
    EXPECT_EQ(note.value(QStringLiteral("count")).toLongLong(), 3);
    EXPECT_EQ(note.value(QStringLiteral("modified")).toDateTime(), modified);
    EXPECT_EQ(note.value(QStringLiteral("fileSyncData")).toByteArray(), file);
    EXPECT_EQ(note.value(QStringLiteral("tags")).toList(), list({QStringLiteral("tag-1")}));
    EXPECT_EQ(note.value(QStringLiteral("folder")).toList(), list({QStringLiteral("f")}));

    // Nothing changed: neither side writes another change set.
    const QStringList before = changeSetsOf(folder, a.engine().clientUuid());
    ASSERT_TRUE(a.sync().ok);
    ASSERT_TRUE(b.sync().ok);
    EXPECT_EQ(changeSetsOf(folder, a.engine().clientUuid()), before);
    // Everything b holds came from a. If b took pulled records for changes of its own, it would
    // write them out again here.
    EXPECT_TRUE(changeSetsOf(folder, b.engine().clientUuid()).isEmpty());

    // An edit and a deletion made on b arrive on a; a removed attribute is removed there too.
    b.put(QStringLiteral("note-1"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("Minutes (final)")}, {QStringLiteral("count"), QVariant()}});
    b.remove(QStringLiteral("tag-1"));
    ASSERT_TRUE(b.sync().ok);
    ASSERT_TRUE(a.sync().ok);
    EXPECT_EQ(a.value(QStringLiteral("note-1")).value(QStringLiteral("title")).toString(), QStringLiteral("Minutes (final)"));
    EXPECT_FALSE(a.value(QStringLiteral("note-1")).contains(QStringLiteral("count")));
    EXPECT_FALSE(a.records.contains(QStringLiteral("tag-1")));
    EXPECT_TRUE(synctest::sameContents(a, b));
}

// Covers two kinds of property: for a single value such as the title the later push wins, while
// lists such as tags are merged member by member.
TEST(SyncEngine, ThreeLibrariesConvergeOnConcurrentEditsAndKeepBothAdditions)
{
    const QString folder = newFolder(QStringLiteral("folder"));
    Replica a(newFolder(QStringLiteral("a")), folder);
    Replica b(newFolder(QStringLiteral("b")), folder);
    Replica c(newFolder(QStringLiteral("c")), folder);
    a.put(QStringLiteral("note"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("Draft")}});
    ASSERT_TRUE(a.sync().ok);
    ASSERT_TRUE(b.sync().ok);
    ASSERT_TRUE(c.sync().ok);

    // The same property edited on a and b; a tag added to the note on a and another on c.
    a.put(QStringLiteral("note"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("From A")},
                                                 {QStringLiteral("tags"), list({QStringLiteral("ta")})}});
    b.put(QStringLiteral("note"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("From B")}});
    c.put(QStringLiteral("note"), NoteEntity, {{QStringLiteral("tags"), list({QStringLiteral("tc")})}});
    // The replicas sync in the order a, b, c. When b syncs, a's change set is already there, so b
    // meets the conflict; c then finds both and adds its own tag.
    const Replica::Result ra = a.sync();
    const Replica::Result rb = b.sync();
    const Replica::Result rc = c.sync();
    ASSERT_TRUE(ra.ok && rb.ok && rc.ok);
    // A second round for a and b, since neither had seen c's tag when it synced. c went last and
    // already has everything.
    ASSERT_TRUE(a.sync().ok);
    ASSERT_TRUE(b.sync().ok);

    EXPECT_TRUE(synctest::sameContents(a, b));
    EXPECT_TRUE(synctest::sameContents(b, c));
    // b pushed later, so its value wins everywhere; a's value is reported, not dropped in silence.
    EXPECT_EQ(a.value(QStringLiteral("note")).value(QStringLiteral("title")).toString(), QStringLiteral("From B"));
    // Both puts started from a note without tags, so each list is one addition. Taking the later
    // list whole would have lost ta.
    EXPECT_EQ(a.value(QStringLiteral("note")).value(QStringLiteral("tags")).toList(), list({QStringLiteral("ta"), QStringLiteral("tc")}));
    bool reported = false;
    // The conflict is looked for in b's result because b's sync is where the two titles met. Both
    // the losing and the winning value must be given.
    for (const SyncConflict& conflict : rb.conflicts) {
        if (conflict.propertyName == QLatin1String("title") && conflict.losingValue.toString() == QLatin1String("From A")
            && conflict.winningValue.toString() == QLatin1String("From B"))
            reported = true;
    }
    EXPECT_TRUE(reported);
    // c only took the result of both: a change it had seen, not a conflict of its own making.
    for (const SyncConflict& conflict : rc.conflicts)
        EXPECT_NE(conflict.propertyName, QStringLiteral("tags"));

    // A removal on one side and an addition on another both hold.
    b.put(QStringLiteral("note"), NoteEntity, {{QStringLiteral("tags"), list({QStringLiteral("tc")})}});
    c.put(QStringLiteral("note"), NoteEntity, {{QStringLiteral("tags"), list({QStringLiteral("ta"), QStringLiteral("tc"), QStringLiteral("tz")})}});
    // b publishes the removal, c reads it and publishes tz, and a reads both. b needs the last
    // call to receive tz.
    ASSERT_TRUE(b.sync().ok);
    ASSERT_TRUE(c.sync().ok);
    ASSERT_TRUE(a.sync().ok);
    ASSERT_TRUE(b.sync().ok);
    EXPECT_EQ(a.value(QStringLiteral("note")).value(QStringLiteral("tags")).toList(), list({QStringLiteral("tc"), QStringLiteral("tz")}));
    EXPECT_TRUE(synctest::sameContents(a, b));
    EXPECT_TRUE(synctest::sameContents(b, c));
}

// Two records take the same two changes in opposite order: for "old" the deletion comes last and
// wins, for "new" the edit comes last and wins.
TEST(SyncEngine, ADeletionWinsOverOlderEditsAndLosesToNewerOnes)
{
    const QString folder = newFolder(QStringLiteral("folder"));
    Replica a(newFolder(QStringLiteral("a")), folder);
    Replica b(newFolder(QStringLiteral("b")), folder);
    a.put(QStringLiteral("old"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("Old")}});
    a.put(QStringLiteral("new"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("New")}, {QStringLiteral("fileSyncData"), QByteArray(5000, 'n')}});
    ASSERT_TRUE(a.sync().ok);
    ASSERT_TRUE(b.sync().ok);

    // "old": edited on b first, deleted on a afterwards. "new": deleted on a first, edited on b afterwards.
    b.put(QStringLiteral("old"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("Old, edited")}});
    // Publishes the edit of "old" before a deletes the record, so the deletion is the later of the
    // two changes.
    ASSERT_TRUE(b.sync().ok);
    a.remove(QStringLiteral("old"));
    a.remove(QStringLiteral("new"));
    // a pushes its deletions before it reads b's edit.
    ASSERT_TRUE(a.sync().ok);
    // b has not synced since a's deletion was pushed, so it still has the record and edits it
    // without knowing. The next sync has to weigh this newer edit against the deletion it finds.
    b.put(QStringLiteral("new"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("New, edited")}});
    ASSERT_TRUE(b.sync().ok);
    ASSERT_TRUE(a.sync().ok);
    ASSERT_TRUE(b.sync().ok);

    EXPECT_FALSE(a.records.contains(QStringLiteral("old")));
    EXPECT_FALSE(b.records.contains(QStringLiteral("old")));
    // Fatal if the record is absent, since the checks below read its values.
    ASSERT_TRUE(a.records.contains(QStringLiteral("new")));
    EXPECT_EQ(a.value(QStringLiteral("new")).value(QStringLiteral("title")).toString(), QStringLiteral("New, edited"));
    // The record comes back whole, its file with it.
    EXPECT_EQ(a.value(QStringLiteral("new")).value(QStringLiteral("fileSyncData")).toByteArray(), QByteArray(5000, 'n'));
    EXPECT_TRUE(synctest::sameContents(a, b));
}

namespace {

// Writes a change set as another client would, bypassing the engine.
void writeForeignChangeSet(const QString& folder, const QString& client, qint64 sequence, const QVariantList& records,
                           const QString& claimedClient = {})
{
    // The change set goes into the folder of client, but names claimedClient inside when one is
    // given. That lets a test make the two disagree.
    QDir().mkpath(folder + QStringLiteral("/clients/") + client);
    const QVariantMap changeSet{{QStringLiteral("format"), qint64(1)},
                                {QStringLiteral("client"), claimedClient.isEmpty() ? client : claimedClient},
                                {QStringLiteral("sequence"), sequence},
                                {QStringLiteral("records"), records}};
    // The first arg() call fills %1 and %2, the second fills the marker that is left, %3. Sequence
    // 1 gives 1.changes in the client's folder. A failure here ends only this helper; the calling
    // test runs on.
    ASSERT_TRUE(PropertyList::writeToFile(changeSet, QStringLiteral("%1/clients/%2/%3.changes").arg(folder, client).arg(sequence),
                                          PropertyListFormat::Binary, true));
}

// Builds a record in the form used inside a change set, with each value under "v" and its clock
// under "c". A title of typed("s", "Fine") becomes title: {v: {s: Fine}, c: 1000}. The values must
// be typed already, because nothing is converted here; the "untyped" record below relies on that.
QVariantMap entry(const QString& identifier, const QString& entity, const QVariantMap& values, qint64 clock = 1000)
{
    QVariantMap properties;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        properties.insert(it.key(), QVariantMap{{QStringLiteral("v"), it.value()}, {QStringLiteral("c"), clock}});
    return {{QStringLiteral("id"), identifier}, {QStringLiteral("entity"), entity}, {QStringLiteral("props"), properties}};
}

// A typed value is a map with one key, the type, such as "s" for text or "i" for an integer.
QVariantMap typed(const QString& type, const QVariant& value)
{
    return {{type, value}};
}

} // namespace

// One change set mixes a good record with many bad ones. The good one must arrive, and a bad one
// must be left out as a whole without making the sync fail.
TEST(SyncEngine, DamagedOrHostileRecordsAreRefusedWholeAndReported)
{
    const QString folder = newFolder(QStringLiteral("folder"));
    Replica a(newFolder(QStringLiteral("a")), folder);
    const QString other = QStringLiteral("0F2C4E59-7A1B-4C3D-9E8F-112233445566");
    const QByteArray blob(4000, 'b');
    const QString digest = SyncValues::digestOf(blob);
    QDir().mkpath(folder + QStringLiteral("/blobs"));
    // A blob whose contents are not what its name says.
    test::writeFile(folder + QStringLiteral("/blobs/") + digest, QByteArray(4000, 'X'));

    const QVariantMap title = typed(QStringLiteral("s"), QStringLiteral("Fine"));
    QVariantMap halfBad = entry(QStringLiteral("half"), NoteEntity, {{QStringLiteral("title"), title}});
    // Replaces the properties built by entry() with a good title and a count that holds text. The
    // title alone would be acceptable, so a record stored with just its title would show that
    // refusal was not all or nothing.
    halfBad[QStringLiteral("props")] = QVariantMap{
        {QStringLiteral("title"), QVariantMap{{QStringLiteral("v"), title}, {QStringLiteral("c"), qint64(1000)}}},
        {QStringLiteral("count"), QVariantMap{{QStringLiteral("v"), typed(QStringLiteral("s"), QStringLiteral("many"))}, {QStringLiteral("c"), qint64(1000)}}}};
    // Apart from "good", each record has one thing wrong: its entity, a value's type or length,
    // its identifier, a path in place of a blob digest, a property name, a missing type, or a blob
    // that does not match. The last element is not a record at all.
    writeForeignChangeSet(folder, other, 1, {
        entry(QStringLiteral("good"), NoteEntity, {{QStringLiteral("title"), title}}),
        entry(QStringLiteral("unknown-entity"), QStringLiteral("T.Secret"), {{QStringLiteral("title"), title}}),
        entry(QStringLiteral("wrong-type"), NoteEntity, {{QStringLiteral("title"), typed(QStringLiteral("i"), qint64(5))}}),
        entry(QStringLiteral("huge"), NoteEntity, {{QStringLiteral("title"), typed(QStringLiteral("s"), QString(5000, QLatin1Char('h')))}}),
        entry(QString(), NoteEntity, {{QStringLiteral("title"), title}}),
        entry(QStringLiteral("bad\x01id"), NoteEntity, {{QStringLiteral("title"), title}}),
        entry(QStringLiteral("traversal"), NoteEntity, {{QStringLiteral("fileSyncData"), QVariantMap{{QStringLiteral("h"), QStringLiteral("../../../etc/passwd")}, {QStringLiteral("n"), qint64(10)}}}}),
        entry(QStringLiteral("unknown-property"), NoteEntity, {{QStringLiteral("../owner"), title}}),
        entry(QStringLiteral("untyped"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("plain")}}),
        entry(QStringLiteral("damaged-blob"), NoteEntity, {{QStringLiteral("fileSyncData"), QVariantMap{{QStringLiteral("h"), digest}, {QStringLiteral("n"), qint64(4000)}}}}),
        halfBad,
        QVariant(QStringLiteral("not a record")),
    });
    // A change set that claims to be another client's is refused whole, and holds back the later ones.
    const QString liar = QStringLiteral("1F2C4E59-7A1B-4C3D-9E8F-112233445566");
    // The file lies in liar's folder but names other as its client.
    writeForeignChangeSet(folder, liar, 1, {entry(QStringLiteral("lie"), NoteEntity, {{QStringLiteral("title"), title}})}, other);
    writeForeignChangeSet(folder, liar, 2, {entry(QStringLiteral("after-lie"), NoteEntity, {{QStringLiteral("title"), title}})});
    // Folders and files that are no client's change sets are left alone.
    QDir().mkpath(folder + QStringLiteral("/clients/not-a-uuid"));
    test::writeFile(folder + QStringLiteral("/clients/not-a-uuid/1.changes"), "garbage");

    const Replica::Result result = a.sync();
    ASSERT_TRUE(result.ok) << result.error.description().toStdString();
    // The record with the empty identifier and the plain string have no name to look for in the
    // report below, so this comparison is what shows that they were not stored.
    EXPECT_EQ(a.records.keys(), QStringList{QStringLiteral("good")});
    EXPECT_EQ(a.value(QStringLiteral("good")).value(QStringLiteral("title")).toString(), QStringLiteral("Fine"));
    QStringList reported;
    for (const SyncProblem& problem : result.problems)
        reported.append(problem.recordIdentifier);
    // The escape \x01 ends before the "i" only because "i" is no hexadecimal digit. An identifier
    // going on with a letter from a to f would be read as part of the escape.
    for (const char* refused : {"unknown-entity", "wrong-type", "huge", "bad\x01id", "traversal", "unknown-property", "untyped",
                                "damaged-blob", "half"}) {
        EXPECT_TRUE(reported.contains(QString::fromLatin1(refused))) << refused;
    }
    // A problem with a whole change set is reported under the file's path within the sync folder,
    // as there is no single record to name.
    EXPECT_TRUE(reported.contains(QStringLiteral("clients/%1/1.changes").arg(liar)));
    // The damaged blob stays held back, and is reported again, until good data arrives.
    const Replica::Result again = a.sync();
    ASSERT_TRUE(again.ok);
    EXPECT_FALSE(a.records.contains(QStringLiteral("damaged-blob")));
    QFile::remove(folder + QStringLiteral("/blobs/") + digest);
    test::writeFile(folder + QStringLiteral("/blobs/") + digest, blob);
    // No new change set was written. The record sits in one that has been read twice already, so
    // the engine must come back to what it held back once the blob matches its digest.
    ASSERT_TRUE(a.sync().ok);
    EXPECT_EQ(a.value(QStringLiteral("damaged-blob")).value(QStringLiteral("fileSyncData")).toByteArray(), blob);
    // The later syncs must not let the refused client's records in either.
    EXPECT_FALSE(a.records.contains(QStringLiteral("lie")));
    EXPECT_FALSE(a.records.contains(QStringLiteral("after-lie")));
}

// Uses the folder transport without an engine. Each error code is checked straight after the call
// that failed, because all the calls share one Error object.
TEST(SyncEngine, TheFolderTakesOnlyItsOwnNamesAndNeverRewritesAFile)
{
    const QString root = newFolder(QStringLiteral("folder"));
    const QString outside = newFolder(QStringLiteral("outside"));
    LocalSyncFolder folder(root);
    Error error;
    // The names cover a step to the parent at the start and in the middle, an absolute path, an
    // empty part, a "." part, a backslash and a control character.
    for (const char* name : {"../outside/x", "a/../../x", "/etc/x", "a//b", "./x", "a\\b", "a/\x01"}) {
        EXPECT_FALSE(folder.writeOnce(QString::fromLatin1(name), "data", &error)) << name;
        EXPECT_EQ(error.code(), SyncTransport::BadNameError) << name;
    }
    EXPECT_TRUE(QDir(outside).isEmpty());
    ASSERT_TRUE(folder.makeFolder(QStringLiteral("blobs"), &error));
    ASSERT_TRUE(folder.writeOnce(QStringLiteral("blobs/one"), "first", &error));
    // A name that is taken must fail and leave the file as it was, so the contents read back are
    // still "first".
    EXPECT_FALSE(folder.writeOnce(QStringLiteral("blobs/one"), "second", &error));
    EXPECT_EQ(error.code(), SyncTransport::AlreadyExistsError);
    EXPECT_EQ(test::readFile(root + QStringLiteral("/blobs/one")), QByteArray("first"));
    // No temporary file is left, and listing never shows one.
    EXPECT_EQ(QDir(root + QStringLiteral("/blobs")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("one")});
    QByteArray data;
    // The limit is 3 bytes and the file holds the 5 bytes of "first", so the read must fail and
    // not hand back a shortened file.
    EXPECT_FALSE(folder.read(QStringLiteral("blobs/one"), 3, &data, &error));
    EXPECT_EQ(error.code(), SyncTransport::TooLargeError);
    // A folder that has gone (an unmounted disk) is reported, not taken for an empty one.
    LocalSyncFolder gone(root + QStringLiteral("/missing"));
    QStringList names;
    EXPECT_FALSE(gone.list(QStringLiteral("clients"), &names, &error));
    EXPECT_EQ(error.code(), SyncTransport::UnreachableError);
}
