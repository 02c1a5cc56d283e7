#include "platform/core/PropertyList.h"
#include "shell/CVDefaultPreferences.h"
#include "tests/shell/ShellPrinters.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <functional>

// Last: the X headers define names (None, Bool) that the headers above use.
#include "tests/support/PrivateXServer.h"

namespace {

// A generous limit that only ends a hung run; nothing here waits for the clock.
constexpr int HungRunMs = 180000;

struct ProgramRun {
    QString root;
    QString library;
    QString folder;

    ProgramRun()
        : root(test::makeTemporaryFolder(QStringLiteral("user"))),
          library(root + QStringLiteral("/Documents/Corvale/Default/Corvale.cvlibrary")),
          folder(QFileInfo(library).path())
    {
    }

    // Settings of this version already: no start-up question holds the start-up open.
    bool writeCurrentSettings() const
    {
        QDir().mkpath(root + QStringLiteral("/config/Corvale"));
        return platform::PropertyList::writeToFile(QVariantMap{{CVDefaultPreferences::VersionKey, CVDefaultPreferences::currentSettingsVersion}},
                                                   settingsPath(), platform::PropertyListFormat::Xml, true);
    }
    QString settingsPath() const { return root + QStringLiteral("/config/Corvale/com.halvern.Corvale.plist"); }
    // On a first start the settings version is stored just before the start-up question comes up.
    bool settingsVersionStored() const
    {
        return test::readFile(settingsPath()).contains(CVDefaultPreferences::VersionKey.toUtf8());
    }

