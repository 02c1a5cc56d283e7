/*
 * Runs an external script chosen by the frontmost program's name and imports what it prints. The
 * program is matched to an executable in the import scripts folder, a child process runs it on a
 * background queue, and the result returns to the main thread, where its output is parsed into
 * records and turned into one import request. One running flag spans that whole path, so a second
 * call made meanwhile only beeps. Completions come back on the main thread and touch the same
 * state without a lock here, so callers should be on that thread too.
 */
#include "exchange/CVScriptImportManager.h"

#include "exchange/CVImportInfo.h"
#include "exchange/CVImportPathCheck.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ChildProcess.h"
#include "platform/ui/app/Application.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString WebLinkImportDidEndNotification = QStringLiteral("CVWebLinkImportDidEndNotification");
const QString ShelfShowOptionsForImportsKey = QStringLiteral("CVShelfShowOptionsForImports");
// An output line equal to this, apart from blanks around it, is a switch for the whole batch and
// not a path.
const QString DeleteFilesAfterImportRecord = QStringLiteral("deleteFilesAfterImport");
constexpr int BookmarkItemType = 6;

void beep() { platform::Application::sharedApplication().beep(); }

// A program's name as a script's file name: one plain component, or nothing.
QString scriptName(const QString& name)
{
    // Comparing with the sanitized form refuses a name that sanitizing would change, rather than
    // looking up a different file than the program's name says. The leading dot test also shuts
    // out "." and "..".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
        HSExtensions::stringSanitizedForFileName(name) != name)
        return QString();
    return name;
}

} // namespace

// Kept outside the unnamed namespace because a member function of the manager has it in its
// signature.
struct ScriptOutcome {
    platform::ChildProcessResult result;
};

CVScriptImportManager& CVScriptImportManager::sharedManager()
{
    // Never released: a script may still be running while the process exits.
    static CVScriptImportManager* manager = new CVScriptImportManager;
    return *manager;
}

CVScriptImportManager::CVScriptImportManager()
    : m_queue(std::make_unique<platform::OperationQueue>(QStringLiteral("Import scripts"))),
      m_self(std::make_shared<CVScriptImportManager*>(this))
{
    m_queue->setMaxConcurrentOperationCount(1);
}

CVScriptImportManager::~CVScriptImportManager()
{
    // The order matters: once m_self is gone, a completion already posted to the main thread finds
    // its weak pointer expired and does nothing. The wait then keeps the queue alive until its
    // running script has ended.
    m_self.reset();
    m_queue->waitUntilAllOperationsAreFinished();
}

// Clears the flag before calling m_didEnd, so the callback may itself start the next import. An
// empty failure logs nothing.
void CVScriptImportManager::end(bool imported, const QString& failure)
{
    m_running = false;
    if (!failure.isEmpty())
        util::logLine(failure);
    if (m_didEnd)
        m_didEnd(imported, failure);
}

void CVScriptImportManager::performImport()
{
    QString why;
    const platform::FrontmostProgram program = platform::FrontmostProgram::find(QString(), &why);
    if (!program.isValid()) {
        // The import under way keeps its flag and its callback; this refused call gets a beep and
        // no m_didEnd.
        if (m_running)
            return beep();
        m_running = true;
        beep();
        end(false, QStringLiteral("No program to import from: %1.").arg(why));
        return;
    }
    performImportForProgram(program);
}

