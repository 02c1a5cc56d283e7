/*
 * Runs real import and export jobs over trees full of links, pipes, unreadable files and odd
 * names, and compares the disk before and after. A snapshot turns a tree into a map from relative
 * name to mode, kind and checksum or link target, so one comparison shows any such change. A
 * Recorder set as the job's delegate gathers what was left out and why, which is held against a
 * table of expected reasons. The tree tests run their job on a thread that has given up its power
 * to read past permissions; the panel tests use the shared panel and copy manager, which the
 * tear-down drains before the library closes.
 */
#include "exchange/CVCopyFolder.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileExportJob.h"
#include "exchange/CVFileExportPanel.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/LinkRecord.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "util/StringExtensions.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <set>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Trees handed to imports and exports hold every kind of entry a careless walk trips over: links that
// lead out, back up, round in a loop or nowhere, a pipe, a file that cannot be read, names that are
// long, broken by a line break or not valid text. Whatever the operation, the library gets the files
// the folder holds, the rest is reported, and nothing outside the chosen folder changes.

namespace {

class Recorder : public CVFileCopyJobDelegate {
public:
    void fileCopyJobDidEncounterErrorCopyingFile(CVFileCopyJob*, const platform::Error& error,
                                                 const std::shared_ptr<CVCopyFile>& node) override
    {
        // Keyed by the bare file name, so two reports with equal names from different folders
        // would become one; the trees here give each reported entry a name of its own.
        reported[QFileInfo(node->filename()).fileName()] = error.localizedDescription();
    }
    void fileCopyJobDidCancel(CVFileCopyJob*) override { ended = QStringLiteral("cancelled"); }
    void fileCopyJobDidEnd(CVFileCopyJob*) override { ended = QStringLiteral("ended"); }
    std::map<QString, QString> reported;
    // Stays empty until the job says how it ended, so a job that stops without telling its
    // delegate fails the tests' comparison with "ended".
    QString ended;
};

// Gives up, for the calling thread only, root's power to read and search past permissions, so that a
// file without read permission cannot be read there, as for any other user.
bool dropPermissionOverride()
{
    // The 0 stands for the calling thread. Version 3 of the header passes the capability bits in
    // two blocks of 32, hence the array of two.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // Both capabilities have numbers below 32 (1 and 2), so their bits lie in the first block and
    // the second stays as it was read.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return ::syscall(SYS_capset, &header, data) == 0;
}

// System calls need the bytes of a name, not the QString.
QByteArray raw(const QString& path)
{
    return QFile::encodeName(path);
}

// What stands in a tree, by raw relative name: the kind of each entry, its mode, and a file's checksum
// or a link's target. Links are never followed and pipes never opened.
void snapshot(const QByteArray& folder, const QByteArray& relative, std::map<QByteArray, QByteArray>& entries,
              const std::set<QByteArray>& skipped)
{
    const QByteArray path = relative.isEmpty() ? folder : folder + '/' + relative;
    // A folder that cannot be opened adds nothing below itself; its own entry was already made by
    // the call one level up.
    DIR* directory = ::opendir(path.constData());
    if (!directory)
        return;
    while (const dirent* entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray child = relative.isEmpty() ? name : relative + '/' + name;
        // Matched on the whole relative name. A skipped folder is not entered either, so
        // everything below it is left out as well.
        if (skipped.count(child))
            continue;
        const QByteArray full = folder + '/' + child;
        struct stat info;
        // With stat() the dangling link and the loop would fail and vanish from the snapshot;
        // lstat() describes the link itself.
        if (::lstat(full.constData(), &info) != 0)
            continue;
        // Octal with the type bits, so an ordinary file starts with something like "100644 " and a
        // change of permissions alone makes two snapshots differ.
        QByteArray value = QByteArray::number(info.st_mode, 8) + ' ';
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            // readlink() does not end the target with a zero byte, so the length it answers has to
            // be used.
            const ssize_t length = ::readlink(full.constData(), target, sizeof target);
            value += "link " + QByteArray(target, length > 0 ? length : 0);
        } else if (S_ISREG(info.st_mode)) {
            QFile file(QFile::decodeName(full));
            // Opened by its raw bytes, because a name that is not valid text may not survive being
            // decoded and encoded again. The QFile then only reads from the descriptor, and closes
            // it.
            const int fd = ::open(full.constData(), O_RDONLY | O_CLOEXEC);
            QByteArray contents;
            // A file that cannot be opened keeps its entry, with the checksum of empty contents.
            if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                contents = file.readAll();
            value += "file " + QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex();
        } else if (S_ISDIR(info.st_mode)) {
            value += "folder";
            // Entered before going down, so that an empty folder appears in the map too.
            entries[child] = value;
            snapshot(folder, child, entries, skipped);
            continue;
        } else {
            value += "special";
        }
        entries[child] = value;
    }
    ::closedir(directory);
}