    QStringList logs() const
    {
        return QDir(root + QStringLiteral("/state/Corvale/Logs")).entryList({QStringLiteral("Corvale_*.log")});
    }
    QString logText() const
    {
        QString text;
        for (const QString& name : logs())
            text += QString::fromUtf8(test::readFile(root + QStringLiteral("/state/Corvale/Logs/") + name));
        return text;
    }
    QStringList crashReports() const
    {
        return QDir(root + QStringLiteral("/state/Corvale/Logs/CrashReporter")).entryList(QDir::Files);
    }
    // The print service is linked at the very end of the start-up.
    bool startUpEnded() const
    {
        return QFileInfo::exists(root + QStringLiteral("/data/applications/com.halvern.Corvale.SavePDF.desktop"));
    }
};

// Waits for the program to end by itself; a hung one is killed (and the test fails).
bool waitForEnd(QProcess& program)
{
    const bool ended = program.waitForFinished(HungRunMs);
    if (!ended) {
        program.kill();
        program.waitForFinished(30000);
    }
    return ended;
}

// The library at rest: the store one file (its log checkpointed and gone), no lock; standard error went
// into the launch's one log file, and nothing crashed.
void expectQuitCleanly(const ProgramRun& run, const QProcess& program, const std::string& when)
{
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << when;
    EXPECT_EQ(program.exitCode(), 0) << when;
    EXPECT_FALSE(QFileInfo::exists(run.library + QStringLiteral("-wal"))) << when;
    EXPECT_FALSE(QFileInfo::exists(run.folder + QStringLiteral("/Corvale.lock"))) << when;
    EXPECT_EQ(run.logs().size(), 1) << when;
    EXPECT_TRUE(run.crashReports().isEmpty()) << when << ": " << run.crashReports().join(' ').toStdString();
    // The program's private temporary folder and its socket are gone.
    EXPECT_TRUE(QDir(run.root + QStringLiteral("/runtime")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << when;
}

} // namespace

// The program itself, as a user starts it: on a library named on the command line it makes the library,
// sends its standard error into the launch's log file, and once its start-up has ended quits through the
// quit sequence when the session asks it to, leaving the store one file and no lock behind.
TEST(ProgramRunTest, StartsOnANamedLibraryAndQuitsCleanly)
{
    ProgramRun run;
    ASSERT_TRUE(run.writeCurrentSettings());
    QProcess program;
    program.setProcessEnvironment(test::userEnvironment(run.root));
    program.start(test::programPath("corvale"), {run.library});
    ASSERT_TRUE(program.waitForStarted(30000));
    EXPECT_TRUE(test::runUntil([&] { return run.startUpEnded() || program.state() == QProcess::NotRunning; }, HungRunMs));
    EXPECT_TRUE(run.startUpEnded()) << run.logText().toStdString();
    program.terminate();
    ASSERT_TRUE(waitForEnd(program));

    EXPECT_TRUE(QFileInfo(run.library).isFile());
    for (const char* name : {"Notes", "Documents", "Images", "Sounds", "Movies", "Bookmarks", "Web Pages", "Folders", "Trash", "Support"})
        EXPECT_TRUE(QFileInfo(run.folder + QLatin1Char('/') + QLatin1String(name)).isDir()) << name;
    expectQuitCleanly(run, program, "after the start-up");
}

// A quit may come at any moment of the start-up (the session ending, Ctrl+C in the terminal): whatever
// the start-up was doing, it ends in order, the store closed and checkpointed, without a crash. Each row
// asks the program to quit when its start-up reaches a state seen from outside: on a first start, up to
// the start-up question (which the quit answers), and with settings of this version to the end.
TEST(ProgramRunTest, AQuitAtAnyMomentOfTheStartUpEndsInOrder)
{
    struct Moment {
        const char* name;
        bool firstStart;
        std::function<bool(const ProgramRun&)> reached;
    };
    const Moment moments[] = {
        {"standard error went into the launch's log", true, [](const ProgramRun& run) { return !run.logs().isEmpty(); }},
        {"the store file is made", true, [](const ProgramRun& run) { return QFileInfo::exists(run.library); }},
        {"the store is open", true, [](const ProgramRun& run) { return QFileInfo::exists(run.library + QStringLiteral("-wal")); }},
        {"the library's lock is taken", true, [](const ProgramRun& run) { return QFileInfo::exists(run.folder + QStringLiteral("/Corvale.lock")); }},
        {"the search indexes are made", true, [](const ProgramRun& run) { return QFileInfo(run.folder + QStringLiteral("/Support/Indexes")).isDir(); }},
        {"the start-up question is up", true, [](const ProgramRun& run) { return run.settingsVersionStored(); }},
        {"the store is open (settings of this version)", false, [](const ProgramRun& run) { return QFileInfo::exists(run.library + QStringLiteral("-wal")); }},
        {"the start-up has ended", false, [](const ProgramRun& run) { return run.startUpEnded(); }},
    };
    for (const Moment& moment : moments) {
        ProgramRun run;
        if (!moment.firstStart)
            ASSERT_TRUE(run.writeCurrentSettings());
        QProcess program;
        program.setProcessEnvironment(test::userEnvironment(run.root));
        program.start(test::programPath("corvale"), {run.library});
        ASSERT_TRUE(program.waitForStarted(30000)) << moment.name;
        // The state is looked at as often as the loop turns, and the quit asked for at once.
        const bool reached = test::runUntil([&] { return moment.reached(run) || program.state() == QProcess::NotRunning; }, HungRunMs);
        EXPECT_TRUE(reached && program.state() != QProcess::NotRunning)
            << moment.name << " was not reached before the program ended\n" << run.logText().toStdString();
        program.terminate();
        ASSERT_TRUE(waitForEnd(program)) << moment.name;
        expectQuitCleanly(run, program, std::string("quit when ") + moment.name);
    }
}

// The display going away (the X server ends with the session, or dies) makes the window system end the
// program with exit() from inside the event loop, past the quit sequence: on the way out the library is
// still saved and closed in order, its store checkpointed and its lock given back, and nothing crashes.
TEST(ProgramRunTest, TheDisplayGoingAwayStillClosesTheLibraryInOrder)
{
    test::PrivateXServer server;
    ASSERT_TRUE(server.connection()) << "Xvfb did not start";
    ProgramRun run;
    ASSERT_TRUE(run.writeCurrentSettings());
    QProcessEnvironment environment = test::userEnvironment(run.root);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(server.display()));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(test::programPath("corvale"), {run.library});
    ASSERT_TRUE(program.waitForStarted(30000));
    EXPECT_TRUE(test::runUntil([&] { return run.startUpEnded() || program.state() == QProcess::NotRunning; }, HungRunMs));
    ASSERT_TRUE(run.startUpEnded()) << run.logText().toStdString();
    ASSERT_TRUE(QFileInfo::exists(run.library + QStringLiteral("-wal")));
    server.stop();
    ASSERT_TRUE(waitForEnd(program));

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(QFileInfo::exists(run.library + QStringLiteral("-wal"))) << run.logText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(run.folder + QStringLiteral("/Corvale.lock")));
    EXPECT_TRUE(run.crashReports().isEmpty()) << run.crashReports().join(' ').toStdString();
    EXPECT_TRUE(run.logText().contains(QStringLiteral("X11 connection broke"))) << run.logText().toStdString();
}
