/*
 * Runs the script import from the active X window to the finished library items. A test names a
 * fake program's window, writes a script called after its class, and triggers the import; the
 * script's output lines become records, and an end handler stores the outcome in the fixture. Copy
 * jobs may outlast that report, so they are waited for before the library or the original files
 * are checked. The library manager, the copy manager, the presenter, the user defaults and DISPLAY
 * are shared by the process, so TearDown puts back or clears what the tests changed.
 */
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVScriptImportManager.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/panel/ScriptedPresenter.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <signal.h>

namespace {

// The hot key's import under a private X server, whose active window is a fake program's window that
// the test makes and names itself (there is no window manager to do it).
class ScriptImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
        // The manager outlives the fixture and keeps using these two objects, so TearDown must
        // detach them before they are destroyed.
        manager.setAlertPresenter(&alerts);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Imports/Imports.cvlibrary")));
        // install hands over the presenter it replaces; the fixture owns it until TearDown
        // installs it again.
        previousPresenter = platform::Presenter::install(std::make_unique<platform::ScriptedPresenter>());
        scripts = manager.importScriptsPath();
        ASSERT_NE(x.connection(), nullptr) << "no X server";
        // Saved before it is overwritten. performImport takes no display name, so the environment
        // is what points it at the private server.
        previousDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", x.display());
        // Taken after loading and before an import, so that items the library came with can be
        // told from those a test adds.
        initialItems = manager.library()->libraryGroup()->items();
        // The parameters hide the members of the same names, hence this->. The handler captures
        // the fixture and has to be removed before the fixture goes away.
        importer.setDidEndHandler([this](bool imported, const QString& failure) {
            ended = true;
            this->imported = imported;
            this->failure = failure;
        });
    }

    void TearDown() override
    {
        importer.setDidEndHandler({});
        qputenv("DISPLAY", previousDisplay);
        // Jobs still copying need the library open and its folder in place, so they get up to 20
        // seconds to finish before either goes.
        platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000);
        QDir(scripts).removeRecursively();
        // Closing comes before the scripted alert presenter is detached, so an alert raised while
        // saving still reaches it, and before the library's folder is deleted.
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        platform::Presenter::install(std::move(previousPresenter));
        QDir(manager.librariesPath()).removeRecursively();
        // User defaults outlast a test: the last library location would point at a deleted folder,
        // and the web link setting would carry over.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DefaultWebLinkDragAction"));
    }

    // A window of the fake program, made the active one.
    Window showFakeProgram(const char* instance, const char* className, long pid)
    {
        Display* display = x.connection();
        // The window is never mapped. Its properties are all the lookup needs, so it doesn't have
        // to be visible.
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        // XClassHint has plain char pointers, but XSetClassHint merely reads the strings, which
        // makes the casts harmless for literals.
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(className)};
        XSetClassHint(display, window, &hint);
        // Xlib takes data of format 32 as an array of long, even where long has 64 bits. That is
        // why pid is a long, and why the window is copied into one below.
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        long active = long(window);
        XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&active), 1);
        // Waits until the server has handled the requests, so that a lookup over another
        // connection sees the properties.
        XSync(display, False);
        return window;
    }

    QString writeScript(const QString& name, const QByteArray& body, QFile::Permissions permissions = QFile::ReadOwner |
                                                                                                    QFile::WriteOwner | QFile::ExeOwner)
    {
        const QString path = QDir(scripts).filePath(name);
        test::writeFile(path, "#!/bin/sh\n" + body);
        // Set explicitly after writing, because the mode of a newly created file is subject to the
        // umask, which could take away the group write bit one test depends on.
        QFile::setPermissions(path, permissions);
        return path;
    }

    QString outsideFile(const QString& name)
    {
        // Sources must lie outside the library folder: a file inside it is refused, as the test of
        // bad records shows.
        const QString path = QDir(outside).filePath(name);
        test::writeFile(path, "contents of " + name.toUtf8());
        return path;
    }

    void pressHotKey()
    {
        // Cleared before the call, since an import without a usable script may end inside
        // performImport; clearing it afterwards would lose that report.
        ended = false;
        importer.performImport();
        // A failed assertion leaves this helper only, and the calling test goes on. The limit of
        // 60 seconds lies well above the 1.5 seconds the hanging script is given.
        ASSERT_TRUE(test::runUntil([this] { return ended; }, 60000));
        ASSERT_TRUE(platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000));
    }

    // The files of the items the test brought in (a new library starts with its welcome note).
    QStringList libraryFilenames() const
    {
        QStringList names;
        for (CVItem* item : manager.library()->libraryGroup()->items())
            if (!initialItems.contains(item))
                names.append(item->filename());
        // Sorted so that expected lists don't depend on the order in which the group holds its
        // items.
        names.sort();
        return names;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter alerts;
    RecordingTerminator terminator;
    std::unique_ptr<platform::Presenter> previousPresenter;
    test::PrivateXServer x;
    QByteArray previousDisplay;
    // Declared after the X server and the presenter, so it is destroyed before them.
    CVScriptImportManager importer;
    QString root;
    QString outside;
    QString scripts;
    QList<CVItem*> initialItems;
    bool ended = false;
    bool imported = false;
    QString failure;
};