// Tries the class name, then the instance name, and lets the first one present in the folder
// decide. A script that is present but refused ends the search, so the second name is no fallback
// for it. Returns the canonical path, or an empty string with the reason in why.
QString CVScriptImportManager::scriptPathForProgram(const platform::FrontmostProgram& program, QString* why) const
{
    const QString folder = CVLibraryManager::sharedManager().importScriptsPath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    QStringList names;
    for (const QString& candidate : {program.className, program.instanceName})
        if (const QString name = scriptName(candidate); !name.isEmpty() && !names.contains(name))
            names.append(name);
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        struct stat status {};
        // lstat looks at the entry itself, so a dangling symbolic link counts as present and is
        // refused below with a message instead of being skipped as absent.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        // Resolving links on both sides makes the folder test compare real locations: a link in
        // the folder that points elsewhere is refused. The later tests and the run use this
        // resolved path, not the link. By mode, 0755 passes, 0775 fails for its group write bit
        // and 0644 fails because the owner may not execute it.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        QString refusal;
        if (canonical.isEmpty() || canonicalFolder.isEmpty() || !HSExtensions::isPathInsideFolder(canonical, canonicalFolder))
            refusal = QStringLiteral("it lies outside the import scripts folder");
        else if (::stat(QFile::encodeName(canonical).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            refusal = QStringLiteral("it is not a plain file");
        else if (status.st_uid != ::getuid())
            refusal = QStringLiteral("it belongs to another user");
        else if (status.st_mode & (S_IWGRP | S_IWOTH))
            refusal = QStringLiteral("others may change it");
        else if (!(status.st_mode & S_IXUSR))
            refusal = QStringLiteral("it is not executable");
        if (refusal.isEmpty())
            return canonical;
        if (why)
            *why = QStringLiteral("Error creating script %1: %2").arg(path, refusal);
        return QString();
    }
    if (why)
        *why = QStringLiteral("No import script for %1 in %2.")
                   .arg(program.className.isEmpty() ? program.instanceName : program.className, folder);
    return QString();
}

void CVScriptImportManager::performImportForProgram(const platform::FrontmostProgram& program)
{
    if (m_running)
        return beep();
    // Set before the remaining checks; from here each way out has to clear it, through end() or in
    // scriptDidEnd().
    m_running = true;
    if (!CVLibraryManager::sharedManager().library()) {
        beep();
        return end(false, QStringLiteral("No library is open: nothing imported."));
    }
    QString why;
    const QString path = scriptPathForProgram(program, &why);
    if (path.isEmpty()) {
        beep();
        return end(false, why);
    }
    platform::ChildProcess process(path);
    // The window number goes over in hexadecimal, so 255 becomes "0xff", while the process id is
    // decimal.
    process.setArguments({QStringLiteral("--window"), QStringLiteral("0x%1").arg(program.window, 0, 16), QStringLiteral("--pid"),
                          QString::number(program.pid), QStringLiteral("--program"),
                          program.className.isEmpty() ? program.instanceName : program.className});
    process.setTimeLimit(m_timeLimit);
    process.setOutputLimit(OutputLimit);
    process.setWorkingDirectory(QDir::homePath());
    std::weak_ptr<CVScriptImportManager*> self = m_self;
    // The block holds copies of the process and path and only a weak pointer to the manager, since
    // it may outlive the call and must not keep the manager's token alive. The lock is taken on
    // the main thread, just before the manager is used.
    m_queue->addOperationWithBlock([process, path, self] {
        ScriptOutcome outcome{process.run()};
        platform::MainThread::performLater([outcome = std::move(outcome), path, self] {
            if (const std::shared_ptr<CVScriptImportManager*> alive = self.lock())
                (*alive)->scriptDidEnd(path, outcome);
        });
    });
}

// Tests run from the most specific cause to the least, so a script stopped for its time limit is
// reported as such and not by its exit status. Output is parsed only if none applies. The limit is
// kept in milliseconds: 2500 is shown as 2.5 seconds.
void CVScriptImportManager::scriptDidEnd(const QString& path, const ScriptOutcome& outcome)
{
    const platform::ChildProcessResult& result = outcome.result;
    QString failure;
    if (!result.started)
        failure = QStringLiteral("Error creating script %1: %2").arg(path, result.error.localizedDescription());
    else if (result.timedOut)
        failure = QStringLiteral("Error running script %1: it did not end within %2 seconds and was stopped")
                      .arg(path, QString::number(m_timeLimit / 1000.0));
    else if (result.outputTruncated)
        failure = QStringLiteral("Result of script %1 is incorrect: it printed more than %2 bytes").arg(path).arg(OutputLimit);
    else if (result.crashed || result.exitCode != 0)
        failure = QStringLiteral("Error running script %1: it ended with status %2%3")
                      .arg(path, QString::number(result.exitCode),
                           result.standardError.isEmpty() ? QString() : QStringLiteral(": ") + QString::fromUtf8(result.standardError.left(500)).trimmed());
    QList<Record> records;
    if (failure.isEmpty()) {
        QString why;
        records = parseRecords(result.standardOutput, &why);
        if (!why.isEmpty())
            failure = QStringLiteral("Result of script %1 is incorrect: %2").arg(path, why);
    }
    if (!failure.isEmpty()) {
        beep();
        return end(false, failure);
    }
    const bool imported = importRecords(records);
    // Cleared only after importRecords(), so an import started from within it is still turned
    // away. This does not go through end(), because importRecords() has already logged its own
    // reason and end() would log a second line.
    m_running = false;
    if (m_didEnd)
        m_didEnd(imported, imported ? QString() : QStringLiteral("Nothing imported"));
}

// Success is told by why staying empty, not by the list: output of only blank lines and comments
// gives no records and no error.
QList<CVScriptImportManager::Record> CVScriptImportManager::parseRecords(const QByteArray& output, QString* why)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(output);
    if (decoder.hasError()) {
        if (why)
            *why = QStringLiteral("its output is not UTF-8 text");
        return {};
    }
    QList<Record> records;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A comment needs its # in the first column; after a leading blank the line is read as a
        // record.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        Record record;
        if (line.trimmed() == DeleteFilesAfterImportRecord) {
            record.deleteFilesAfterImport = true;
        } else {
            // Only the first tab separates, so "/tmp/a.pdf", a tab and "Paper" give that url and
            // the name "Paper", and later tabs stay in the name. A line starting with a tab gets
            // an empty url, which importRecords() refuses.
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            record.url = (tab < 0 ? line : line.left(tab)).trimmed();
            record.name = tab < 0 ? QString() : line.mid(tab + 1).trimmed();
        }
        records.append(record);
    }
    return records;
}