std::map<QByteArray, QByteArray> snapshot(const QString& folder, const std::set<QByteArray>& skipped = {})
{
    std::map<QByteArray, QByteArray> entries;
    // An empty relative name stands for the top folder, which gets no entry of its own.
    snapshot(raw(folder), {}, entries, skipped);
    return entries;
}

QStringList names(const std::map<QByteArray, QByteArray>& entries)
{
    QStringList list;
    for (const auto& [name, value] : entries)
        list << QFile::decodeName(name);
    // The map is ordered by raw bytes; sorting as QStrings puts the list in the order of the
    // expected lists, which are sorted the same way.
    list.sort();
    return list;
}

// Entries of a tree that are links or anything but files and folders.
QStringList specialEntries(const std::map<QByteArray, QByteArray>& entries)
{
    // Looks for the kind inside the value: "100644 file 9f…" and "40755 folder" are passed over,
    // "120777 link a.txt" is listed. Nothing follows the word folder, so it is searched without a
    // blank behind it.
    QStringList list;
    for (const auto& [name, value] : entries)
        if (!value.contains(" file ") && !value.contains(" folder"))
            list << QFile::decodeName(name);
    return list;
}

class ImportTreeSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        // The sources lie in a temporary folder apart from the library's, so changes on either
        // side can be told apart.
        base = test::makeTemporaryFolder(QStringLiteral("sources"));
        manager.setAlertPresenter(&alerts);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Archive/Archive.cvlibrary")));
        auto scripted = std::make_unique<platform::ScriptedPresenter>();
        // Kept for reading the messages; the object itself belongs to the installed presenter and
        // goes when the previous one is put back.
        presenter = scripted.get();
        previousPresenter = platform::Presenter::install(std::move(scripted));
    }
    void TearDown() override
    {
        // Exports still in the queue read the library's files, so they finish before it is closed
        // and deleted.
        CVFileExportPanel::sharedExportPanel().operationQueue().waitUntilAllOperationsAreFinished();
        CVFileCopyManager::sharedManager().cancelAllJobs();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        platform::Presenter::install(std::move(previousPresenter));
        QDir(manager.librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    static void write(const QString& path, const QByteArray& contents)
    {
        // Makes the parent folders first, so a test can name "Sub/b.txt" without creating Sub.
        QDir().mkpath(QFileInfo(path).path());
        test::writeFile(path, contents);
    }
    static void link(const QString& target, const QString& path)
    {
        // The target is stored as given and not checked, which allows relative, missing and
        // self-naming targets.
        ASSERT_EQ(::symlink(raw(target).constData(), raw(path).constData()), 0) << path.toStdString();
    }
    static void fifo(const QString& path) { ASSERT_EQ(::mkfifo(raw(path).constData(), 0600), 0); }
    static void locked(const QString& path)
    {
        // Written first and locked after, since a file of mode 0 could not be opened for writing
        // without the override.
        write(path, "locked");
        ASSERT_EQ(::chmod(raw(path).constData(), 0), 0);
    }

    // A name of 255 bytes (126 characters, most of two bytes each).
    static QString longName() { return QString(125, QChar(0xFC)) + QStringLiteral("x.txt"); }
    // Two names that a line break makes the same once sanitised.
    static QString newlineName() { return QStringLiteral("line\nbreak.txt"); }
    static QString otherNewlineName() { return QStringLiteral("line\nfeed.txt"); }

    // The folder the user chooses, base/<name>, with base/elsewhere beside it.
    QString makeTree(const QString& name)
    {
        const QString elsewhere = base + QStringLiteral("/elsewhere");
        // The cases of one test share this folder; making it once keeps it the same through all of
        // them.
        if (!QFileInfo::exists(elsewhere)) {
            write(elsewhere + QStringLiteral("/secret.txt"), "secret");
            write(elsewhere + QStringLiteral("/deep/x.txt"), "deep");
            write(elsewhere + QStringLiteral("/outside.txt"), "outside");
        }
        const QString chosen = base + QLatin1Char('/') + name;
        write(chosen + QStringLiteral("/a.txt"), "alpha");
        write(chosen + QStringLiteral("/Sub/b.txt"), "beta");
        link(elsewhere, chosen + QStringLiteral("/toElsewhere"));
        // Relative targets count from the folder holding the link: "." is the chosen folder
        // itself, ".." is base and "../.." the folder above it. A walk that followed them would
        // come back to where it began and never end.
        link(QStringLiteral("."), chosen + QStringLiteral("/dot"));
        link(QStringLiteral(".."), chosen + QStringLiteral("/up1"));
        link(QStringLiteral("../.."), chosen + QStringLiteral("/up2"));
        link(QStringLiteral("nowhere.txt"), chosen + QStringLiteral("/dangling"));
        // The link names itself, so resolving it fails although the entry exists.
        link(QStringLiteral("loop"), chosen + QStringLiteral("/loop"));
        // The one link whose file is brought along: its target lies within the chosen folder. The
        // next one also leads to a file, but beside the folder.
        link(QStringLiteral("Sub/b.txt"), chosen + QStringLiteral("/insideLink.txt"));
        link(QStringLiteral("../elsewhere/outside.txt"), chosen + QStringLiteral("/outsideLink.txt"));
        fifo(chosen + QStringLiteral("/pipe"));
        locked(chosen + QStringLiteral("/locked.txt"));
        write(chosen + QLatin1Char('/') + longName(), "long");
        write(chosen + QLatin1Char('/') + newlineName(), "newline");
        write(chosen + QLatin1Char('/') + otherNewlineName(), "other newline");
        // The bytes ff and fe never occur in UTF-8, so this name is put together as bytes and
        // created with open() instead of through QFile.
        const QByteArray bad = raw(chosen) + "/bad\xff\xfe.txt";
        const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "bad", 3), 3);
        ::close(fd);
        return chosen;
    }

    // Runs the job on a thread of its own that cannot read past permissions; false when it does not
    // end (a walk that opened the pipe would wait for a writer for ever).
    bool runRestricted(const std::shared_ptr<CVFileCopyJob>& job, const std::shared_ptr<Recorder>& recorder)
    {
        // Set before the thread starts, so that no report of the job is missed.
        job->setDelegate(recorder);
        // The lambda holds the job by shared pointer, so a thread left running still has a valid
        // job.
        std::thread worker([job] {
            dropPermissionOverride();
            job->start();
        });
        // A plain join() would hang the whole test run on a job stuck at the pipe; this gives up
        // after 30 seconds.
        const bool finished = platform::MainThread::waitUntil([&] { return job->isFinished(); }, 30000);
        // Destroying a std::thread that was neither joined nor detached ends the program, so the
        // thread is let go when the job has not finished.
        if (finished)
            worker.join();
        else
            worker.detach();
        return finished;
    }

    // Whether a thread that gave up the override is refused the locked file: otherwise the case of the
    // unreadable file cannot be made here.
    bool lockedFilesAreUnreadable()
    {
        const QString probe = base + QStringLiteral("/probe.txt");
        locked(probe);
        bool refused = false;
        // Tried on a thread of its own because the power is not taken back: the main thread still
        // needs it to read locked files for the snapshots.
        std::thread([&] {
            dropPermissionOverride();
            const int fd = ::open(raw(probe).constData(), O_RDONLY);
            refused = fd < 0;
            if (fd >= 0)
                ::close(fd);
        }).join();
        // Removing a file depends on the permissions of its folder, so mode 0 does not stand in
        // the way.
        QFile::remove(probe);
        return refused;
    }

    // What every walk leaves out, and the words that tell why.
    static std::map<QString, QString> expectedReports()
    {
        // Ten entries, matched by a part of the message. insideLink.txt is not among them, as it
        // is imported, and the last name is decoded from its bytes because no literal can spell
        // it.
        return {{QStringLiteral("toElsewhere"), QStringLiteral("link to a folder")},
                {QStringLiteral("dot"), QStringLiteral("link to a folder")},
                {QStringLiteral("up1"), QStringLiteral("link to a folder")},
                {QStringLiteral("up2"), QStringLiteral("link to a folder")},
                {QStringLiteral("dangling"), QStringLiteral("does not exist")},
                {QStringLiteral("loop"), QStringLiteral("round in a loop")},
                {QStringLiteral("outsideLink.txt"), QStringLiteral("outside the folder")},
                {QStringLiteral("pipe"), QStringLiteral("not a file or folder")},
                {QStringLiteral("locked.txt"), QStringLiteral("cannot be read")},
                {QFile::decodeName("bad\xff\xfe.txt"), QStringLiteral("not valid text")}};
    }

    static void expectReports(const Recorder& recorder, const std::map<QString, QString>& expected)
    {
        QStringList reported;
        for (const auto& [name, reason] : recorder.reported)
            reported << name;
        QStringList wanted;
        for (const auto& [name, reason] : expected)
            wanted << name;
        reported.sort();
        wanted.sort();
        // The names are compared as whole lists first, so a report too many fails just like one
        // too few.
        EXPECT_EQ(reported, wanted);
        for (const auto& [name, reason] : expected) {
            const auto found = recorder.reported.find(name);
            // A missing name has already failed in the comparison above; the check keeps the loop
            // from reading past the map's end.
            if (found != recorder.reported.end()) {
                EXPECT_TRUE(found->second.contains(reason))
                    << name.toStdString() << ": " << found->second.toStdString();
            }
        }
    }

    // The files a copy of the tree brings, by their names in the library.
    static QStringList expectedCopies()
    {
        // Both names come out of the sanitiser alike, so the file that comes second gets " 1"
        // after its name.
        const QString newline = HSExtensions::stringSanitizedForFileName(newlineName());
        // One folder and six files, the six being the items that the import answers.
        QStringList list{QStringLiteral("Sub"), QStringLiteral("Sub/b.txt"), QStringLiteral("a.txt"),
                         QStringLiteral("insideLink.txt"), longName(), newline, newline + QStringLiteral(" 1")};
        list.sort();
        return list;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter alerts;
    RecordingTerminator terminator;
    platform::ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<platform::Presenter> previousPresenter;
    QString root;
    QString base;
};