TEST_F(ScriptImportTest, TheActiveWindowNamesTheProgram)
{
    QString why;
    // Without an active window the lookup must fail and say why. This runs first because the
    // private server then has no such property yet.
    EXPECT_FALSE(platform::FrontmostProgram::find(QString::fromLatin1(x.display()), &why).isValid());
    EXPECT_FALSE(why.isEmpty());
    const Window window = showFakeProgram("fakeviewer", "FakeViewer", 4242);
    const platform::FrontmostProgram program = platform::FrontmostProgram::find(QString::fromLatin1(x.display()), &why);
    ASSERT_TRUE(program.isValid()) << why.toStdString();
    // X window ids have 32 bits, while the Window type is an unsigned long, so the id is narrowed
    // for the comparison.
    EXPECT_EQ(program.window, quint32(window));
    EXPECT_EQ(program.instanceName, QStringLiteral("fakeviewer"));
    EXPECT_EQ(program.className, QStringLiteral("FakeViewer"));
    EXPECT_EQ(program.pid, 4242);
}

// The script first saves its arguments, then prints four lines: a comment, a file URL, a plain
// path with a tab and a title, and the instruction to delete the files. The paths are pasted into
// single-quoted shell text and a printf format, so a quote or percent sign in them would spoil the
// script.
TEST_F(ScriptImportTest, TheScriptsRecordsBecomeOneImport)
{
    const QString first = outsideFile(QStringLiteral("first.txt"));
    const QString second = outsideFile(QStringLiteral("second.txt"));
    const QString arguments = QDir(outside).filePath(QStringLiteral("arguments"));
    showFakeProgram("fakeviewer", "FakeViewer", 4242);
    // The lines are data: nothing in them is run.
    writeScript(QStringLiteral("FakeViewer"), "echo \"$@\" > '" + arguments.toUtf8() + "'\n"
                                              "printf '# the shown files\\n" + QUrl::fromLocalFile(first).toEncoded() + "\\n" +
                                                  second.toUtf8() + "\\tSecond\\ndeleteFilesAfterImport\\n'\n");
    pressHotKey();
    EXPECT_TRUE(imported) << failure.toStdString();
    // The title "Second" leaves the file name alone, and neither the comment line nor the
    // instruction became an item.
    EXPECT_EQ(libraryFilenames(), (QStringList{QStringLiteral("first.txt"), QStringLiteral("second.txt")}));
    // Moved: gone from where they were.
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    // The server picks the window's id, so the check stops at the hexadecimal prefix; process id
    // and class name are known in full.
    EXPECT_TRUE(test::readFile(arguments).startsWith("--window 0x"));
    EXPECT_TRUE(test::readFile(arguments).contains("--pid 4242 --program FakeViewer"));
}

