/*
 * Exercises the library manager against a temporary folder: the paths it derives from a library
 * file name, the folders it makes, and how it deals with a lock file found beside the library. A
 * test first names a library, which touches no disk, then prepares the folder's state and calls
 * the manager. Results are read from return values, the file system, captured standard error, and
 * the alerts and quit requests that a scripted presenter and a recording terminator collect.
 * Folders appear on disk as a side effect of some path getters, so the order of calls and checks
 * matters in several tests.
 */
#include "model/CVLibraryManager.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/StandardErrorCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// False for a missing path as well as for a plain file, so it tells a folder that was made from a
// path that was only named. A link to a folder counts as a folder, because QFileInfo follows
// links.
bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

// GoogleTest builds a new fixture for each test, so the manager starts without a library file
// name. Loops over table rows share one fixture, though, and must reset the alerts and the request
// count themselves.
class LibraryManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder();
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
    }

    // A library named Archive: the folder Archive holding Archive.cvlibrary.
    QString useLibrary(const QString& name = QStringLiteral("Archive"))
    {
        // With the default name this names root/Archive/Archive.cvlibrary and returns
        // root/Archive. Nothing is created here; tests that need the folder on disk call mkpath on
        // the returned path.
        const QString folder = root + QLatin1Char('/') + name;
        manager.setLibraryFilename(folder + QLatin1Char('/') + name + QStringLiteral(".cvlibrary"));
        return folder;
    }

    QString root;
    CVLibraryManager manager;
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
};

} // namespace

TEST_F(LibraryManagerTest, TheLibraryFolderLayout)
{
    const QString folder = useLibrary();
    EXPECT_EQ(manager.libraryFolderPath(), folder);
    EXPECT_EQ(manager.libraryLockFilePath(), folder + QStringLiteral("/Archive.lock"));
    // Item types run from 1 (Notes) to 7 (Web Pages). The values just outside, 0 and 8, must give
    // an empty path and not a neighbouring folder.
    EXPECT_EQ(manager.libraryFolderPathForType(1), folder + QStringLiteral("/Notes"));
    EXPECT_EQ(manager.libraryFolderPathForType(7), folder + QStringLiteral("/Web Pages"));
    EXPECT_TRUE(manager.libraryFolderPathForType(0).isEmpty());
    EXPECT_TRUE(manager.libraryFolderPathForType(8).isEmpty());

    const QStringList expected = {
        QStringLiteral("Notes"), QStringLiteral("Documents"), QStringLiteral("Images"), QStringLiteral("Movies"),
        QStringLiteral("Sounds"), QStringLiteral("Bookmarks"), QStringLiteral("Web Pages"), QStringLiteral("Folders"),
        QStringLiteral("Trash"), QStringLiteral("Support")};
    QStringList all;
    // Cutting folder.size() + 1 characters drops the library folder and its slash, so
    // root/Archive/Web Pages is compared as "Web Pages". The order is part of the contract, since
    // other checks slice this list by position.
    for (const QString& path : manager.allLibraryFolderPaths())
        all << path.mid(folder.size() + 1);
    EXPECT_EQ(all, expected);
    // The first seven of the ten entries belong to item types; Folders, Trash and Support follow
    // them and are left out.
    EXPECT_EQ(manager.libraryFolderPathsForAllItemTypes(), manager.allLibraryFolderPaths().mid(0, 7));
    // This has to stand before the first supportFolderPath() call below, which does create the
    // library folder on its way to Support.
    EXPECT_FALSE(QFileInfo::exists(folder)) << "answering paths creates nothing";

    // Support and the folders that are made on demand; the others are only named.
    const QString support = folder + QStringLiteral("/Support");
    EXPECT_EQ(manager.supportFolderPath(), support);
    EXPECT_TRUE(isFolder(support)) << "made with intermediate folders";
    // Every getter in the table runs while the array is being built, so all their side effects are
    // on disk before the first row is checked. The created column says whether the answered path
    // is itself a folder by then: Text Analysis is true, while Tags.xref inside it is false
    // because it names a file.
    struct Row { QString path; QString relative; bool created; } rows[] = {
        {manager.backupFolderPath(), QStringLiteral("Backup"), true},
        {manager.libraryFileChangeFolderPath(), QStringLiteral("File Changes"), false},
        {manager.libraryIndexesFolderPath(), QStringLiteral("Indexes"), false},
        {manager.libraryLastViewedFilePath(), QStringLiteral("Last Viewed Items"), false},
        {manager.textAnalysisDirectory(), QStringLiteral("Text Analysis"), true},
        {manager.autoTaggingTagsDictionaryFilePath(), QStringLiteral("Text Analysis/Tags.xref"), false},
        {manager.autoTaggingMapFilePath(), QStringLiteral("Text Analysis/Tags.map"), false},
        {manager.syncFilePath(), QStringLiteral("Sync/FastSyncInfo"), false},
        {manager.libraryImportsFolderPath(), QStringLiteral("Imports"), true},
        {manager.libraryCacheFolderPath(), QStringLiteral("Cache"), true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.path, support + QLatin1Char('/') + row.relative);
        EXPECT_EQ(isFolder(row.path), row.created) << row.relative.toStdString();
    }
    // The FastSyncInfo row shows only that no folder has that name. Its parent is checked
    // separately here, as asking for the sync file's path makes the Sync folder.
    EXPECT_TRUE(isFolder(support + QStringLiteral("/Sync")));
}

