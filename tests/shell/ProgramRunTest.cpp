#include "tests/shell/ShellPrinters.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// The program itself, as a user starts it: on a library named on the command line it makes the library,
// sends its standard error into the launch's log file, and quits through the quit sequence (here when
// asked to after a while, as the Quit command would), leaving the store one file and no lock behind.
TEST(ProgramRunTest, StartsOnANamedLibraryAndQuitsCleanly)
{
    const QString root = test::makeTemporaryFolder(QStringLiteral("user"));
    QProcessEnvironment environment = test::userEnvironment(root);
    environment.insert(QStringLiteral("CORVALE_QUIT_AFTER_MS"), QStringLiteral("1500"));
    const QString library = root + QStringLiteral("/Documents/Corvale/Default/Corvale.cvlibrary");

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(test::programPath("corvale"), {library});
    ASSERT_TRUE(program.waitForStarted(5000));
    const bool ended = test::runUntil([&] { return program.state() == QProcess::NotRunning; }, 30000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    const QString folder = QFileInfo(library).path();
    EXPECT_TRUE(QFileInfo(library).isFile());
    for (const char* name : {"Notes", "Documents", "Images", "Sounds", "Movies", "Bookmarks", "Web Pages", "Folders", "Trash", "Support"})
        EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + QLatin1String(name)).isDir()) << name;
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Corvale.lock")));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("-wal")));
    // Standard error went into this launch's log file; no crash log was written.
    const QStringList logs = QDir(root + QStringLiteral("/state/Corvale/Logs")).entryList({QStringLiteral("Corvale_*.log")});
    EXPECT_EQ(logs.size(), 1);
    EXPECT_TRUE(QDir(root + QStringLiteral("/state/Corvale/Logs/CrashReporter")).entryList(QDir::Files).isEmpty());
    // The program's private temporary folder and its socket are gone.
    EXPECT_TRUE(QDir(root + QStringLiteral("/runtime")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}
