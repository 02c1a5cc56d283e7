/*
 * Keeps an inotify watch on each directory it can and turns the kernel's events into sorted lists
 * of changed directories. Two hashes map watch descriptors to paths and back and are edited
 * together, since events arrive by descriptor while walks ask by path. Before start(), setPaths()
 * only stores what to watch; start() opens the descriptor, connects readEvents() to it and walks
 * the trees. Events, walks and rescans put directories into one pending set through note(), whose
 * one-shot timer has deliver() empty the set into a signal. stop() drops the watches, the hashes
 * and the pending set together.
 */
#include "platform/desktop/FileChangeWatcher.h"

#include "platform/core/Clock.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/Timer.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// A written file is reported when its writer closes it, not at each write. IN_ONLYDIR makes adding
// a watch fail with ENOTDIR when the path is not a directory.
constexpr uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Whether path is folder or lies inside it, comparing whole components.
bool isInside(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    // This folder already ends in its slash, so the test below would look for a second one: in
    // /home, character 1 is h.
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The character after the prefix must be a slash. With folder /a/b, the path /a/bc has the
    // prefix, but its character 4 is c, so it lies outside.
    return path.size() > folder.size() && path.startsWith(folder)
        && path.at(folder.size()) == QLatin1Char('/');
}

// Paths are compared and hashed as text, so one directory must have one spelling: /a/b/ and
// /a/c/../b both become /a/b. Symbolic links are not resolved.
QString clean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

FileChangeWatcher::FileChangeWatcher(QObject* parent)
    : QObject(parent)
{
}

FileChangeWatcher::~FileChangeWatcher()
{
    stop();
    if (m_delivery)
        m_delivery->invalidate();
}

void FileChangeWatcher::setPaths(const QStringList& roots, const QStringList& directories)
{
    QStringList trees;
    for (const QString& root : roots) {
        const QString path = clean(root);
        if (!trees.contains(path))
            trees << path;
    }
    QStringList singles;
    for (const QString& directory : directories) {
        const QString path = clean(directory);
        // The walk of a tree already takes in the directories below its root, so a single
        // directory inside one would be a duplicate.
        const bool inTree = std::any_of(
            trees.begin(), trees.end(), [&](const QString& root) { return isInside(path, root); });
        if (!inTree && !singles.contains(path))
            singles << path;
    }
    const QStringList previousTrees = m_roots;
    const QStringList previousSingles = m_directories;
    // Set before the sweep below, because isCovered() judges by the new lists. If /a changes from
    // a root to a single directory, /a keeps its watch and /a/b loses it.
    m_roots = trees;
    m_directories = singles;
    if (!isRunning())
        return;
    // Directories no longer named are let go; those still named stay watched as they are.
    for (auto it = m_watchForPath.begin(); it != m_watchForPath.end();) {
        if (isCovered(it.key())) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(m_fd, it.value());
        m_pathForWatch.remove(it.value());
        m_pending.remove(it.key());
        it = m_watchForPath.erase(it);
    }
    // Roots that were already named are not walked again, so they cause no new report.
    for (const QString& root : m_roots) {
        if (!previousTrees.contains(root))
            watchTree(root, true);
    }
    for (const QString& directory : m_directories) {
        if (watchDirectory(directory, true))
            note(directory);
    }
}

bool FileChangeWatcher::isInTree(const QString& path) const
{
    return std::any_of(
        m_roots.begin(), m_roots.end(), [&](const QString& root) { return isInside(path, root); });
}

bool FileChangeWatcher::isCovered(const QString& path) const
{
    return isInTree(path) || m_directories.contains(path);
}

bool FileChangeWatcher::isNamed(const QString& path) const
{
    return m_roots.contains(path) || m_directories.contains(path);
}