TEST_F(LibraryManagerTest, NoLibraryFileMeansNoPathsAndNothingCreated)
{
    // setLibraryFilename() is never called in this test, so every getter starts from an empty file
    // name and must answer with an empty path.
    EXPECT_TRUE(manager.libraryFolderPath().isEmpty());
    EXPECT_TRUE(manager.supportFolderPath().isEmpty());
    EXPECT_TRUE(manager.libraryFolderPathForType(1).isEmpty());
    EXPECT_TRUE(manager.syncFilePath().isEmpty());
    EXPECT_FALSE(manager.checkLibraryFolder());
    EXPECT_FALSE(manager.defaultLibraryLoaded());
    // A relative path is resolved against the working directory. This catches a Support folder
    // made there by joining its name to an empty library folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Support")));
}

TEST_F(LibraryManagerTest, TheDefaultLibraryIsKnownByItsFileNameWherever)
{
    // The last path component alone decides, compared exactly and with case. A parent folder
    // called Corvale does not make Archive.cvlibrary the default library, and neither
    // corvale.cvlibrary nor a further .bak suffix matches.
    const std::pair<QString, bool> rows[] = {
        {manager.defaultLibraryPath(), true},
        {QStringLiteral("/anywhere/else/Corvale.cvlibrary"), true},
        {QStringLiteral("/anywhere/Corvale/Archive.cvlibrary"), false},
        {QStringLiteral("/anywhere/corvale.cvlibrary"), false},
        {QStringLiteral("/anywhere/Corvale.cvlibrary.bak"), false},
    };
    for (const auto& [path, expected] : rows) {
        manager.setLibraryFilename(path);
        EXPECT_EQ(manager.defaultLibraryLoaded(), expected) << path.toStdString();
    }
    EXPECT_TRUE(manager.defaultLibraryPath().endsWith(QStringLiteral("/Default/Corvale.cvlibrary")));
    // The display name loses both the folder and the extension: /x/My Library.cvlibrary becomes
    // "My Library", with its space kept.
    manager.setLibraryFilename(QStringLiteral("/x/My Library.cvlibrary"));
    EXPECT_EQ(manager.libraryDisplayName(), QStringLiteral("My Library"));
}

TEST_F(LibraryManagerTest, AccentedFolderNamesAreKeptAndFollowedByEveryPath)
{
    // U+00E9 is the accented letter as one code point. QString compares code units, so a path
    // rewritten as a plain e followed by a combining accent would look the same and still fail
    // these comparisons.
    const QString composed = QStringLiteral("Caf\u00e9");
    const QString folder = useLibrary(composed);
    EXPECT_EQ(manager.libraryFolderPath(), folder);
    for (const QString& path : manager.allLibraryFolderPaths())
        EXPECT_TRUE(path.startsWith(folder + QLatin1Char('/'))) << path.toStdString();
    // Creating the folders must use the same spelling as the getters; otherwise Notes would land
    // in a second folder and the next check would miss it.
    ASSERT_TRUE(manager.checkLibraryFolder());
    EXPECT_TRUE(isFolder(folder + QStringLiteral("/Notes")));
}