TEST_F(ScriptImportTest, ABadRecordStopsTheWholeImport)
{
    const QString file = outsideFile(QStringLiteral("kept.txt"));
    const QString inside = QDir(manager.libraryFolderPath()).filePath(QStringLiteral("inside.txt"));
    test::writeFile(inside, "in the library");
    using Record = CVScriptImportManager::Record;
    // The first three lists begin with a file that could be imported, so an import working record
    // by record would leave kept.txt in the library. The others hold a file already in the
    // library, a missing file, a record with nothing but its flag set, and no record at all.
    const struct {
        QList<Record> records;
        bool imported;
    } cases[] = {
        {{{file, {}}, {QString(), QStringLiteral("no url")}}, false},
        {{{file, {}}, {QStringLiteral("$(touch /tmp/corvale-x)"), {}}}, false},
        {{{file, {}}, {QStringLiteral("ftp://example.org/file"), {}}}, false},
        {{{inside, {}}}, false},
        {{{QDir(outside).filePath(QStringLiteral("missing.txt")), {}}}, false},
        {{{{}, {}, true}}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(importer.importRecords(c.records), c.imported);
    // A copy started by mistake gets time to finish here, so that the empty library below proves
    // something.
    ASSERT_TRUE(platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000));
    EXPECT_TRUE(libraryFilenames().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/corvale-x")));

    // Web links win over files; with the bookmark setting each becomes a bookmark at once.
    platform::UserDefaults::standardUserDefaults().setInteger(0, QStringLiteral("DefaultWebLinkDragAction"));
    // Three records give two items: the file is passed over in favour of the links. The link
    // without a title is named after its host.
    EXPECT_TRUE(importer.importRecords({{file, {}}, {QStringLiteral("https://example.org/a"), QStringLiteral("Page A")},
                                        {QStringLiteral("https://example.org/b"), {}}}));
    QStringList names;
    for (CVItem* item : manager.library()->libraryGroup()->items())
        if (!initialItems.contains(item))
            names.append(item->name());
    names.sort();
    // Sorting goes by character code, which puts the capital P before the small e.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Page A"), QStringLiteral("example.org")}));
}

TEST_F(ScriptImportTest, AHangingScriptIsStoppedAtTheLimit)
{
    const QString pidFile = QDir(outside).filePath(QStringLiteral("pid"));
    showFakeProgram("hanger", "Hanger", 1);
    // The shell writes its own process id, and exec then replaces it with sleep under the same id.
    // The file therefore names the very process that must be stopped.
    writeScript(QStringLiteral("Hanger"), "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    // In milliseconds: far less than the 600 seconds of sleep, so the limit must be what ends the
    // script.
    importer.setTimeLimit(1500);
    pressHotKey();
    EXPECT_FALSE(imported);
    EXPECT_TRUE(failure.contains(QStringLiteral("did not end within"))) << failure.toStdString();
    const pid_t pid = pid_t(test::readFile(pidFile).trimmed().toLong());
    // A missing or empty file reads as 0, and kill with 0 addresses the caller's own process
    // group. That would succeed and make the next check misleading.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and just asks whether the process exists. An ended child that hasn't
    // been waited for still counts, so the importer must have collected it too.
    EXPECT_NE(::kill(pid, 0), 0) << "the script still runs";
    EXPECT_FALSE(importer.isRunning());
}

TEST_F(ScriptImportTest, OnlyTheUsersOwnSafeScriptsRun)
{
    // The refused scripts would create this file if they ran, so one check after the last refusal
    // covers them all.
    const QString marker = QDir(outside).filePath(QStringLiteral("ran"));
    const QByteArray body = "touch '" + marker.toUtf8() + "'\n";
    showFakeProgram("other", "Other", 1);
    pressHotKey();
    EXPECT_TRUE(failure.startsWith(QStringLiteral("No import script for Other"))) << failure.toStdString();

    // Readable and writable but not executable. The next step adds the execute bit together with
    // group write, so that the earlier reason no longer applies.
    writeScript(QStringLiteral("Other"), body, QFile::ReadOwner | QFile::WriteOwner);
    pressHotKey();
    EXPECT_TRUE(failure.contains(QStringLiteral("not executable"))) << failure.toStdString();

    writeScript(QStringLiteral("Other"), body, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteGroup);
    pressHotKey();
    EXPECT_TRUE(failure.contains(QStringLiteral("others may change it"))) << failure.toStdString();

    // A link that leads out of the folder is not followed.
    QFile::remove(QDir(scripts).filePath(QStringLiteral("Other")));
    const QString elsewhere = QDir(outside).filePath(QStringLiteral("elsewhere.sh"));
    test::writeFile(elsewhere, "#!/bin/sh\n" + body);
    // The target has acceptable permissions, which leaves its place outside the folder as the
    // reason for refusal.
    QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::link(elsewhere, QDir(scripts).filePath(QStringLiteral("Other"))));
    pressHotKey();
    EXPECT_TRUE(failure.contains(QStringLiteral("outside the import scripts folder"))) << failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));

    // A script that fails is reported with its status.
    QFile::remove(QDir(scripts).filePath(QStringLiteral("Other")));
    // The link was removed first; writing through it would have changed the file outside the
    // folder. What the script prints to standard error is expected after the status in the
    // message.
    writeScript(QStringLiteral("Other"), "echo broken >&2\nexit 3\n");
    pressHotKey();
    EXPECT_TRUE(failure.contains(QStringLiteral("ended with status 3: broken"))) << failure.toStdString();
}

} // namespace
