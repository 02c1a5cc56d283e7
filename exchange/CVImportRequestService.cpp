/*
 * Holds requests for files that are still being written and starts each import once its files have
 * arrived or the wait limit has passed. importPromisedFiles records a request, watches its folder
 * through inotify and makes a first check. After that, folder events and a repeating timer both
 * lead to checkPromisedFiles, which asks hasArrived about each expected file, takes finished
 * requests off the waiting list and passes them to import. That builds a CVImportInfo, which does
 * the actual work. Web links skip the waiting and go straight to the download service.
 */
#include "exchange/CVImportRequestService.h"

#include "exchange/CVDownloadService.h"
#include "exchange/CVImportInfo.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Clock.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/Timer.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/LogLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

QString promiseFolder(const QString& token)
{
    return QDir(CVLibraryManager::sharedManager().libraryImportsFolderPath()).filePath(token);
}

qint64 now()
{
    return platform::Clock::current().currentMSecsSinceEpoch();
}

// The constants are in seconds, while now() counts milliseconds. Multiplying before the cast keeps
// fractions: 1.5 would give 1500.
constexpr qint64 CheckIntervalMs = qint64(CVImportRequestService::PromiseCheckInterval * 1000);
constexpr qint64 WaitLimitMs = qint64(CVImportRequestService::PromiseWaitLimit * 1000);

} // namespace

CVImportRequestService::CVImportRequestService() = default;

CVImportRequestService::~CVImportRequestService()
{
    // The timer's callback captures this, so it must be stopped before the object goes. The
    // notifier is deleted before the descriptor it listens on is closed; closing that descriptor
    // also ends all its watches.
    if (m_timer)
        m_timer->invalidate();
    delete m_notifier;
    if (m_inotify >= 0)
        ::close(m_inotify);
}

void CVImportRequestService::install()
{
    // Made on the first call and kept until the program exits, so the pointer handed to setShared
    // stays valid. A further call registers the same object.
    static CVImportRequestService service;
    CVImportService::setShared(&service);
}

QList<CVItem*> CVImportRequestService::importPromisedFiles(const PromisedFiles& request)
{
    if (request.importToken.isEmpty() || request.expectedFilenames.isEmpty())
        return {};
    Waiting waiting;
    waiting.request = request;
    // The group may be deleted during the wait, so the stored copy keeps no pointer to it, only
    // the ID taken below; import looks the group up again.
    waiting.request.targetGroup = nullptr;
    if (request.targetGroup) {
        // A group made a moment ago is saved before its files arrive: its ID must outlast the save.
        if (platform::ManagedObjectContext* context = request.targetGroup->managedObjectContext())
            context->obtainPermanentIDsForObjects({request.targetGroup});
        waiting.targetID = request.targetGroup->objectID();
    }
    waiting.startedAt = now();
    waiting.folder = promiseFolder(request.importToken);
    // The watch starts before the first check, so a write that happens between the two still
    // raises an event.
    startWatching(waiting);
    m_waiting.push_back(std::move(waiting));
    // This check gives hasArrived the size and time that later checks compare with. The timer is
    // started afterwards, and only if something is still waiting.
    checkPromisedFiles();
    scheduleChecks();
    // The file import job makes the items in the background; none are made yet.
    return {};
}

void CVImportRequestService::startWatching(Waiting& waiting)
{
    if (m_inotify < 0) {
        // One descriptor serves all requests. It must not block, because readEvents reads until
        // nothing is left and would otherwise hang on its last read.
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0) {
            // The checks every interval and the look at the open files still see every file arrive.
            util::logLine(QStringLiteral("Promised files are checked without change events: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { readEvents(); });
    }
    // Gives -1 when the folder cannot be watched, for example because it does not exist. No event
    // then matches the request, and the timer's checks alone find its files.
    waiting.watch = ::inotify_add_watch(m_inotify, QFile::encodeName(waiting.folder).constData(),
                                        IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM);
}

void CVImportRequestService::stopWatching(Waiting& waiting)
{
    if (m_inotify >= 0 && waiting.watch >= 0) {
        // Another request in the same folder keeps the watch, which inotify shares between them.
        const bool shared = std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Waiting& other) {
            // The request being stopped is still in m_waiting, so it is told apart by address;
            // otherwise it would count as its own sharer and the watch would never be removed.
            return &other != &waiting && other.watch == waiting.watch;
        });
        if (!shared)
            ::inotify_rm_watch(m_inotify, waiting.watch);
    }
    waiting.watch = -1;
}

