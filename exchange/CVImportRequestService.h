#pragma once

#include "model/CVImportService.h"
#include "platform/store/ManagedObjectID.h"

#include <QHash>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace platform {
class Timer;
}

// The import core behind drops on groups. Promised files are imported with one promised-file import
// request once every expected file has arrived in its folder. A file has arrived when it is there, not
// empty, its size and modification time have not changed for PromiseCheckInterval, and no writer holds it
// open: inotify tells when a writer closes a file or one is renamed in, and the open files of the user's
// processes are looked at before a file is taken. The folders are checked on every such event and every
// PromiseCheckInterval (on the current Clock). After PromiseWaitLimit the files that arrived are imported,
// the user is told which did not, and those stay where they were written. Downloads of web links wait for
// the download queue and are refused (logged) until it exists. Main thread.
class CVImportRequestService : public CVImportService {
public:
    static constexpr double PromiseCheckInterval = 0.5;
    static constexpr double PromiseWaitLimit = 300.0;

    CVImportRequestService();
    ~CVImportRequestService() override;

    // Puts one service of the program in place of the stand-in.
    static void install();

    QList<CVItem*> importPromisedFiles(const PromisedFiles& request) override;
    bool downloadWebLink(const QUrl& url, CVGroup* targetGroup, WebLinkAction action) override;

    // Checks the waiting promises now; answers how many are still waiting.
    int checkPromisedFiles();

    // Whether a process of this user holds the file at path open for writing (false when that cannot be
    // seen).
    static bool isOpenForWriting(const QString& path);

private:
    // What was last seen of one promised file.
    struct Seen {
        qint64 size = -1;
        qint64 modified = 0;
        qint64 unchangedSince = 0;
        // A writer was seen opening or writing it (inotify) and has not closed it since.
        bool writing = false;
    };
    // The target is kept by its ID: a group deleted or a library closed meanwhile gets nothing.
    struct Waiting {
        PromisedFiles request;
        platform::ManagedObjectID targetID;
        qint64 startedAt = 0;
        QString folder;
        int watch = -1;
        QHash<QString, Seen> seen;
    };
    bool hasArrived(Waiting& waiting, const QString& name, qint64 now);
    void import(const Waiting& waiting, const QStringList& arrived);
    void tellWhatDidNotArrive(const Waiting& waiting, const QStringList& missing);
    void startWatching(Waiting& waiting);
    void stopWatching(Waiting& waiting);
    void readEvents();
    void scheduleChecks();

    std::vector<Waiting> m_waiting;
    std::shared_ptr<platform::Timer> m_timer;
    int m_inotify = -1;
    QSocketNotifier* m_notifier = nullptr;
    bool m_checking = false;
};
