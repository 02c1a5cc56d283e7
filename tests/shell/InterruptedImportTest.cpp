#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/UserDefaults.h"

#include "tests/shell/ShellPrinters.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/types.h>

namespace {

// The files under folder (hidden ones too), relative to it.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

int countFilesUnder(const QString& folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// The program as a user runs it, on one library, in one throwaway home.
class UserSession {
public:
    UserSession()
        : root(test::makeTemporaryFolder(QStringLiteral("user")))
        , environment(test::userEnvironment(root))
        , library(root + QStringLiteral("/Documents/Corvale/Default/Corvale.cvlibrary"))
    {
    }

    QString libraryFolder() const { return QFileInfo(library).path(); }
    QString lockFile() const { return libraryFolder() + QStringLiteral("/Corvale.lock"); }

    // Starts the program on the library and waits until the library is open (its lock file is written
    // once the load, and with it the replay of interrupted imports, is done).
    bool start()
    {
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment);
        program->setStandardOutputFile(QProcess::nullDevice());
        program->setStandardErrorFile(QProcess::nullDevice());
        program->start(test::programPath("corvale"), {library});
        if (!program->waitForStarted(5000))
            return false;
        return test::runUntil([&] { return QFileInfo::exists(lockFile()) || program->state() == QProcess::NotRunning; }, 60000) &&
               program->state() == QProcess::Running;
    }
    // A later start hands the paths to the running program and ends.
    bool open(const QStringList& paths)
    {
        QProcess later;
        later.setProcessEnvironment(environment);
        later.start(test::programPath("corvale"), paths);
        if (!later.waitForStarted(5000))
            return false;
        const bool ended = test::runUntil([&] { return later.state() == QProcess::NotRunning; }, 30000);
        if (!ended) {
            later.kill();
            later.waitForFinished(5000);
        }
        return ended && later.exitCode() == 0;
    }
    void kill()
    {
        ::kill(pid_t(program->processId()), SIGKILL);
        program->waitForFinished(10000);
        // The killed run's lock stays; the user tells the next start to go on (as "Continue" does).
        QFile::remove(lockFile());
    }
    QString root;
    QProcessEnvironment environment;
    QString library;
    std::unique_ptr<QProcess> program;
};

// A move import of 2,000 files killed in the middle, twice, with a start after each kill: every file ends
// either at its source or in the library with its item, whole; nothing is lost and no file is left in the
// library without an item.
TEST(InterruptedImportTest, AMoveKilledInTheMiddleLosesNoFileAfterTheNextStart)
{
    UserSession session;
    // A first run makes the settings; the user then chooses to move what is handed to the program.
    {
        QProcessEnvironment quitting = session.environment;
        quitting.insert(QStringLiteral("CORVALE_QUIT_AFTER_MS"), QStringLiteral("1500"));
        QProcess first;
        first.setProcessEnvironment(quitting);
        first.start(test::programPath("corvale"), {session.library});
        ASSERT_TRUE(first.waitForStarted(5000));
        ASSERT_TRUE(test::runUntil([&] { return first.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(first.exitCode(), 0);
        platform::UserDefaults settings(session.root + QStringLiteral("/config/Corvale/com.halvern.Corvale.plist"));
        settings.setInteger(2, QStringLiteral("DefaultFileImportAction"));
        ASSERT_TRUE(settings.synchronize());
    }

    // Two folders of 2,000 small files each, in four subfolders.
    QMap<QString, QByteArray> contents;
    const QString sources = session.root + QStringLiteral("/Sources");
    for (const QString& top : {QStringLiteral("First"), QStringLiteral("Second")})
        for (int i = 0; i < 2000; ++i) {
            const QString relative = QStringLiteral("%1/part%2/file%3.txt").arg(top).arg(i % 4).arg(i, 4, 10, QLatin1Char('0'));
            const QByteArray text = relative.toUtf8() + QByteArray(64 + i % 97, 'x');
            test::writeFile(sources + QLatin1Char('/') + relative, text);
            contents.insert(relative, text);
        }
    const QString folders = session.libraryFolder() + QStringLiteral("/Folders");

    // Killed while copying: once 700 of the files have arrived in the library.
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.open({sources + QStringLiteral("/First")}));
    ASSERT_TRUE(test::runUntil([&] { return countFilesUnder(folders + QStringLiteral("/First")) >= 700; }, 60000));
    session.kill();

    // Started again, then killed again while moving the second folder: as soon as its originals start to
    // go (or, should it be that quick, once it is done).
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.open({sources + QStringLiteral("/Second")}));
    ASSERT_TRUE(test::runUntil([&] { return countFilesUnder(sources + QStringLiteral("/Second")) < 2000; }, 60000));
    session.kill();

    // Started again: the open finishes or undoes what the kill cut short and saves. The program is then
    // stopped at rest the same way, so what is read below is what that open left.
    ASSERT_TRUE(session.start());
    session.kill();

    // What the library holds, read as the next start would.
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ASSERT_TRUE(manager.loadLibraryAtPath(session.library));
    QMap<QString, CVItem*> items;
    for (CVItem* item : manager.library()->libraryGroup()->items()) {
        EXPECT_FALSE(item->isPlaceholder()) << item->filename().toStdString();
        items.insert(QDir(folders).relativeFilePath(item->absoluteFilename()), item);
    }
    int inLibrary = 0;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QString source = sources + QLatin1Char('/') + it.key();
        const QString copy = folders + QLatin1Char('/') + it.key();
        const bool atSource = QFileInfo::exists(source);
        const bool asItem = items.contains(it.key());
        EXPECT_NE(atSource, asItem) << "at its source or in the library, and only once";
        if (atSource)
            EXPECT_EQ(test::readFile(source), it.value());
        if (asItem) {
            EXPECT_EQ(test::readFile(copy), it.value());
            ++inLibrary;
        }
    }
    EXPECT_GT(inLibrary, 700) << "what was saved before the kills stays imported";
    // No file in the library's folders without its item, and no partial copy.
    for (const QString& file : filesUnder(folders))
        EXPECT_TRUE(items.contains(file)) << file.toStdString();
    EXPECT_TRUE(QDir(session.libraryFolder() + QStringLiteral("/Support/Import Journals")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The starts after the kills said what they did.
    QString logs;
    for (const QString& name : QDir(session.root + QStringLiteral("/state/Corvale/Logs")).entryList({QStringLiteral("*.log")}))
        logs += QString::fromUtf8(test::readFile(session.root + QStringLiteral("/state/Corvale/Logs/") + name));
    EXPECT_TRUE(logs.contains(QStringLiteral("Finished an interrupted import"))) << logs.right(2000).toStdString();
    manager.saveAndCloseLibrary();
}

} // namespace