TEST_F(ImportTreeSafetyTest, ATreeOfLinksPipesAndOddNamesIsImportedAndExportedWithoutTouchingAnythingOutside)
{
    // Where the override cannot be given up, locked.txt would be read and imported, and the
    // expected report would never come.
    if (!lockedFilesAreUnreadable())
        GTEST_SKIP() << "a file without read permission can be read on this machine";

    const struct {
        const char* name;
        int operation;
    } cases[] = {{"Copy", CVFileImportJob::Copy}, {"Move", CVFileImportJob::Move}, {"Link", CVFileImportJob::Link}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString chosen = makeTree(name);
        // The chosen folder is left out, because a move changes it rightly. Folders of earlier
        // cases stay in: during Move, the tree made for Copy is watched as well.
        const std::set<QByteArray> chosenFolder{raw(name)};
        const auto outsideBefore = snapshot(base, chosenFolder);
        const auto chosenBefore = snapshot(chosen);

        auto recorder = std::make_shared<Recorder>();
        auto job = CVFileImportJob::importJobForFiles({chosen}, manager.library()->libraryGroup(), c.operation);
        ASSERT_TRUE(runRestricted(job, recorder));
        EXPECT_EQ(recorder->ended, QStringLiteral("ended"));
        EXPECT_EQ(snapshot(base, chosenFolder), outsideBefore) << "nothing outside the chosen folder changes";

        // The link case stops here: no folder is made in the library, so the checks below would
        // have nothing to look at.
        if (c.operation == CVFileImportJob::Link) {
            // A linked folder is one item whose link file leads to the folder; nothing is walked.
            ASSERT_EQ(job->importedItems().size(), 1);
            EXPECT_TRUE(platform::LinkRecord::isLinkFile(job->importedItems().first()->libraryAbsoluteFilename()));
            EXPECT_TRUE(recorder->reported.empty());
            EXPECT_EQ(snapshot(chosen), chosenBefore);
            continue;
        }

        expectReports(*recorder, expectedReports());
        // The import makes a library folder named after the chosen one, directly below the root
        // folder.
        CVFolder* folder = manager.library()->rootFolder()->folderWithName(name);
        ASSERT_TRUE(folder);
        const auto library = snapshot(folder->absoluteFilename());
        EXPECT_EQ(names(library), expectedCopies());
        EXPECT_TRUE(specialEntries(library).isEmpty()) << specialEntries(library).join(QLatin1Char(' ')).toStdString();
        // The link arrived as the contents of its target Sub/b.txt, in a file of its own.
        EXPECT_EQ(test::readFile(folder->absoluteFilename() + QStringLiteral("/insideLink.txt")), "beta");
        // The files of expectedCopies() without Sub, which is a folder and no item.
        EXPECT_EQ(job->importedItems().size(), 6);
        for (CVItem* item : job->importedItems())
            EXPECT_FALSE(item->isPlaceholder());
        EXPECT_TRUE(specialEntries(snapshot(manager.libraryFolderPath())).isEmpty())
            << "no link or pipe anywhere in the library";

        if (c.operation == CVFileImportJob::Copy) {
            // Equal snapshots mean that names, modes, contents and link targets of the source are
            // all as before.
            EXPECT_EQ(snapshot(chosen), chosenBefore);
        } else {
            // What was copied is gone, by the paths walked (the inside link as the link); everything
            // left out stays where it was.
            QStringList kept;
            for (const auto& [entry, reason] : expectedReports())
                kept << entry;
            kept.sort();
            // Sub is not in the list, so the folder emptied by the move has to be gone too.
            EXPECT_EQ(names(snapshot(chosen)), kept);
        }
    }

    // Export: the folder made by the copy, with links, a pipe and a locked file put beside its files.
    CVFolder* folder = manager.library()->rootFolder()->folderWithName(QStringLiteral("Copy"));
    ASSERT_TRUE(folder);
    const QString directory = folder->absoluteFilename();
    // These entries are put straight on the disk and have no items in the library; that they are
    // reported or exported shows that the export walks the folder itself.
    link(base + QStringLiteral("/elsewhere"), directory + QStringLiteral("/folderLink"));
    link(QStringLiteral("a.txt"), directory + QStringLiteral("/fileLink.txt"));
    link(base + QStringLiteral("/elsewhere/secret.txt"), directory + QStringLiteral("/outLink.txt"));
    fifo(directory + QStringLiteral("/pipe2"));
    locked(directory + QStringLiteral("/locked2.txt"));
    // Only the destination is left out, so the earlier source trees and elsewhere are all held to
    // staying unchanged.
    const auto outsideBefore = snapshot(base, {"Exported"});
    auto recorder = std::make_shared<Recorder>();
    const QString exported = base + QStringLiteral("/Exported");
    auto job = CVFileExportJob::exportJobForGroup(folder, exported);
    ASSERT_TRUE(runRestricted(job, recorder));
    EXPECT_EQ(recorder->ended, QStringLiteral("ended"));
    // fileLink.txt has no report: its target a.txt lies in the exported folder.
    expectReports(*recorder, {{QStringLiteral("folderLink"), QStringLiteral("link to a folder")},
                              {QStringLiteral("outLink.txt"), QStringLiteral("outside the folder")},
                              {QStringLiteral("pipe2"), QStringLiteral("not a file or folder")},
                              {QStringLiteral("locked2.txt"), QStringLiteral("cannot be read")}});
    const auto out = snapshot(exported);
    QStringList wanted = expectedCopies();
    wanted << QStringLiteral("fileLink.txt");
    wanted.sort();
    EXPECT_EQ(names(out), wanted);
    EXPECT_TRUE(specialEntries(out).isEmpty());
    // The link was written out as a file with the contents of a.txt.
    EXPECT_EQ(test::readFile(exported + QStringLiteral("/fileLink.txt")), "alpha");
    EXPECT_EQ(snapshot(base, {"Exported"}), outsideBefore);
}