// Checks all records before building a request, so one bad record fails the whole batch with
// nothing imported. True means the request was handed on, not that its files have arrived.
bool CVScriptImportManager::importRecords(const QList<Record>& records)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    CVLibrary* library = manager.library();
    if (!library) {
        util::logLine(QStringLiteral("No library is open: nothing imported."));
        return false;
    }
    bool moveFiles = false;
    QStringList files;
    QList<Record> links;
    for (const Record& record : records) {
        if (record.deleteFilesAfterImport) {
            moveFiles = true;
            continue;
        }
        if (record.url.isEmpty()) {
            util::logLine(QStringLiteral("URL string is empty"));
            return false;
        }
        // A leading slash marks a plain path, which must not be parsed as a URL: in "/tmp/a#1.pdf"
        // the part from # on would be taken for a fragment. Anything else needs a scheme, so a
        // relative path is refused.
        const QUrl url = record.url.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(record.url) : QUrl(record.url, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty()) {
            util::logLine(QStringLiteral("String is not a valid URL: %1").arg(record.url));
            return false;
        }
        if (url.isLocalFile()) {
            const QString path = QDir::cleanPath(url.toLocalFile());
            QString refusal;
            if (!QFileInfo::exists(path))
                refusal = QStringLiteral("there is no file at that path");
            else
                refusal = CVImportPathCheck::logReason(CVImportPathCheck::refusalForPath(path, manager.libraryFolderPath()));
            if (!refusal.isEmpty()) {
                util::logLine(QStringLiteral("Will not import %1: %2.").arg(path, refusal));
                return false;
            }
            files.append(path);
        } else if (const QString scheme = url.scheme().toLower(); (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
                                                                   !url.host().isEmpty()) {
            links.append({url.toString(), record.name, false});
        } else {
            util::logLine(QStringLiteral("Only http and https links can be imported: %1").arg(record.url));
            return false;
        }
    }
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    std::shared_ptr<CVImportInfo> request;
    // Links take precedence: if there is at least one, the request is built from links alone and
    // the files collected above are not part of it.
    if (!links.isEmpty()) {
        request = CVImportInfo::importInfoWithType(CVImportInfo::WebLink);
        request->setTargetGroup(library->libraryGroup());
        // The stored preference may hold any integer; one outside 0 to 2 falls back to a bookmark.
        int action = int(defaults.integerForKey(QStringLiteral("DefaultWebLinkDragAction")));
        if (action < 0 || action > 2)
            action = CVImportInfo::Bookmark;
        request->setWebLinkImportAction(action);
        // Actions other than a bookmark take a single page, so only the first link is used here,
        // while the bookmark branch takes them all.
        if (action != CVImportInfo::Bookmark) {
            request->setSingleItemName(links.first().name);
            request->setWebContentURL(QUrl(links.first().url));
        } else {
            QList<CVItem*> bookmarks;
            // A link for which no bookmark could be made is passed over; the import fails only
            // when none is left.
            for (const Record& link : links)
                if (CVItem* bookmark = CVItem::bookmarkItemWithName(link.name, QUrl(link.url), nullptr))
                    bookmarks.append(bookmark);
            if (bookmarks.isEmpty()) {
                util::logLine(QStringLiteral("Nothing imported"));
                beep();
                return false;
            }
            request->setCreatedItems(bookmarks);
            CVImportGroup* group = CVImportGroup::importGroupWithItemType(BookmarkItemType, bookmarks);
            platform::NotificationCenter::defaultCenter().postNotificationName(WebLinkImportDidEndNotification, group);
        }
    } else {
        if (files.isEmpty()) {
            util::logLine(QStringLiteral("Nothing imported"));
            beep();
            return false;
        }
        request = CVImportInfo::importInfoWithType(CVImportInfo::Files);
        request->setTargetGroup(library->libraryGroup());
        request->setFilenames(files);
        // The script's switch overrides the stored preference: 2 moves, 1 links, 0 copies. An
        // out-of-range preference copies.
        int operation = moveFiles ? 2 : int(defaults.integerForKey(QStringLiteral("DefaultFileImportAction")));
        if (operation < 0 || operation > 2)
            operation = 0;
        // One folder among the files turns linking into copying for the whole batch, as the
        // request has a single operation. A move is left as it is.
        if (operation == 1 && std::any_of(files.cbegin(), files.cend(), [](const QString& path) { return QFileInfo(path).isDir(); }))
            operation = 0;
        request->setFileImportOperationType(operation);
    }
    // With the preference on and a handler set, the handler receives the request and
    // performImport() is not called here.
    if (defaults.boolForKey(ShelfShowOptionsForImportsKey) && m_shelf)
        m_shelf(request);
    else
        request->performImport();
    manager.saveLibrary();
    return true;
}
