#pragma once

#include "shell/CVActivityItemView.h"

#include <QList>
#include <QString>

#include <memory>

class CVCopyFile;
class CVFileCopyJob;
class CVFileCopyJobDelegate;

namespace platform {
class Button;
class Error;
class ProgressIndicator;
class TextField;
} // namespace platform

// The activity row of an import or export. Four content views take turns:
// - copyView: what the job does ("Preparing to copy...", "Copying "name"", "Removing Original Files",
//   "Cancelling..."), a bar and "Copied n of m files", with Stop;
// - replaceView: one resolvable conflict at a time, asked by name and kind, with "Apply to all" for the
//   later conflicts of the same kind, and Stop, Skip and Replace;
// - errorView: an irresolvable conflict, or a file that could not be copied and why, with the list of
//   every file of the job that could not be copied; Stop and Continue;
// - unrecoverableErrorView: an error that ended the job (a full disk), with OK.
// Once every conflict is answered the job's copy runs in its place (the row moves to it); with nothing
// left to copy the job is dropped. A row that shows an error stays after its job is gone, until the user
// answers it.
//
// It follows its job through a delegate object that outlives the row. A job that has a delegate of its own
// already (an export run by its progress sheet) keeps it: every call goes on to it, and the row only shows
// the progress, as the sheet asks the questions.
class CVFileCopyActivityItemView : public CVActivityItemView {
    Q_OBJECT

public:
    // A file the job could not copy, by the name the user knows, and why.
    struct FailedFile {
        QString name;
        QString reason;
    };

    explicit CVFileCopyActivityItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVFileCopyActivityItemView() override;

    void setJob(platform::Object* job) override;
    CVFileCopyJob* copyJob() const;
    bool staysAfterJobEnds() const override { return m_waitsForUser; }

    // Button actions.
    Q_INVOKABLE void resolveConflict(QObject* sender);
    Q_INVOKABLE void removeConflict(QObject* sender);
    Q_INVOKABLE void continueJob(QObject* sender);
    Q_INVOKABLE void stopJob(QObject* sender);
    Q_INVOKABLE void stopUnrecoverableJob(QObject* sender);
    Q_INVOKABLE void toggleApplyToAll(QObject* sender);

    bool applyToAll() const { return m_applyToAll; }
    void setApplyToAll(bool flag);
    // Whether a later conflict of the current one's kind could take the same answer.
    bool canApplyToAll() const;
    const QList<std::shared_ptr<CVCopyFile>>& conflicts() const { return m_conflicts; }
    std::shared_ptr<CVCopyFile> currentConflict() const { return m_currentConflict; }
    void setCurrentConflict(const std::shared_ptr<CVCopyFile>& conflict);
    const QList<FailedFile>& failedFiles() const { return m_failedFiles; }

    platform::View* copyView() const { return m_copyView; }
    platform::View* replaceView() const { return m_replaceView; }
    platform::View* errorView() const { return m_errorView; }
    platform::View* unrecoverableErrorView() const { return m_unrecoverableErrorView; }
    platform::ProgressIndicator* copyProgress() const { return m_copyProgress; }
    platform::Button* applyToAllBox() const { return m_applyToAllBox; }
    QString titleMessage() const { return m_titleMessage; }
    QString informationMessage() const { return m_informationMessage; }
    // The lines of the failed-files list as shown.
    QString failedFilesText() const;

private:
    class Follower;
    friend class Follower;

    void setTitleMessage(const QString& message);
    void setInformationMessage(const QString& message);
    void showPrepareToCopy();
    void showCopying();
    void showIndeterminate(const QString& title);
    void showContent(platform::View* view);
    void didFindConflicts(const QList<std::shared_ptr<CVCopyFile>>& conflicts);
    void didStartCopyingFile(const QString& path);
    void updateProgress();
    void didEncounterErrorCopyingFile(const platform::Error& error, const std::shared_ptr<CVCopyFile>& file);
    void didEncounterError(const platform::Error& error);
    void willCancel();
    void didEnd(bool cancelled);
    void showFailedFilesAtEnd();
    void answerConflict(bool resolve);
    void advanceToNextConflict();
    // Runs the job's copy in its place, this row following it.
    void restartJob();
    // Drops the job and, when it is gone already, the row.
    void dropJob();
    void dismiss();
    void refreshFailedFiles();
    bool isAnswered(const std::shared_ptr<CVCopyFile>& conflict) const;

    std::shared_ptr<Follower> m_follower;
    platform::View* m_copyView = nullptr;
    platform::ProgressIndicator* m_copyProgress = nullptr;
    platform::Button* m_stopButton = nullptr;
    platform::View* m_replaceView = nullptr;
    platform::Button* m_replaceButton = nullptr;
    platform::Button* m_applyToAllBox = nullptr;
    platform::View* m_errorView = nullptr;
    platform::Button* m_errorStopButton = nullptr;
    platform::View* m_unrecoverableErrorView = nullptr;
    // Each view's title and information fields, which show the row's two messages.
    QList<platform::TextField*> m_titleFields;
    QList<platform::TextField*> m_informationFields;
    QList<platform::TextField*> m_failedFilesFields;

    QString m_titleMessage;
    QString m_informationMessage;
    bool m_applyToAll = false;
    QList<std::shared_ptr<CVCopyFile>> m_conflicts;
    std::shared_ptr<CVCopyFile> m_currentConflict;
    QList<std::shared_ptr<CVCopyFile>> m_processedConflicts;
    QList<FailedFile> m_failedFiles;
    // How many of them the user had seen when the job went on.
    qsizetype m_seenFailures = 0;
    // Showing something the user must answer; the row outlives its job until then.
    bool m_waitsForUser = false;
    bool m_showsError = false;
    bool m_jobEnded = false;
};
