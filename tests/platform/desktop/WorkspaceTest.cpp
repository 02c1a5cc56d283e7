/*
 * Checks how files, folders and links find and start their applications, by installing two desktop
 * entries whose program is a shell script that logs its arguments. The suite's setup writes the
 * entries, the type cache and the list of defaults once. A test then opens something and reads the
 * log back through nextLaunch(), which uses it up. All of it goes below XDG_DATA_HOME and
 * XDG_CONFIG_HOME, so both have to be set before the suite starts.
 */
#include "platform/desktop/Workspace.h"

#include "tests/platform/desktop/FakeFileManager.h"
#include "tests/platform/desktop/PrivateDesktopSession.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using platform::ApplicationInfo;
using platform::Error;
using platform::Workspace;

namespace {

// The identifiers are the entries' file names. The same strings name the files written in the
// setup, so changing one here changes the installed entry with it.
const QString Viewer = QStringLiteral("corvale-test-viewer.desktop");
const QString Editor = QStringLiteral("corvale-test-editor.desktop");

// Two applications of our own in the user's data folder, the viewer the default for plain text,
// folders and a link scheme; both write each start's arguments, one line a start, to a log.
class WorkspaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString folder = test::makeTemporaryFolder(QStringLiteral("apps"));
        s_log = folder + QStringLiteral("/launches.log");
        const QString recorder = folder + QStringLiteral("/recorder");
        // The script puts "|" after each argument and a newline after the last, so the two
        // arguments "--viewer" and "/t/a b" give "--viewer|/t/a b|". The quoted "$@" keeps an
        // argument with spaces whole. The newline comes from a separate echo at the very end, so a
        // finished line means the start is logged in full.
        test::writeFile(recorder,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> '" + s_log.toUtf8() + "'\necho >> '"
                + s_log.toUtf8() + "'\n");
        // The entries' Exec lines run the script directly, which needs the execute permission.
        QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QDir().mkpath(applications);
        // %U accepts several links or files in one start, and %F several local files. Only the
        // viewer claims folders and the link scheme; the editor is a second candidate for plain
        // text alone.
        test::writeFile(applications + '/' + Viewer,
            "[Desktop Entry]\nType=Application\nName=Test Viewer\nIcon=text-x-generic\nExec="
                + recorder.toUtf8()
                + " --viewer %U\nMimeType=text/plain;inode/directory;x-scheme-handler/x-corvale-test;\n");
        test::writeFile(applications + '/' + Editor,
            "[Desktop Entry]\nType=Application\nName=Test Editor\nExec=" + recorder.toUtf8()
                + " --editor %F\nMimeType=text/plain;\n");
        // What the desktop's database tool keeps beside the entries.
        test::writeFile(applications + QStringLiteral("/mimeinfo.cache"),
            "[MIME Cache]\ntext/plain=" + Viewer.toUtf8() + ';' + Editor.toUtf8() + ";\ninode/directory="
                + Viewer.toUtf8() + ";\nx-scheme-handler/x-corvale-test=" + Viewer.toUtf8() + ";\n");
        // The viewer is the default for all three types, so the editor starts only when a test
        // names it.
        test::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
            "[Default Applications]\ntext/plain=" + Viewer.toUtf8() + "\ninode/directory=" + Viewer.toUtf8()
                + "\nx-scheme-handler/x-corvale-test=" + Viewer.toUtf8() + "\n");
    }

    // Removing a log that isn't there merely returns false, so the first test needs no special
    // case.
    void SetUp() override { QFile::remove(s_log); }

    // The next start's arguments, separated by "|".
    static QString nextLaunch()
    {
        // The application runs in its own process, so the log may appear late or be half written;
        // the closing newline shows that the start is complete. The result of the wait isn't
        // checked: without a start the log reads as empty, the function returns an empty string,
        // and the caller's comparison fails.
        test::runUntil([&] { return test::readFile(s_log).endsWith('\n'); });
        const QByteArray log = test::readFile(s_log);
        // Without this the next call would find a finished line at once and return the same start
        // again.
        QFile::remove(s_log);
        for (const QByteArray& line : log.split('\n')) {
            if (!line.isEmpty())
                return QString::fromUtf8(line);
        }
        return {};
    }

    // Set once in SetUpTestSuite(), hence static; it is valid only after that has run.
    static inline QString s_log;
};

} // namespace