TEST_F(ImportTreeSafetyTest, AFolderHoldingTheOpenLibraryIsRefusedAndTheLibraryStaysWhole)
{
    // The library lives in root/Archive; root, and the library folder itself, are handed to a move import.
    write(root + QStringLiteral("/beside.txt"), "beside");
    // Archive is left out here; the library's folder for files is compared by the next snapshot on
    // its own.
    const auto besideBefore = snapshot(root, {"Archive"});
    const auto foldersBefore = snapshot(manager.rootFolderPath());
    auto recorder = std::make_shared<Recorder>();
    // Two forms of the same case: root holds the library one level down, the other path is the
    // library folder itself. A move that took either would carry the open library into itself.
    auto job = CVFileImportJob::importJobForFiles({root, manager.libraryFolderPath()},
                                                  manager.library()->libraryGroup(), CVFileImportJob::Move);
    ASSERT_TRUE(runRestricted(job, recorder));
    EXPECT_EQ(recorder->ended, QStringLiteral("ended"));
    EXPECT_TRUE(job->importedItems().isEmpty());
    // Each of the two gets a report of its own; refusing the first does not end the job.
    ASSERT_EQ(recorder->reported.size(), 2u);
    for (const auto& [name, reason] : recorder->reported)
        EXPECT_TRUE(reason.contains(QStringLiteral("contains the current library folder"))) << reason.toStdString();
    EXPECT_EQ(snapshot(root, {"Archive"}), besideBefore);
    EXPECT_EQ(snapshot(manager.rootFolderPath()), foldersBefore);
    EXPECT_TRUE(QFileInfo::exists(manager.libraryFilename()));
    EXPECT_TRUE(manager.library()->rootFolder()->folders().isEmpty());
}

