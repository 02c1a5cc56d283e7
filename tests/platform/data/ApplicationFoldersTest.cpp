/*
 * Checks which folders ApplicationFolders names and, for the temporary one, how it is made on
 * disk. The tests set XDG variables for a scope and read the paths back. The environment belongs
 * to the whole process, so each override restores the former state when its scope ends.
 */
#include "platform/data/ApplicationFolders.h"

#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::ApplicationFolders;

namespace {

// Sets one environment variable for its lifetime, then restores it, keeping unset apart from
// empty. Overrides of one name can nest, because locals are destroyed in reverse order: the
// relative cache value below gives way to the "/cache/" one before that gives way to the original.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        // The initializers above have already saved the old state, which this call overwrites.
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as string literals do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(ApplicationFolders, FollowTheXdgVariables)
{
    const QString root = test::makeTemporaryFolder();
    EnvironmentOverride data("XDG_DATA_HOME", (root + "/data").toUtf8());
    // The trailing slash must not show up doubled in the answer.
    EnvironmentOverride cache("XDG_CACHE_HOME", (root + "/cache/").toUtf8());
    EnvironmentOverride state("XDG_STATE_HOME", (root + "/state").toUtf8());
    EnvironmentOverride config("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    EXPECT_EQ(ApplicationFolders::applicationSupport(), root + "/data/Corvale");
    EXPECT_EQ(ApplicationFolders::caches(), root + "/cache/Corvale");
    EXPECT_EQ(ApplicationFolders::logs(), root + "/state/Corvale/Logs");
    EXPECT_EQ(ApplicationFolders::configuration(), root + "/config/Corvale");
    // Answering a path creates nothing.
    EXPECT_FALSE(QFileInfo::exists(root + "/data"));
    EXPECT_FALSE(QFileInfo::exists(root + "/cache"));

    // A relative value is not a valid XDG folder: the home default applies.
    EnvironmentOverride relative("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(ApplicationFolders::caches(), QDir::homePath() + "/.cache/Corvale");
    EnvironmentOverride documents("XDG_DOCUMENTS_DIR", (root + "/Docs").toUtf8());
    EXPECT_EQ(ApplicationFolders::documents(), root + "/Docs");
}

TEST(ApplicationFolders, TemporaryFolderIsPrivateAndComesBack)
{
    const QString folder = ApplicationFolders::temporary();
    ASSERT_FALSE(folder.isEmpty());
    struct stat info;
    // lstat() does not follow links, so a symbolic link at this path would fail the directory
    // check.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits and leaves the permissions: access for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(ApplicationFolders::temporary(), folder);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        EXPECT_EQ(folder, runtime + "/Corvale");
    }
    // The next call has to make the folder again, not just repeat a path it gave before.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(ApplicationFolders::temporary(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(ApplicationFolders, TemporaryFallsBackWhenTheRuntimeFolderIsShared)
{
    const QString shared = test::makeTemporaryFolder();
    // Set with chmod() because the umask would trim a mode given at creation. Access for everyone
    // is what rules the folder out.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    EnvironmentOverride runtime("XDG_RUNTIME_DIR", shared.toUtf8());
    // Clears the fallback folder first, so the mode checked below is that of a newly made one.
    ASSERT_TRUE(QDir(ApplicationFolders::temporary()).removeRecursively());
    const QString folder = ApplicationFolders::temporary();
    ASSERT_FALSE(folder.isEmpty());
    // The slash keeps a sibling whose name merely starts the same from matching.
    EXPECT_FALSE(folder.startsWith(shared + "/"));
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("Corvale-"));
    struct stat info;
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    QDir(folder).removeRecursively();
}

} // namespace