TEST_F(WorkspaceTest, ApplicationsForFilesAndUrlsComeFromTheMimeApplicationLists)
{
    const QString file = test::makeTemporaryFolder() + QStringLiteral("/notes.txt");
    test::writeFile(file, "plain text\n");

    EXPECT_EQ(Workspace::defaultApplicationForFile(file).identifier, Viewer);
    EXPECT_EQ(Workspace::defaultApplicationForFile(file).name, QStringLiteral("Test Viewer"));
    QStringList names;
    for (const ApplicationInfo& app : Workspace::applicationsForFile(file))
        names << app.identifier;
    // A lower bound, since other applications installed for plain text may be listed too.
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(names.first(), Viewer) << "the default first";
    EXPECT_TRUE(names.contains(Editor));
    // The viewer stands both in the list of defaults and in the cache, yet must come out once.
    EXPECT_EQ(names.count(Viewer), 1);

    EXPECT_EQ(Workspace::defaultApplicationForUrl(QUrl(QStringLiteral("x-corvale-test://item/1"))).identifier,
        Viewer);
    // A link to a local file is answered by the file's type, text/plain. Neither entry registers
    // for the "file" scheme itself.
    EXPECT_EQ(Workspace::defaultApplicationForUrl(QUrl::fromLocalFile(file)).identifier, Viewer);
    EXPECT_TRUE(Workspace::defaultApplicationForUrl(QUrl(QStringLiteral("x-corvale-nobody://x"))).isNull());
    EXPECT_EQ(Workspace::application(Editor).name, QStringLiteral("Test Editor"));
    EXPECT_TRUE(Workspace::application(QStringLiteral("corvale-no-such.desktop")).isNull());
}