bool FileChangeWatcher::start(Error* error)
{
    if (isRunning())
        return true;
    // Non-blocking, because readEvents() reads until nothing is left; a blocking descriptor would
    // hang the thread at that last read.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        const int code = errno;
        setError(error,
            Error::make(ErrorDomain, code, localizedString(QStringLiteral("File changes cannot be watched.")),
                QString::fromLocal8Bit(std::strerror(code))));
        return false;
    }
    m_limitReached = false;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FileChangeWatcher::readEvents);
    for (const QString& root : m_roots)
        watchTree(root, true);
    for (const QString& directory : m_directories) {
        if (watchDirectory(directory, true))
            note(directory);
    }
    return true;
}

void FileChangeWatcher::stop()
{
    if (!isRunning())
        return;
    // The notifier goes before the descriptor is closed, so it never watches a closed number or
    // one the system has given out again.
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    m_pathForWatch.clear();
    m_watchForPath.clear();
    m_pending.clear();
    if (m_delivery)
        m_delivery->invalidate();
    m_delivery.reset();
}

QStringList FileChangeWatcher::watchedDirectories() const
{
    QStringList list = m_watchForPath.keys();
    list.sort();
    return list;
}

void FileChangeWatcher::rescan()
{
    if (!isRunning())
        return;
    // Watches whose directory went away without a word are dropped first.
    const QStringList known = m_watchForPath.keys();
    // Works on a copy of the keys, since forgetTree() erases from the hash. A stale entry has to
    // go before the walks: watchDirectory() takes a path in the hash as watched and would not add
    // it again.
    for (const QString& dir : known) {
        if (!QFileInfo(dir).isDir())
            forgetTree(dir);
    }
    // The walks do not note anything themselves, as the loop at the end notes old and new
    // directories alike.
    for (const QString& root : m_roots)
        watchTree(root, false);
    for (const QString& directory : m_directories)
        watchDirectory(directory, true);
    for (auto it = m_watchForPath.cbegin(); it != m_watchForPath.cend(); ++it)
        note(it.key());
}

// Returns true only when a new watch was added; an already watched directory and a failure both
// give false. Callers use this to note just the directories that are new to the watch.
bool FileChangeWatcher::watchDirectory(const QString& dir, bool isRoot)
{
    if (m_watchForPath.contains(dir))
        return false;
    // Only a root may be a symbolic link to its directory; links below it are not followed.
    const uint32_t mask = isRoot ? WatchMask : (WatchMask | IN_DONT_FOLLOW);
    // With a limit of 3, the fourth directory is refused without asking the kernel and handled as
    // ENOSPC, the same as when the system runs out. A negative limit switches this off.
    const bool overLimit = m_watchLimit >= 0 && m_watchForPath.size() >= m_watchLimit;
    const int wd = overLimit ? -1 : ::inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), mask);
    if (wd < 0) {
        // A directory that went away meanwhile is no news; running out of watches or rights is.
        const int code = overLimit ? ENOSPC : errno;
        if (code == ENOSPC) {
            // Out of watches (fs.inotify.max_user_watches): told once per start, for the caller to say.
            if (!m_limitReached) {
                m_limitReached = true;
                Q_EMIT watchLimitReached();
            }
        } else if (code != ENOENT && code != ENOTDIR)
            qWarning().noquote() << QStringLiteral("Unable to watch %1 for changes: %2")
                                        .arg(dir, QString::fromLocal8Bit(std::strerror(code)));
        return false;
    }
    // A directory reached by two paths has one watch; the later path replaces the earlier one.
    const QString earlier = m_pathForWatch.value(wd);
    if (!earlier.isEmpty())
        m_watchForPath.remove(earlier);
    m_pathForWatch.insert(wd, dir);
    m_watchForPath.insert(dir, wd);
    return true;
}

void FileChangeWatcher::watchTree(const QString& dir, bool noteNew)
{
    if (watchDirectory(dir, isNamed(dir)) && noteNew)
        note(dir);
    // The listing begins after dir has its watch, so a folder created directly in dir meanwhile
    // shows up in the listing, as an event, or both. Meeting it twice does no harm, since the
    // second watchDirectory() returns false.
    QDirIterator it(dir, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString sub = QDir::cleanPath(it.next());
        if (watchDirectory(sub, false) && noteNew)
            note(sub);
    }
}