void CVImportRequestService::readEvents()
{
    // Room for 16 events with the longest possible name: 16 * (16 + 255 + 1) = 4352 bytes. A read
    // fails if the buffer cannot hold the next event, and the alignment is needed for the cast
    // below.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool any = false;
    for (;;) {
        const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Events vary in length: len counts the name with its padding, and the next event
            // begins right after it.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            // Events without a name concern the folder itself or an overflowed queue, not one of
            // its files.
            if (event->len == 0)
                continue;
            const QString name = QFile::decodeName(event->name);
            // No break after a match, since requests for the same folder share a watch and may
            // expect the same name.
            for (Waiting& waiting : m_waiting) {
                if (waiting.watch != event->wd || !waiting.request.expectedFilenames.contains(name))
                    continue;
                Seen& seen = waiting.seen[name];
                if (event->mask & (IN_CREATE | IN_MODIFY))
                    seen.writing = true;
                // A writer has closed the file, or it has been moved in, moved away or deleted.
                // This only lifts the block on it; hasArrived still looks at what is really there.
                if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM))
                    seen.writing = false;
                any = true;
            }
        }
    }
    // One check after the queue is drained, however many events it held.
    if (any)
        checkPromisedFiles();
}

// Looks through /proc for a descriptor on the same file opened for writing. Device and inode are
// compared, not paths, so a file opened under another name is found too. Processes whose
// descriptors cannot be read are passed over, so false means that none was seen.
bool CVImportRequestService::isOpenForWriting(const QString& path)
{
    struct stat target;
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat open;
            if (::stat(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), &open) != 0)
                continue;
            if (open.st_dev != target.st_dev || open.st_ino != target.st_ino)
                continue;
            QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid, fd));
            if (!info.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : info.readAll().split('\n')) {
                if (!line.startsWith("flags:"))
                    continue;
                bool ok = false;
                // The flags are written in octal, and the access mode is in the lowest two bits:
                // 0100002 means read and write and counts, 0100000 means read only and does not.
                const int flags = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok && (flags & O_ACCMODE) != O_RDONLY)
                    return true;
            }
        }
    }
    return false;
}

// A file has arrived when it exists, is not empty, has kept its size and modification time for a
// full check interval, and has no writer. Each call updates what was seen, so the answer depends
// on earlier calls.
bool CVImportRequestService::hasArrived(Waiting& waiting, const QString& name, qint64 time)
{
    Seen& seen = waiting.seen[name];
    struct stat info;
    const QString path = QDir(waiting.folder).filePath(name);
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || info.st_size == 0) {
        // Forgets the old size, so a file that turns up again starts its quiet period afresh. An
        // empty file counts as missing, since it may be a placeholder for content still to come.
        seen.size = -1;
        return false;
    }
    // In nanoseconds, so that two writes within one second that leave the same size still show as
    // a change.
    const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (seen.size != qint64(info.st_size) || seen.modified != modified) {
        seen.size = qint64(info.st_size);
        seen.modified = modified;
        seen.unchangedSince = time;
        return false;
    }
    // Events can bring checks closer together than the interval, so two equal looks are not
    // enough. With an interval of 1000 ms, a file last changed at 0 fails at 600 and can pass at
    // 1000.
    if (time - seen.unchangedSince < CheckIntervalMs || seen.writing)
        return false;
    // Written before the watch began, or by a writer that keeps it open without writing: asked last, as
    // it looks through every open file.
    return !isOpenForWriting(path);
}

int CVImportRequestService::checkPromisedFiles()
{
    // An import started by a check may spin the event loop; a check it lets in waits for the next turn.
    if (m_checking)
        return int(m_waiting.size());
    m_checking = true;
    const qint64 time = now();
    std::vector<std::pair<Waiting, QStringList>> done;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        QStringList arrived;
        QStringList missing;
        for (const QString& name : it->request.expectedFilenames)
            (hasArrived(*it, name, time) ? arrived : missing) << name;
        // A request waits for all its files, so they are imported together. Once the limit has
        // passed, it goes ahead with those that arrived.
        if (!missing.isEmpty() && time - it->startedAt < WaitLimitMs) {
            ++it;
            continue;
        }
        // Must run before the request is moved out and erased, because it compares the request's
        // address with those in m_waiting.
        stopWatching(*it);
        if (!missing.isEmpty())
            tellWhatDidNotArrive(*it, missing);
        done.emplace_back(std::move(*it), arrived);
        it = m_waiting.erase(it);
    }
    if (m_waiting.empty() && m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    m_checking = false;
    // Imports start from the local list, after the walk over m_waiting is finished, so a request
    // added meanwhile does not disturb this loop. If no file arrived, no import is started.
    for (const auto& [waiting, arrived] : done)
        if (!arrived.isEmpty())
            import(waiting, arrived);
    return int(m_waiting.size());
}

