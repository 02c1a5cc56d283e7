#pragma once

#include "platform/core/Error.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>

class QSocketNotifier;

namespace platform {

class Timer;

// Watches directory trees (and single directories) through inotify and reports, coalesced, which directories
// changed: a file or folder created, written, renamed in or out, deleted, or its attributes changed. Every
// directory below a root is watched, and directories created or moved in later join the watch at once.
//
// There is no event history to replay, so start() reports every watched directory once (callers scan
// them against what they recorded), and when the kernel's event queue overflows the trees are walked
// again and every directory is reported, with queueOverflowed() first. Reports come on the owning
// thread's event loop at most once per latency interval (1 s unless set), the directories sorted and
// each once: the first change after a report starts the interval, and what changes until it ends comes
// with it. The interval is read on the program's clock (Clock::current()), so a test can move it by hand.
// Paths are absolute and clean (QDir::cleanPath); the caller decides what to ignore.
class FileChangeWatcher : public QObject {
    Q_OBJECT

public:
    static inline const QString ErrorDomain = QStringLiteral("NSPOSIXErrorDomain");

    explicit FileChangeWatcher(QObject* parent = nullptr);
    ~FileChangeWatcher() override;

    int latency() const { return m_latency; }
    void setLatency(int milliseconds) { m_latency = milliseconds; }

    // The roots of the watched trees, and directories watched without what lies below them (folders
    // outside the library that hold linked files, where a tree could be the whole home folder).
    // Changed while running, new paths are watched and reported, and paths no longer named are let go.
    QStringList paths() const { return m_roots; }
    QStringList singleDirectories() const { return m_directories; }
    void setPaths(const QStringList& roots, const QStringList& directories = {});

    // Begins watching and reports every directory of the trees. Fails only when inotify cannot be
    // had; a root that does not exist or cannot be watched is skipped (and picked up by a rescan).
    bool start(Error* error = nullptr);
    // Ends watching; reports not yet delivered are dropped.
    void stop();
    bool isRunning() const { return m_fd >= 0; }

    // Every directory currently watched, sorted.
    QStringList watchedDirectories() const;
    // The directories changed since the last report, sorted: the next report.
    QStringList pendingDirectories() const;

    // Walks the trees again, watches what is missing and reports every directory.
    void rescan();

    // Whether the system's limit of watches was met since start(): directories left unwatched change
    // unseen, so the caller looks at them by other means.
    bool isWatchLimitReached() const { return m_limitReached; }
    // A lower limit than the system's (negative: none), so that running out can be tried.
    void setWatchLimit(int count) { m_watchLimit = count; }

Q_SIGNALS:
    void directoriesChanged(const QStringList& directories);
    void queueOverflowed();
    // The first directory that could not be watched for want of watches, once per start().
    void watchLimitReached();

private:
    void readEvents();
    void deliver();
    void note(const QString& directory);
    // Watches dir and everything below it; each directory newly watched is noted when noteNew is set.
    void watchTree(const QString& dir, bool noteNew);
    bool watchDirectory(const QString& dir, bool isRoot);
    void forgetTree(const QString& dir);
    bool isInTree(const QString& path) const;
    bool isCovered(const QString& path) const;
    bool isNamed(const QString& path) const;

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QStringList m_roots;
    QStringList m_directories;
    QHash<int, QString> m_pathForWatch;
    QHash<QString, int> m_watchForPath;
    QSet<QString> m_pending;
    int m_latency = 1000;
    int m_watchLimit = -1;
    bool m_limitReached = false;
    std::shared_ptr<Timer> m_delivery;
};

} // namespace platform