TEST_F(ImportTreeSafetyTest, AReplacedFileStaysWholeUntilItsReplacementIsComplete)
{
    const QString folder = base + QStringLiteral("/target");
    const QString existing = folder + QStringLiteral("/report.txt");
    write(existing, "the old report");
    // Never created, so opening it as a source fails.
    const QString gone = base + QStringLiteral("/gone/report.txt");

    // A copy into the library, an export copy and a link: each fails for a source that vanished.
    auto copy = CVCopyFile::fileWithFilename(gone);
    // Replacing is allowed here, so the old report survives because the copy failed and not
    // because the file was in the way.
    copy->setIsReplacingOriginal(true);
    platform::Error error;
    EXPECT_FALSE(copy->copyToDestination(existing, &error));
    EXPECT_EQ(test::readFile(existing), "the old report");
    // copyToPath() takes a folder and keeps the source's name, whereas copyToDestination() takes
    // the full path; both aim at the same report.txt.
    EXPECT_FALSE(copy->copyToPath(folder, &error));
    EXPECT_EQ(test::readFile(existing), "the old report");
    EXPECT_FALSE(copy->linkToDestination(existing, &error));
    EXPECT_EQ(test::readFile(existing), "the old report");
    // Hidden entries are listed too, so a partial copy under a name starting with a dot would
    // show.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report.txt")})
        << "no partial copy is left beside it";

    // A copy that succeeds replaces it, and leaves nothing else behind.
    const QString fresh = base + QStringLiteral("/new/report.txt");
    write(fresh, "the new report");
    auto replacing = CVCopyFile::fileWithFilename(fresh);
    replacing->setIsReplacingOriginal(true);
    EXPECT_TRUE(replacing->copyToDestination(existing, &error));
    EXPECT_EQ(test::readFile(existing), "the new report");
    write(fresh, "the newest report");
    // The same object is used again after its source was rewritten, so it must read the contents
    // anew.
    EXPECT_TRUE(replacing->copyToPath(folder, &error));
    EXPECT_EQ(test::readFile(existing), "the newest report");
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report.txt")});

    // Without the answer to replace, a file in the way is never overwritten.
    auto plain = CVCopyFile::fileWithFilename(fresh);
    // No permission to replace was set on this object, so the copy and the link must both fail and
    // leave the file as it is.
    EXPECT_FALSE(plain->copyToDestination(existing, &error));
    EXPECT_FALSE(plain->linkToDestination(existing, &error));
    EXPECT_EQ(test::readFile(existing), "the newest report");
}

