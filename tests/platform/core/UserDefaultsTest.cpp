/*
 * Checks UserDefaults, a store of typed values by key kept in a property list file. The tests that
 * write use a file in a fresh temporary folder, and persistence is shown by opening another store
 * on the same path. A change is written either by the next event-loop pass or at once by
 * synchronize(), and both ways are tested, along with key observers and damaged files. A foreign
 * domain and the standard path are checked last.
 */
#include "platform/core/UserDefaults.h"

#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

TEST(UserDefaults, TypedValuesAndRemoval)
{
    const QString path = test::makeTemporaryFolder() + QStringLiteral("/defaults.plist");
    UserDefaults defaults(path);
    // The key is absent, and reading it gives false rather than an error.
    EXPECT_FALSE(defaults.hasKey(QStringLiteral("ShowShelf")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("ShowShelf")));

    defaults.setBool(true, QStringLiteral("ShowShelf"));
    defaults.setInteger(245, QStringLiteral("Corvale Version"));
    defaults.setDouble(0.5, QStringLiteral("Ratio"));
    defaults.setObject(QStringLiteral("YES"), QStringLiteral("StringFlag"));
    defaults.setObject(QStringLiteral("12"), QStringLiteral("StringNumber"));
    defaults.setObject(QVariantList { QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("Strings"));
    defaults.setObject(QVariantList { QStringLiteral("a"), 1 }, QStringLiteral("Mixed"));
    // The length is passed because the data begins with a zero byte, where a plain C string would
    // end.
    defaults.setObject(QByteArray("\x00\x01", 2), QStringLiteral("Blob"));

    // Reads each key through three getters, whatever type was stored. 0.5 is true as a flag since
    // it is not zero, but is cut to 0 as an integer; "YES" is true but holds no number, so it
    // gives 0; "12" converts to 12. A missing key gives false, 0 and an empty string.
    struct Row {
        const char* key;
        bool asBool;
        qint64 asInteger;
        const char* asString;
    } rows[] = {
        { "ShowShelf", true, 1, "1" },
        { "Corvale Version", true, 245, "245" },
        { "Ratio", true, 0, "0.5" },
        { "StringFlag", true, 0, "YES" },
        { "StringNumber", true, 12, "12" },
        { "Missing", false, 0, "" },
    };
    for (const Row& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        EXPECT_EQ(defaults.boolForKey(key), row.asBool) << row.key;
        EXPECT_EQ(defaults.integerForKey(key), row.asInteger) << row.key;
        EXPECT_EQ(defaults.stringForKey(key), QString::fromLatin1(row.asString)) << row.key;
    }
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("Strings")), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    // A string array is all or nothing: the single number in the list makes the whole answer empty
    // instead of leaving just "a".
    EXPECT_TRUE(defaults.stringArrayForKey(QStringLiteral("Mixed")).isEmpty());
    EXPECT_EQ(defaults.dataForKey(QStringLiteral("Blob")), QByteArray("\x00\x01", 2));
    // Other types are not turned into bytes.
    EXPECT_TRUE(defaults.dataForKey(QStringLiteral("ShowShelf")).isEmpty());

    // Storing an invalid QVariant removes the key.
    defaults.setObject(QVariant(), QStringLiteral("ShowShelf"));
    EXPECT_FALSE(defaults.hasKey(QStringLiteral("ShowShelf")));
}

TEST(UserDefaults, ObserversOfAKeySeeItsChanges)
{
    UserDefaults defaults(test::makeTemporaryFolder() + QStringLiteral("/defaults.plist"));
    QList<std::pair<QVariant, QVariant>> seen;
    // Asks for both old and new values. The observer is declared after the store and the list its
    // callback fills, so it is destroyed before them.
    FunctionObserver observer(&defaults, QStringLiteral("ShelfEdge"), ObservingOption::New | ObservingOption::Old,
                              [&](const QString&, Object*, const KeyValueChange& change) {
                                  seen.append({ change.oldValue, change.newValue });
                              });
    defaults.setInteger(2, QStringLiteral("ShelfEdge"));
    defaults.setInteger(2, QStringLiteral("ShelfEdge")); // unchanged: no notice
    defaults.setInteger(3, QStringLiteral("OtherKey"));
    defaults.removeObjectForKey(QStringLiteral("ShelfEdge"));
    // Four calls give two notices: the repeated 2 and the other key are silent. An invalid
    // QVariant stands for an absent value, so the pairs read absent to 2, then 2 to absent.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FALSE(seen[0].first.isValid());
    EXPECT_EQ(seen[0].second, QVariant(qint64(2)));
    EXPECT_EQ(seen[1].first, QVariant(qint64(2)));
    EXPECT_FALSE(seen[1].second.isValid());
}

