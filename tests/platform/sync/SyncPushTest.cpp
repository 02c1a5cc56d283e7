#include "tests/platform/sync/SyncReplica.h"

#include "tests/support/TestHelpers.h"

#include "platform/store/SqliteDatabase.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace platform;
using synctest::NoteEntity;
using synctest::Replica;

namespace {

QStringList pushChangeSets(const QString& folder, const QString& client)
{
    return QDir(folder + QStringLiteral("/clients/") + client).entryList({QStringLiteral("*.changes")}, QDir::Files, QDir::Name);
}

QString pushNoteName(int i)
{
    return QStringLiteral("note-%1").arg(i, 2, 10, QLatin1Char('0'));
}

void putPushNotes(Replica& replica, int count)
{
    for (int i = 0; i < count; ++i) {
        replica.put(pushNoteName(i), NoteEntity,
                    {{QStringLiteral("title"), QStringLiteral("Note %1").arg(i)},
                     {QStringLiteral("fileSyncData"), QByteArray(2000 + i, char('a' + i % 26))}});
    }
}

QStringList refusedIn(const Replica::Result& result)
{
    QStringList identifiers;
    for (const SyncProblem& problem : result.problems)
        identifiers.append(problem.recordIdentifier);
    return identifiers;
}

} // namespace

// A push sends exactly what changed since the last one: a record the client holds as it pushed it last
// is set aside unread, and anything that differs (a byte of a file, a value merged in from another
// library, a property the schema took on since) is sent.
TEST(SyncPush, SendsWhatChangedSinceTheLastPushAndNothingElse)
{
    const QString folder = test::makeTemporaryFolder(QStringLiteral("folder"));
    Replica a(test::makeTemporaryFolder(QStringLiteral("a")), folder);
    Replica b(test::makeTemporaryFolder(QStringLiteral("b")), folder);
    putPushNotes(a, 30);
    Replica::Result first = a.sync();
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.pushed, 30);
    ASSERT_TRUE(b.sync().ok);
    ASSERT_EQ(b.records.size(), 30);
    const QString clientA = a.engine().clientUuid();

    struct Step {
        const char* what;
        std::function<void()> change;
        int pushedByA;
    };
    const Step steps[] = {
        {"nothing", [] {}, 0},
        {"one byte of a file, its size kept",
         [&] {
             QByteArray file = a.value(pushNoteName(3)).value(QStringLiteral("fileSyncData")).toByteArray();
             file[100] = 'Z';
             a.put(pushNoteName(3), NoteEntity, {{QStringLiteral("fileSyncData"), file}});
         },
         1},
        {"a title edited on b and pulled", [&] {
             b.put(pushNoteName(5), NoteEntity, {{QStringLiteral("title"), QStringLiteral("From b")}});
             ASSERT_TRUE(b.sync().ok);
         },
         0},
        {"that title edited back on a", [&] { a.put(pushNoteName(5), NoteEntity, {{QStringLiteral("title"), QStringLiteral("Note 5")}}); }, 1},
        {"a deletion", [&] { a.remove(pushNoteName(7)); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const Replica::Result result = a.sync();
        ASSERT_TRUE(result.ok) << result.error.description().toStdString();
        EXPECT_EQ(result.pushed, step.pushedByA);
        ASSERT_TRUE(b.sync().ok);
        EXPECT_TRUE(synctest::sameContents(a, b));
    }
    EXPECT_EQ(b.value(pushNoteName(3)).value(QStringLiteral("fileSyncData")).toByteArray().at(100), 'Z');
    EXPECT_EQ(b.value(pushNoteName(5)).value(QStringLiteral("title")).toString(), QStringLiteral("Note 5"));
    EXPECT_FALSE(b.records.contains(pushNoteName(7)));

    // A value the schema refuses is reported at every push, not only the first.
    a.put(pushNoteName(9), NoteEntity, {{QStringLiteral("title"), QString(5000, QLatin1Char('t'))}});
    for (int round = 0; round < 2; ++round) {
        const Replica::Result result = a.sync();
        ASSERT_TRUE(result.ok);
        EXPECT_TRUE(refusedIn(result).contains(pushNoteName(9))) << round;
    }

    // A property the records carried all along and the schema takes on now goes out with them.
    for (int i = 10; i < 12; ++i)
        a.put(pushNoteName(i), NoteEntity, {{QStringLiteral("colour"), QStringLiteral("red")}});
    ASSERT_EQ(a.sync().pushed, 0);
    SyncSchema wider = synctest::schema();
    SyncEntity note = *wider.entity(NoteEntity);
    note.addAttribute(QStringLiteral("colour"), SyncProperty::Type::String, 100);
    wider.addEntity(note);
    a.engine().registerSchema(wider);
    b.engine().registerSchema(wider);
    EXPECT_EQ(a.sync().pushed, 2);
    ASSERT_TRUE(b.sync().ok);
    EXPECT_EQ(b.value(pushNoteName(11)).value(QStringLiteral("colour")).toString(), QStringLiteral("red"));
    EXPECT_TRUE(pushChangeSets(folder, b.engine().clientUuid()).size() == 1) << "b pushed only its own edit";
}

// A push larger than one change set goes out as several, in order; another library reads them all, and
// one whose state file was written before pushes were fingerprinted compares its records in full once
// and then pushes nothing for them.
TEST(SyncPush, ALargePushGoesOutInPartsAndAnOlderStateFileIsTakenOn)
{
    const QString folder = test::makeTemporaryFolder(QStringLiteral("folder"));
    const QString homeA = test::makeTemporaryFolder(QStringLiteral("a"));
    Replica b(test::makeTemporaryFolder(QStringLiteral("b")), folder);
    QString clientA;
    {
        Replica a(homeA, folder);
        a.engine().setChangeSetRecordLimit(7);
        putPushNotes(a, 30);
        const Replica::Result result = a.sync();
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.pushed, 30);
        clientA = a.engine().clientUuid();
        EXPECT_EQ(pushChangeSets(folder, clientA).size(), 5);
    }
    const Replica::Result pulled = b.sync();
    ASSERT_TRUE(pulled.ok);
    EXPECT_EQ(pulled.applied, 30);
    EXPECT_TRUE(pulled.problems.isEmpty());

    // The state file as an earlier version of the engine left it: no table of what is shared.
    {
        SqliteDatabase state;
        ASSERT_TRUE(state.open(homeA + QStringLiteral("/Sync/EngineState"), SqliteDatabase::OpenMode::ReadWrite));
        ASSERT_TRUE(state.exec(QStringLiteral("DROP TABLE shared")));
    }
    Replica a(homeA, folder);
    a.put(pushNoteName(2), NoteEntity, {{QStringLiteral("title"), QStringLiteral("Second thoughts")}});
    a.remove(pushNoteName(4));
    for (int round = 0; round < 2; ++round) {
        const Replica::Result result = a.sync();
        ASSERT_TRUE(result.ok) << result.error.description().toStdString();
        EXPECT_EQ(result.pushed, round == 0 ? 2 : 0);
    }
    EXPECT_EQ(pushChangeSets(folder, clientA).size(), 6);
    ASSERT_TRUE(b.sync().ok);
    EXPECT_FALSE(b.records.contains(pushNoteName(4)));
    EXPECT_TRUE(synctest::sameContents(a, b));
}