TEST_F(ImportTreeSafetyTest, AnExportAskedForWhileOneRunsWaitsAndRunsNext)
{
    write(base + QStringLiteral("/one.txt"), "one");
    write(base + QStringLiteral("/two.txt"), "two");
    auto import = CVFileImportJob::importJobForFiles({base + QStringLiteral("/one.txt"), base + QStringLiteral("/two.txt")},
                                                     manager.library()->libraryGroup(), CVFileImportJob::Copy);
    // The usual way through the manager is enough here, as these files are plain and readable.
    CVFileCopyManager::sharedManager().addJob(import);
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return import->isFinished(); }, 20000));
    const QList<CVItem*> items = import->importedItems();
    ASSERT_EQ(items.size(), 2);

    const QString first = base + QStringLiteral("/first");
    const QString second = base + QStringLiteral("/second");
    // Both destinations are made beforehand, since exporting items puts the files directly into
    // the given folder.
    QDir().mkpath(first);
    QDir().mkpath(second);
    CVFileExportPanel& panel = CVFileExportPanel::sharedExportPanel();
    QList<qint64> codes;
    // The two calls follow each other at once, so the second comes while the first export is still
    // under way.
    panel.showSheetForExportJob(CVFileExportJob::exportJobForItems(items, first), nullptr,
                                [&](qint64 code) { codes << code; });
    panel.showSheetForExportJob(CVFileExportJob::exportJobForItems(items, second), nullptr,
                                [&](qint64 code) { codes << code; });
    // The running export is not counted, only the one behind it.
    EXPECT_EQ(panel.countOfWaitingExports(), 1);
    ASSERT_TRUE(test::runUntil([&] { return codes.size() == 2; }, 20000));
    panel.operationQueue().waitUntilAllOperationsAreFinished();
    // Each handler was called once and with 1, so the second export was neither dropped nor merged
    // with the first.
    EXPECT_EQ(codes, (QList<qint64>{1, 1}));
    for (const QString& folder : {first, second})
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}))
            << folder.toStdString();
    EXPECT_EQ(panel.countOfWaitingExports(), 0);
}