void CVImportRequestService::scheduleChecks()
{
    // One repeating timer serves all requests. It is needed beside the events because a file that
    // has gone quiet raises none, and only a later check can notice that.
    if (m_waiting.empty() || m_timer)
        return;
    m_timer = platform::Timer::scheduledTimer(PromiseCheckInterval, true, [this](platform::Timer&) { checkPromisedFiles(); });
}

void CVImportRequestService::tellWhatDidNotArrive(const Waiting& waiting, const QStringList& missing)
{
    // With 5 files expected and 2 missing, this reads "3 of 5 imported".
    util::logLine(QStringLiteral("Promised files of import %1 did not all arrive: %2 of %3 imported; left in %4: %5")
                      .arg(waiting.request.importToken)
                      .arg(waiting.request.expectedFilenames.size() - missing.size())
                      .arg(waiting.request.expectedFilenames.size())
                      .arg(waiting.folder, missing.join(QStringLiteral(", "))));
    CVAlertPresenter::Alert alert;
    alert.messageText = platform::localizedString(QStringLiteral("Some of the files dropped on Corvale did not arrive."));
    const QString text = missing.size() == 1
                             ? QStringLiteral("“%1” was still missing or being written after %2 minutes. What was written of "
                                              "it is kept in the folder “%3”.")
                             : QStringLiteral("“%1” and the other files listed in the log were still missing or being "
                                              "written after %2 minutes. What was written of them is kept in the folder “%3”.");
    // The text is translated before the values go in, so the lookup sees the fixed wording. The
    // limit is shown in minutes: 600 seconds would read as 10. Only the first missing file is
    // named here; the log has them all.
    alert.informativeText =
        platform::localizedString(text).arg(missing.first()).arg(qRound(PromiseWaitLimit / 60)).arg(waiting.folder);
    alert.buttons = {platform::localizedString(QStringLiteral("OK"))};
    CVLibraryManager::sharedManager().runModalAlert(alert);
}

void CVImportRequestService::import(const Waiting& waiting, const QStringList& arrived)
{
    platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
    if (!context)
        return;
    auto* target = dynamic_cast<CVGroup*>(waiting.targetID.isNull() ? nullptr : context->existingObjectWithID(waiting.targetID));
    // If the group was deleted during the wait, nothing is imported and the files stay in their
    // folder.
    if (!target || target->isDeleted())
        return;
    const PromisedFiles& request = waiting.request;
    const std::shared_ptr<CVImportInfo> info = CVImportInfo::importInfoWithType(CVImportInfo::PromisedFiles);
    info->setTargetGroup(target);
    info->setImportToken(request.importToken);
    // Only the arrived names are passed on, so performImport moves those and leaves the rest where
    // they are.
    info->setExpectedFilenames(arrived);
    info->setShowShelfWhenImporting(request.showImportOptions);
    info->setIsReady(true);
    info->performImport();
}

bool CVImportRequestService::downloadWebLink(const QUrl& url, CVGroup* targetGroup, WebLinkAction action)
{
    // The scheme is checked here because the request goes straight to startDownload and never
    // passes the same check in CVImportInfo. True means the download was handed over, not that it
    // has finished.
    if (!CVGroupPasteboard::isAcceptableWebLink(url))
        return false;
    CVDownloadService* downloads = CVDownloadService::shared();
    if (!downloads) {
        util::logLine(QStringLiteral("Download of %1 not started: there are no downloads").arg(url.toDisplayString()));
        return false;
    }
    auto request = CVImportInfo::importInfoWithType(CVImportInfo::WebLink);
    request->setWebContentURL(url);
    request->setTargetGroup(targetGroup);
    // Any action other than WebPDF becomes a web archive.
    request->setWebLinkImportAction(action == WebPDF ? CVImportInfo::WebPDF : CVImportInfo::WebArchive);
    downloads->startDownload(request);
    return true;
}