TEST_F(WorkspaceTest, OpensWithTheDefaultOrAChosenApplicationPassingTheNameAsOneArgument)
{
    // The name holds a space, a semicolon, a command substitution and something like an option. A
    // shell that read it unquoted would split it in pieces and create a file "pwned", which the
    // end of the test looks for.
    const QString file = test::makeTemporaryFolder() + QStringLiteral("/a b; $(touch pwned) -x.txt");
    test::writeFile(file, "plain text\n");

    Error error;
    // With no application named, the default for the file's type is taken, here the viewer.
    ASSERT_TRUE(Workspace::openFile(file, {}, &error)) << error.description().toStdString();
    // A local file reaches an application as its absolute path, never as an option.
    EXPECT_EQ(nextLaunch(), QStringLiteral("--viewer|") + file + '|');

    ASSERT_TRUE(Workspace::openFile(file, Editor, &error)) << error.description().toStdString();
    EXPECT_EQ(nextLaunch(), QStringLiteral("--editor|") + file + '|');

    // Several files go to one start; one missing file stops them all.
    const QString second = QFileInfo(file).absolutePath() + QStringLiteral("/second.txt");
    test::writeFile(second, "x");
    ASSERT_TRUE(Workspace::openFiles({ file, second }, Editor));
    EXPECT_EQ(nextLaunch(), QStringLiteral("--editor|") + file + '|' + second + '|');
    Error missing;
    EXPECT_FALSE(Workspace::openFiles({ second, second + QStringLiteral(".gone") }, Editor, &missing));
    EXPECT_EQ(missing.code(), Workspace::NoSuchFile);

    // The link has to arrive as written: "%20" stays encoded and doesn't become a space.
    ASSERT_TRUE(Workspace::openUrl(QUrl(QStringLiteral("x-corvale-test://item/1?x=a%20b"))));
    EXPECT_EQ(nextLaunch(), QStringLiteral("--viewer|x-corvale-test://item/1?x=a%20b|"));
    // The path is relative, so this looks in the test's working directory.
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST_F(WorkspaceTest, OpeningWhatCannotBeOpenedIsAnError)
{
    const QString folder = test::makeTemporaryFolder();
    const QString unknown = folder + QStringLiteral("/data.corvale-unknown-type");
    // Neither the suffix nor the contents, 64 bytes of value 1, lead to a type that the two test
    // entries claim.
    test::writeFile(unknown, QByteArray(64, '\x01'));
    // One call that must fail and the code it must report. The function takes the error as a
    // parameter so that the loop can hand a fresh one to each row.
    struct Row {
        const char* name;
        std::function<bool(Error*)> open;
        int code;
    };
    const Row rows[] = {
        { "missing file",
            [&](Error* e) { return Workspace::openFile(folder + QStringLiteral("/gone.txt"), {}, e); },
            Workspace::NoSuchFile },
        { "no application for the type", [&](Error* e) { return Workspace::openFile(unknown, {}, e); },
            Workspace::NoApplication },
        { "no such application",
            [&](Error* e) {
                // The file does exist here, so the failure can come only from the application's
                // name.
                return Workspace::openFile(unknown, QStringLiteral("corvale-no-such.desktop"), e);
            },
            Workspace::NoApplication },
        { "no handler for the scheme",
            [&](Error* e) { return Workspace::openUrl(QUrl(QStringLiteral("x-corvale-nobody://x")), {}, e); },
            Workspace::NoApplication },
        { "reveal a missing file",
            [&](Error* e) { return Workspace::selectFile(folder + QStringLiteral("/gone.txt"), {}, e); },
            Workspace::NoSuchFile },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Error error;
        EXPECT_FALSE(row.open(&error));
        EXPECT_EQ(error.code(), row.code);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    Error error;
    // This call returns a string, not a bool, and so stands outside the table; an empty string is
    // its sign of failure.
    EXPECT_TRUE(Workspace::typeOfFile(folder + QStringLiteral("/gone.txt"), &error).isEmpty());
    EXPECT_EQ(error.code(), Workspace::NoSuchFile);
}

TEST_F(WorkspaceTest, RevealAsksTheFileManagerAndOpensTheFolderWithoutOne)
{
    const QString folder = test::makeTemporaryFolder(QStringLiteral("reveal"));
    const QString file = folder + QStringLiteral("/shown file.txt");
    test::writeFile(file, "x");
    {
        // The block bounds the life of the host that offers the fake file manager on the bus.
        // After it the same call finds no file manager and has to open the folder instead.
        auto* manager = new test::FakeFileManager;
        test::BusServiceHost host(manager, QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"));
        ASSERT_TRUE(host.isRegistered());
        Error error;
        ASSERT_TRUE(Workspace::selectFile(file, folder, &error)) << error.description().toStdString();
        // The file manager gets a fully encoded link and no plain path: "shown file.txt" arrives
        // as "shown%20file.txt".
        EXPECT_EQ(manager->shown(), QStringList { QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) });
        // An unwanted start would write its log only after a moment, so the absence is checked
        // after a short wait.
        test::runFor(100);
        EXPECT_FALSE(QFile::exists(s_log)) << "no folder opened besides";
    }
    // The folder is opened through the default for inode/directory, which is why the viewer's log
    // shows it.
    ASSERT_TRUE(Workspace::selectFile(file, folder));
    EXPECT_EQ(nextLaunch(), QStringLiteral("--viewer|") + folder + '|');
    // No file: the root folder itself.
    ASSERT_TRUE(Workspace::selectFile(QString(), folder));
    EXPECT_EQ(nextLaunch(), QStringLiteral("--viewer|") + folder + '|');
}