TEST_F(ImportTreeSafetyTest, TheExportSheetListsWhatAFolderExportLeftOut)
{
    write(base + QStringLiteral("/Kept/a.txt"), "a");
    auto import = CVFileImportJob::importJobForFiles({base + QStringLiteral("/Kept")}, manager.library()->libraryGroup(),
                                                     CVFileImportJob::Copy);
    CVFileCopyManager::sharedManager().addJob(import);
    ASSERT_TRUE(platform::MainThread::waitUntil([&] { return import->isFinished(); }, 20000));
    CVFolder* folder = manager.library()->rootFolder()->folderWithName(QStringLiteral("Kept"));
    ASSERT_TRUE(folder);
    // Put in the library's folder after the import, so no item knows of it and only a walk of the
    // folder can find it.
    fifo(folder->absoluteFilename() + QStringLiteral("/pipe"));

    // Not created here, unlike in the test above: exporting a group makes its destination folder.
    const QString out = base + QStringLiteral("/out");
    qint64 code = -1;
    CVFileExportPanel::sharedExportPanel().showSheetForExportJob(CVFileExportJob::exportJobForGroup(folder, out), nullptr,
                                                                 [&](qint64 returned) { code = returned; });
    ASSERT_TRUE(test::runUntil([&] { return code != -1; }, 20000));
    CVFileExportPanel::sharedExportPanel().operationQueue().waitUntilAllOperationsAreFinished();
    // Leaving something out does not make the export fail; the user learns of it from the message
    // checked next.
    EXPECT_EQ(code, 1);
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations().first().messageText, QStringLiteral("Some files were left out of the export."));
    EXPECT_TRUE(presenter->presentations().first().informativeText.contains(QStringLiteral("“pipe”")));
    // QDir lists pipes only when System is asked for; without it a pipe that had been carried over
    // would go unnoticed.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList{QStringLiteral("a.txt")});
}

} // namespace
