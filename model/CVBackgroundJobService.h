#pragma once

#include <QList>

#include <memory>

namespace platform {
class Operation;
}

// A service that runs background jobs writing into the open library: the file copy manager (imports and
// exports) and the download manager. Before the program ends after a failed save, and before a library is
// closed, every such job is cancelled and waited for, so nothing writes into a store whose coordinator is
// going away. The managers take their places when they exist (setShared); until then each place holds a
// CVBackgroundJobQueueStandIn.
//
// The stand-in is one serial queue; cancelAllJobs cancels and waits.
class CVBackgroundJobService {
public:
    enum class Kind { FileCopies, Downloads };

    virtual ~CVBackgroundJobService() = default;

    // The service in place for kind: the one set, or the stand-in.
    static CVBackgroundJobService& shared(Kind kind);
    // Puts service in place (null puts the stand-in back). Not owned; keep it alive while it is set.
    static void setShared(Kind kind, CVBackgroundJobService* service);

    // The jobs not yet finished (running and waiting), oldest first: the copy manager's jobs, the
    // download manager's downloads. The quit and switch questions ask whether there are any.
    virtual QList<std::shared_ptr<platform::Operation>> jobs() const = 0;
    // Cancels every queued and running job and returns only when they have all finished. On the main
    // thread the wait keeps serving the calls the jobs make to it.
    virtual void cancelAllJobs() = 0;
};
