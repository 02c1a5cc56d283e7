#pragma once

#include "exchange/CVFileCopyJobDelegate.h"
#include "platform/core/OperationQueue.h"
#include "platform/ui/window/WindowController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class CVFileExportJob;

namespace platform {
class ProgressIndicator;
class TextField;
class Window;
} // namespace platform

// The export progress sheet: a title, a line of progress text and a bar, and Stop. It runs one export
// job at a time on its own queue and follows it as its delegate. Name clashes are asked about one by
// one with modal alerts (replace, leave out or stop; "Apply To All" for the rest of the same kind), and
// a file that cannot be copied asks whether to continue with the next one; the job's copy then runs
// with the answers. The sheet ends with 1 when the export ended and 0 when it was stopped or
// cancelled. There is one, shared.
//
// An export asked for while one runs waits for it: the exports run one after the other, each in its own
// sheet, in the order they were asked for. Entries the export left out on its way (links not followed,
// pipes, unreadable files) are listed in one alert when it ends.
class CVFileExportPanel : public platform::WindowController, public CVFileCopyJobDelegate {
    Q_OBJECT

public:
    using DidEndHandler = std::function<void(qint64 returnCode)>;
    // Posted with the job as object when the panel starts following an export job (its first run, and
    // each run after conflicts were answered) and when it stops following it; the activity window
    // shows a row for it in between.
    static inline const QString CVFileExportPanelDidAddJobNotification = QStringLiteral("CVFileExportPanelDidAddJobNotification");
    static inline const QString CVFileExportPanelDidRemoveJobNotification =
        QStringLiteral("CVFileExportPanelDidRemoveJobNotification");

    static CVFileExportPanel& sharedExportPanel();

    CVFileExportPanel();
    ~CVFileExportPanel() override;

    // Runs job on a sheet of window (without one, the export runs alone and didEnd is still called at
    // its end). While another export runs, the job waits for it and starts once it has ended.
    void showSheetForExportJob(const std::shared_ptr<CVFileExportJob>& job, platform::Window* window,
                               DidEndHandler didEnd = nullptr);
    // Ends the sheet with 0; the job itself is not cancelled here.
    Q_INVOKABLE void cancel(QObject* sender);
    // The Stop button: cancels the job and ends the sheet.
    Q_INVOKABLE void stop(QObject* sender);

    QString titleMessage() const { return m_titleMessage; }
    void setTitleMessage(const QString& text);
    QString informationMessage() const { return m_informationMessage; }
    void setInformationMessage(const QString& text);
    platform::ProgressIndicator* exportProgress();
    platform::OperationQueue& operationQueue() { return m_operationQueue; }
    std::shared_ptr<CVFileExportJob> exportJob() const { return m_exportJob; }
    // The exports waiting for the one that runs.
    int countOfWaitingExports() const { return int(m_waiting.size()); }

    void fileCopyJobWillStart(CVFileCopyJob* job) override;
    void fileCopyJobDidStart(CVFileCopyJob* job) override;
    void fileCopyJobDidStartCopyingFile(CVFileCopyJob* job, const QString& path) override;
    void fileCopyJobDidFinishCopyingFile(CVFileCopyJob* job, const QString& path) override;
    void fileCopyJobDidUpdateProgress(CVFileCopyJob* job) override;
    void fileCopyJobDidFindConflicts(CVFileCopyJob* job, const QList<std::shared_ptr<CVCopyFile>>& conflicts) override;
    void fileCopyJobDidEncounterErrorCopyingFile(CVFileCopyJob* job, const platform::Error& error,
                                                 const std::shared_ptr<CVCopyFile>& file) override;
    void fileCopyJobDidCancel(CVFileCopyJob* job) override;
    void fileCopyJobDidEnd(CVFileCopyJob* job) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    // Asks about one conflict; false when the answer is Stop.
    bool resolveConflict(const std::shared_ptr<CVCopyFile>& conflict, const QList<std::shared_ptr<CVCopyFile>>& conflicts);
    void runCopyOfJob();
    // Becomes the job's delegate and announces it; the job announced before is taken back first.
    void followJob(const std::shared_ptr<CVFileExportJob>& job);
    void announceEndOfJob();
    void endSheet(qint64 returnCode);
    void startExport(const std::shared_ptr<CVFileExportJob>& job, platform::Window* window, DidEndHandler didEnd);
    // Starts the export that waited longest, once the one before has ended.
    void startNextWaitingExport();
    void scheduleNextWaitingExport();
    void showLeftOutEntries();

    struct WaitingExport {
        std::shared_ptr<CVFileExportJob> job;
        QPointer<platform::Window> window;
        DidEndHandler didEnd;
    };
    QList<WaitingExport> m_waiting;
    // "name: reason" of each entry the running export left out.
    QStringList m_leftOut;

    QPointer<platform::ProgressIndicator> m_exportProgress;
    QPointer<platform::TextField> m_titleField;
    QPointer<platform::TextField> m_informationField;
    std::shared_ptr<CVFileExportJob> m_exportJob;
    std::shared_ptr<CVFileExportJob> m_announcedJob;
    QString m_titleMessage;
    QString m_informationMessage;
    platform::OperationQueue m_operationQueue;
    QList<std::shared_ptr<CVCopyFile>> m_resolvedConflicts;
    DidEndHandler m_didEnd;
    bool m_ended = true;
};