// A watch follows the directory itself and not its name, so one that was moved away would go on
// reporting under its old path unless removed here.
void FileChangeWatcher::forgetTree(const QString& dir)
{
    for (auto it = m_watchForPath.begin(); it != m_watchForPath.end();) {
        if (isInside(it.key(), dir)) {
            ::inotify_rm_watch(m_fd, it.value());
            m_pathForWatch.remove(it.value());
            it = m_watchForPath.erase(it);
        } else {
            ++it;
        }
    }
    // Pending reports are dropped only for directories that are gone; one that exists again under
    // the same path is still reported.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (isInside(*it, dir) && !QFileInfo(*it).isDir())
            it = m_pending.erase(it);
        else
            ++it;
    }
}

QStringList FileChangeWatcher::pendingDirectories() const
{
    QStringList directories(m_pending.cbegin(), m_pending.cend());
    directories.sort();
    return directories;
}

// Only the first note after a report starts the timer; later ones join the set and do not push the
// report back, so steady changes cannot delay it forever. A latency of 250 becomes 0.25 seconds,
// and a negative one counts as 0.
void FileChangeWatcher::note(const QString& directory)
{
    m_pending.insert(directory);
    if (m_delivery && m_delivery->isValid())
        return;
    m_delivery = Timer::create(std::max(0, m_latency) / 1000.0, false, [this](Timer&) { deliver(); }, {},
                               &Clock::current());
    m_delivery->schedule();
}

void FileChangeWatcher::readEvents()
{
    // Events are read in place through a struct pointer, hence the alignment.
    alignas(struct inotify_event) char buffer[64 * 1024];
    bool overflowed = false;
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (char* p = buffer; p < buffer + length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(p);
            // Records vary in length: the struct is followed by len bytes of name, padding
            // included. The pointer moves on before the event is handled, so each continue below
            // goes to the next record.
            p += sizeof(struct inotify_event) + event->len;
            // This event belongs to no watch, so it must be caught before the descriptor is looked
            // up. The rescan waits until the queue is drained.
            if (event->mask & IN_Q_OVERFLOW) {
                overflowed = true;
                continue;
            }
            const QString dir = m_pathForWatch.value(event->wd);
            if (dir.isEmpty())
                continue;
            // The kernel has ended this watch. The path entry goes only if it still holds this
            // descriptor, so a newer watch on the same path survives.
            if (event->mask & IN_IGNORED) {
                m_pathForWatch.remove(event->wd);
                if (m_watchForPath.value(dir) == event->wd)
                    m_watchForPath.remove(dir);
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The directory's parent reports it too. A root has no watched parent: it reports
                // itself, and its watches go, since they would name the old place.
                if (isNamed(dir)) {
                    // forgetTree() comes first, because it also erases pending entries of a
                    // vanished directory and would take this note with it.
                    forgetTree(dir);
                    note(dir);
                }
                continue;
            }
            note(dir);
            // Only named subdirectories change the set of watches. An event about dir itself, such
            // as its own attributes, carries no name and needs nothing more than the note.
            if (!(event->mask & IN_ISDIR) || event->len == 0)
                continue;
            const QString child = dir + QLatin1Char('/') + QFile::decodeName(event->name);
            // A new folder is walked and not just watched: if a/b/c is made in one go, b and c may
            // exist before a has a watch, and no event would tell of them. Below a single
            // directory nothing is added.
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && isInTree(child))
                watchTree(child, true);
            else if (event->mask & (IN_MOVED_FROM | IN_DELETE))
                forgetTree(child);
        }
    }
    if (overflowed) {
        Q_EMIT queueOverflowed();
        rescan();
    }
}

void FileChangeWatcher::deliver()
{
    if (m_delivery)
        m_delivery->invalidate(); // the next change starts the next interval
    if (m_pending.isEmpty())
        return;
    QStringList directories(m_pending.cbegin(), m_pending.cend());
    // Emptied before the signal, so changes noted while the receivers run go into the next report.
    m_pending.clear();
    directories.sort();
    Q_EMIT directoriesChanged(directories);
}

} // namespace platform