TEST_F(LibraryManagerTest, TheFolderCheckCreatesEveryMissingFolder)
{
    const QString folder = root + QStringLiteral("/deep/er/Archive");
    manager.setLibraryFilename(folder + QStringLiteral("/Archive.cvlibrary"));
    // Leaves a half-built library: the parents and Images exist, the other folders do not. The
    // check has to accept what is there and add the rest.
    QDir().mkpath(folder + QStringLiteral("/Images"));
    ASSERT_TRUE(manager.checkLibraryFolder());
    // Positions 0 to 8 are Notes to Trash. Support, the tenth entry, is not covered by this loop.
    for (const QString& path : manager.allLibraryFolderPaths().mid(0, 9))
        EXPECT_TRUE(isFolder(path)) << path.toStdString();
    EXPECT_TRUE(presenter.alerts.isEmpty());
    EXPECT_EQ(terminator.requests, 0);
    EXPECT_TRUE(manager.checkLibraryFolder()) << "a second check finds everything in place";
}

TEST_F(LibraryManagerTest, AFolderProblemStopsTheLoadWithItsAlertAndEndsTheProgram)
{
    // One obstacle and its expected outcome. An empty informative text means the wording comes
    // from the file system and is not compared. notCreated names a folder whose turn comes after
    // the obstacle, so its absence shows that the check stopped; null skips that test.
    struct Row {
        const char* name;
        std::function<void(const QString& folder)> prepare;
        QString message;
        QString informative; // %1 is the library folder
        const char* notCreated;
    };
    // The dangling link differs from the plain files because QFileInfo follows links and reports
    // it as missing, although its name is taken and a folder cannot be made there. That explains
    // the "unknown error" wording. Its row also expects Movies to be absent after a problem with
    // Sounds, so the check reaches Sounds first, unlike the order of allLibraryFolderPaths().
    const Row rows[] = {
        {"plain file named Notes",
         [](const QString& f) { QDir().mkpath(f); test::writeFile(f + QStringLiteral("/Notes"), "x"); },
         QStringLiteral("Corvale cannot create its folder for storing note because a file already exists in that location."),
         QStringLiteral("To correct this problem, rename or move the file located at \"%1/Notes\" and start Corvale again."),
         "Documents"},
        {"plain file named Movies",
         [](const QString& f) { QDir().mkpath(f); test::writeFile(f + QStringLiteral("/Movies"), "x"); },
         QStringLiteral("Corvale cannot create its folder for storing movie because a file already exists in that location."),
         QStringLiteral("To correct this problem, rename or move the file located at \"%1/Movies\" and start Corvale again."),
         "Bookmarks"},
        {"dangling link named Sounds",
         [](const QString& f) { QDir().mkpath(f); QFile::link(f + QStringLiteral("/nowhere"), f + QStringLiteral("/Sounds")); },
         QStringLiteral("Corvale cannot create its folder for storing \"sound\" because an unknown error occurred."),
         QString(),
         "Movies"},
        {"plain file named Folders",
         [](const QString& f) { QDir().mkpath(f); test::writeFile(f + QStringLiteral("/Folders"), "x"); },
         QStringLiteral("Corvale cannot create its folder for storing folders because a file already exists in that location."),
         QStringLiteral("To correct this problem, rename or move the file located at \"%1/Folders\" and start Corvale again."),
         "Trash"},
        {"plain file named Trash",
         [](const QString& f) { QDir().mkpath(f); test::writeFile(f + QStringLiteral("/Trash"), "x"); },
         QStringLiteral("Corvale cannot create its folder for storing folders because a file already exists in that location."),
         QStringLiteral("To correct this problem, rename or move the file located at \"%1/Trash\" and start Corvale again."),
         nullptr},
        {"plain file in place of the library folder",
         [](const QString& f) { QDir().mkpath(QFileInfo(f).path()); test::writeFile(f, "x"); },
         QStringLiteral("Corvale cannot create its folder for storing files because a file already exists in that location."),
         QStringLiteral("To correct this problem, rename or move the file located at %1 and start Corvale again."),
         nullptr},
        {"plain file above the library folder",
         [](const QString& f) { test::writeFile(QFileInfo(f).path(), "x"); },
         QStringLiteral("Corvale cannot create its folder for storing files."),
         QString(),
         nullptr},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The seven rows use case0 to case6, so an obstacle left by one row cannot disturb the
        // next.
        const QString folder = root + QStringLiteral("/case%1/Archive").arg(index++);
        manager.setLibraryFilename(folder + QStringLiteral("/Archive.cvlibrary"));
        row.prepare(folder);
        presenter.alerts.clear();
        terminator.requests = 0;

        EXPECT_FALSE(manager.checkLibraryFolder());
        // Fatal on purpose: first() must not be called on an empty list.
        ASSERT_EQ(presenter.alerts.size(), 1);
        const CVAlertPresenter::Alert& alert = presenter.alerts.first();
        EXPECT_EQ(alert.messageText, row.message);
        if (!row.informative.isEmpty()) {
            EXPECT_EQ(alert.informativeText, row.informative.arg(folder));
        } else {
            EXPECT_FALSE(alert.informativeText.isEmpty()) << "the file system's description";
        }
        // Quit is the sole button, so a folder problem leaves the user no way to go on, and one
        // quit request follows.
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("Quit")});
        EXPECT_EQ(terminator.requests, 1);
        if (row.notCreated) {
            EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + QString::fromLatin1(row.notCreated)))
                << "nothing after the problem is made";
        }
    }
}