TEST(UserDefaults, SurvivesARestartOfTheProcess)
{
    const QString path = test::makeTemporaryFolder() + QStringLiteral("/defaults.plist");
    // fork() copies unflushed stdio buffers, so they are emptied first to keep the same output
    // from being written by both processes.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child sets values and ends abruptly after one event-loop pass: no destructor or explicit
        // synchronize runs, so only the write scheduled by the change can have saved them.
        auto* defaults = new UserDefaults(path);
        defaults->setInteger(210, QStringLiteral("Corvale Version"));
        defaults->setObject(QStringLiteral("Ünïcödé"), QStringLiteral("Name"));
        QCoreApplication::processEvents();
        // Ends the child without exit handlers or static destructors, and keeps it from running on
        // into the rest of the tests.
        _exit(0);
    }
    int status = 0;
    // The file may be read only after the child is gone.
    waitpid(child, &status, 0);
    // False if a signal killed the child, in which case the file would prove nothing.
    ASSERT_TRUE(WIFEXITED(status));

    UserDefaults reread(path);
    EXPECT_EQ(reread.integerForKey(QStringLiteral("Corvale Version")), 210);
    // The accented letters show that text outside ASCII survives the file's encoding.
    EXPECT_EQ(reread.stringForKey(QStringLiteral("Name")), QStringLiteral("Ünïcödé"));
}

TEST(UserDefaults, TornWriteLeavesThePreviousFileReadable)
{
    const QString folder = test::makeTemporaryFolder();
    const QString path = folder + QStringLiteral("/defaults.plist");
    {
        UserDefaults defaults(path);
        defaults.setInteger(235, QStringLiteral("Corvale Version"));
        // Writes at once instead of waiting for the event loop, which this test never turns. The
        // block then ends the store before another opens the same file.
        ASSERT_TRUE(defaults.synchronize());
    }
    // A write that died half-way leaves only its temporary file behind; the settings file is untouched.
    test::writeFile(path + QStringLiteral(".tmp"), QByteArray("<?xml version=\"1.0\"?><plist><dict><key>Cor"));
    const QStringList before = QDir(folder).entryList(QDir::Files);
    {
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("Corvale Version")), 235);
    }

    // A settings file that is itself damaged is kept aside, not overwritten, and reads as empty.
    test::writeFile(path, QByteArray("<?xml version=\"1.0\"?><plist><dict><key>Cor"));
    {
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.hasKey(QStringLiteral("Corvale Version")));
        defaults.setInteger(245, QStringLiteral("Corvale Version"));
        ASSERT_TRUE(defaults.synchronize());
    }
    // Compares the whole content, so the file set aside must be byte for byte the damaged one.
    EXPECT_EQ(test::readFile(path + QStringLiteral(".unreadable")),
              QByteArray("<?xml version=\"1.0\"?><plist><dict><key>Cor"));
    // Another store reads from disk, showing that 245 reached a fresh file at the original path.
    UserDefaults reread(path);
    EXPECT_EQ(reread.integerForKey(QStringLiteral("Corvale Version")), 245);
}

TEST(UserDefaults, ForeignDomainReadsAsEmptyAndNeverWrites)
{
    // Nothing is stored under this domain, yet a usable, empty store comes back rather than a null
    // pointer.
    auto foreign = UserDefaults::foreignDomain(QStringLiteral("com.example.Predecessor"));
    EXPECT_TRUE(foreign->dictionaryRepresentation().isEmpty());
    EXPECT_TRUE(foreign->isReadOnly());
    foreign->setBool(true, QStringLiteral("x"));
    // Succeeds on a read-only store even after a setter was called, so callers need no special
    // case.
    EXPECT_TRUE(foreign->synchronize());
}

TEST(UserDefaults, StandardDomainLivesInTheConfigurationFolder)
{
    // Needs XDG_CONFIG_HOME to be set for the test run; if it were unset, the expected path would
    // begin at "/Corvale".
    EXPECT_EQ(UserDefaults::standardFilePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Corvale/com.halvern.Corvale.plist"));
}