TEST_F(LibraryManagerTest, OnDemandFoldersThatCannotBeMadeAreLogged)
{
    const QString folder = useLibrary();
    QDir().mkpath(folder);
    // Support is a plain file: it is answered as it is, and nothing can be made inside it.
    test::writeFile(folder + QStringLiteral("/Support"), "x");
    // Capturing starts before the getters, because they report their failures on standard error
    // while they run.
    test::StandardErrorCapture capture;
    EXPECT_EQ(manager.supportFolderPath(), folder + QStringLiteral("/Support"));
    // The two failures are answered differently. The text analysis folder gives an empty path,
    // which its tags and map files pass on, whereas the imports getter still answers the path it
    // could not make.
    EXPECT_TRUE(manager.textAnalysisDirectory().isEmpty());
    EXPECT_TRUE(manager.autoTaggingMapFilePath().isEmpty());
    EXPECT_TRUE(manager.autoTaggingTagsDictionaryFilePath().isEmpty());
    EXPECT_EQ(manager.libraryImportsFolderPath(), folder + QStringLiteral("/Support/Imports"));
    const QString log = QString::fromUtf8(capture.text());
    // The expected text ends after the colon and space; the reason that follows comes from the
    // system and is left uncompared.
    EXPECT_TRUE(log.contains(QStringLiteral("Error creating auto tagging directory ") + folder + QStringLiteral("/Support/Text Analysis: ")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to create import folder at path ") + folder + QStringLiteral("/Support/Imports: ")));
}

TEST_F(LibraryManagerTest, TheFastSyncPathServesAStoreThatIsNotOpen)
{
    // The library is passed as an argument and never set on the manager, so the path must be
    // derived from the argument alone.
    const QString other = root + QStringLiteral("/Closed/Closed.cvlibrary");
    QDir().mkpath(QFileInfo(other).path());
    EXPECT_EQ(manager.fastSyncFilePathForLibraryFileAtPath(other), root + QStringLiteral("/Closed/Support/Sync/FastSyncInfo"));
    // Just the Closed folder existed before the call, so Support and Sync were both made by it.
    EXPECT_TRUE(isFolder(root + QStringLiteral("/Closed/Support/Sync")));
    // Asking about another library must not turn it into the manager's current one.
    EXPECT_TRUE(manager.libraryFilename().isEmpty());
}

TEST_F(LibraryManagerTest, ProgramWideFoldersLieInTheDataFolder)
{
    const QString data = QDir(manager.librariesPath()).absolutePath();
    EXPECT_TRUE(manager.librariesPath().endsWith(QStringLiteral("/Corvale/Libraries")));
    EXPECT_EQ(manager.librariesFilePath(), manager.librariesPath() + QStringLiteral("/Libraries.plist"));
    EXPECT_TRUE(isFolder(manager.tempFolderPath()));
    EXPECT_TRUE(isFolder(manager.importScriptsPath()));
    // Checked after the getters above, so it also shows that none of them makes the libraries
    // folder. It holds only while nothing else has created that folder in the data location the
    // tests use.
    EXPECT_FALSE(isFolder(data)) << "the libraries folder is made by the shell at start";
    EXPECT_EQ(&CVLibraryManager::sharedManager(), &CVLibraryManager::sharedManager());
}

TEST_F(LibraryManagerTest, ALeftLockFileIsSettledByTheCrashFlagByItsHolderOrByTheQuestion)
{
    const QString folder = useLibrary();
    QDir().mkpath(folder);
    const QString lock = manager.libraryLockFilePath();
    // The first three flags set the scene: whether the file exists, whether a lock is held on it,
    // and whether the caller reports a crash. The rest is the outcome. The crash flag settles the
    // matter silently, an unheld file is removed with a log line, and a held one raises the
    // question. The file survives just when the user quits, as it then still belongs to the other
    // program.
    struct Row { const char* name; bool present; bool held; bool crashed; int answer; bool goesOn; bool asked; bool lockKept; bool logged; } rows[] = {
        {"no lock file", false, false, false, 0, true, false, false, false},
        {"crash flag", true, false, true, 0, true, false, false, false},
        {"nobody holds it: a killed run's, removed with a log line", true, false, false, 0, true, false, false, true},
        {"held, continue", true, true, false, CVAlertPresenter::FirstButtonReturn + 1, true, true, false, false},
        {"held, quit", true, true, false, CVAlertPresenter::FirstButtonReturn, false, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row may have left its file behind, and the "no lock file" row needs it
        // gone.
        QFile::remove(lock);
        if (row.present)
            test::writeFile(lock, "left behind");
        // Another running program's lock, as it holds it while the library is open.
        const int holder = row.held ? ::open(QFile::encodeName(lock).constData(), O_RDONLY) : -1;
        // flock() ties a lock to the open file description, not to the process. This separate
        // open() therefore acts like another program's hold, even though the test process itself
        // owns it.
        if (row.held)
            ASSERT_EQ(::flock(holder, LOCK_SH), 0);
        presenter.alerts.clear();
        presenter.answers = {row.answer};
        terminator.requests = 0;
        test::StandardErrorCapture capture;
        EXPECT_EQ(manager.settleLockFile(row.crashed), row.goesOn);
        const QString log = QString::fromUtf8(capture.text());
        // Closing the descriptor gives up the lock. It happens after settleLockFile() has
        // returned, as the hold must last through the whole decision.
        if (holder >= 0)
            ::close(holder);
        EXPECT_EQ(presenter.alerts.size(), row.asked ? 1 : 0);
        // Going on and requesting the end of the program exclude each other: true goes with no
        // request, false with exactly one.
        EXPECT_EQ(terminator.requests, row.goesOn ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(lock), row.lockKept);
        EXPECT_EQ(log.contains(QStringLiteral("Removing the lock file ") + lock +
                               QStringLiteral(" left by a run that did not quit: no running program holds it.")),
                  row.logged)
            << log.toStdString();
        if (row.asked) {
            const CVAlertPresenter::Alert& alert = presenter.alerts.first();
            EXPECT_EQ(alert.messageText, QStringLiteral("The library \"Archive\" may be already in use."));
            EXPECT_EQ(alert.informativeText,
                      QStringLiteral("It appears the library at %1 is already in use, or Corvale did not quit properly.\n\n"
                                     "Loading the library could cause it to become corrupted. Only continue if you are sure "
                                     "the library is not in use anywhere else.").arg(manager.libraryFilename()));
            // The button order fixes the answer codes used in the table: Quit is FirstButtonReturn
            // and Continue is FirstButtonReturn + 1.
            EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Quit"), QStringLiteral("Continue")}));
        }
    }
}

TEST_F(LibraryManagerTest, ALockLeftByAKilledProgramOpensWithoutAQuestionAndALiveOneIsAsked)
{
    const QString folder = useLibrary();
    QDir().mkpath(folder);
    const QString lock = manager.libraryLockFilePath();
    test::writeFile(lock, "left behind");
    // Another program holds the library's lock as a running copy of this one does (a shared lock).
    QProcess holder;
    // With --no-fork the flock tool becomes the shell instead of starting it as a child, and exec
    // then turns the shell into sleep. One process thus holds the lock under the id QProcess
    // knows, so killing that id really ends the hold.
    holder.start(QStringLiteral("flock"), {QStringLiteral("--shared"), QStringLiteral("--no-fork"), lock, QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("echo held; exec sleep 600")});
    ASSERT_TRUE(holder.waitForStarted());
    // The word is printed after the lock has been obtained. Waiting for it keeps settleLockFile()
    // from running before there is a holder.
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    ASSERT_EQ(holder.readAll(), QByteArray("held\n"));

    presenter.answers = {CVAlertPresenter::FirstButtonReturn}; // "Quit"
    EXPECT_FALSE(manager.settleLockFile(false));
    ASSERT_EQ(presenter.alerts.size(), 1) << "a live holder is warned about";
    EXPECT_EQ(terminator.requests, 1);
    EXPECT_TRUE(QFileInfo::exists(lock));

    // kill -9: the kernel lets go of the lock, the file stays behind.
    ::kill(pid_t(holder.processId()), SIGKILL);
    // The lock goes when the process is gone, not when the signal is sent, so the second attempt
    // must wait for the end.
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_TRUE(QFileInfo::exists(lock));
    presenter.alerts.clear();
    terminator.requests = 0;
    // The file and the arguments are the same as in the first attempt; the missing holder alone
    // turns the outcome from asking to removing.
    EXPECT_TRUE(manager.settleLockFile(false));
    EXPECT_TRUE(presenter.alerts.isEmpty()) << "nobody holds the lock: no question";
    EXPECT_EQ(terminator.requests, 0);
    EXPECT_FALSE(QFileInfo::exists(lock));
}

TEST_F(LibraryManagerTest, TheLockFileNamesTheStoreAndTheDateAndIsHeldWhileOpen)
{
    const QString folder = useLibrary();
    QDir().mkpath(folder);
    const QString lock = manager.libraryLockFilePath();
    // The old text proves replacement: the pattern below is anchored at both ends, so "stale" left
    // before or after the new content would not match.
    test::writeFile(lock, "stale");
    EXPECT_FALSE(manager.lockFileIsHeldByRunningProcess()) << "a lock file nobody holds is stale";

    manager.writeLockFile();
    const QString content = QString::fromUtf8(test::readFile(lock));
    // The path is escaped because its dots would otherwise match any character. After it come a
    // date, a time and a signed four-digit zone offset such as +0200, separated by single spaces.
    const QRegularExpression form(QStringLiteral("^") + QRegularExpression::escape(manager.libraryFilename()) +
                                  QStringLiteral(" \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"));
    EXPECT_TRUE(form.match(content).hasMatch()) << content.toStdString();
    // The manager's own hold counts as well, so the answer is true even though the asking process
    // is the holder.
    EXPECT_TRUE(manager.lockFileIsHeldByRunningProcess());

    manager.writeLockFile(); // a second write (a reload) keeps one lock
    EXPECT_TRUE(manager.lockFileIsHeldByRunningProcess());

    // A single removal has to be enough after two writes: the file is gone and nothing is reported
    // as held.
    manager.removeLockFile();
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_FALSE(manager.lockFileIsHeldByRunningProcess());
}

TEST_F(LibraryManagerTest, AnUnwritableLockFileIsLoggedAndDoesNotStopTheLoad)
{
    const QString folder = useLibrary();
    // A folder cannot be opened for writing whatever the user's rights, so this fails even for
    // root, which a read-only file would not ensure.
    QDir().mkpath(manager.libraryLockFilePath()); // a folder in its place
    test::StandardErrorCapture capture;
    manager.writeLockFile();
    EXPECT_TRUE(QString::fromUtf8(capture.text()).contains(QStringLiteral("Unable to write lock file ") + manager.libraryLockFilePath()));
    // With no file written there must be no hold recorded either; the failure shows up in the log
    // and nowhere else.
    EXPECT_FALSE(manager.lockFileIsHeldByRunningProcess());
}
