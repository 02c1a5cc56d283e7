#pragma once

#include "shell/CVActivityItemView.h"

#include <memory>

class CVFileCopyJob;
class CVFileCopyJobDelegate;

namespace platform {
class Button;
class Error;
class ProgressIndicator;
class TextField;
} // namespace platform

// The activity row of an import or export: the job's progress (what it does, a bar, the file it is
// copying and how many files are done) with a Stop button; the question when files are in conflict
// (replace them or leave them out, then the job runs again); and an error the job could not get past,
// which asks for the user's attention.
//
// It follows its job through a delegate object that outlives the row; Replace/Skip answers every conflict and
// runs the job's copy in its place.
class CVFileCopyActivityItemView : public CVActivityItemView {
    Q_OBJECT

public:
    explicit CVFileCopyActivityItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVFileCopyActivityItemView() override;

    void setJob(platform::Object* job) override;
    CVFileCopyJob* copyJob() const;

    Q_INVOKABLE void stop(QObject* sender);
    Q_INVOKABLE void replaceConflicts(QObject* sender);
    Q_INVOKABLE void skipConflicts(QObject* sender);
    Q_INVOKABLE void dismissError(QObject* sender);

    // What the row shows, for its owner's checks.
    platform::View* progressView() const { return m_progressView; }
    platform::View* questionView() const { return m_questionView; }
    platform::View* errorView() const { return m_errorView; }
    QString titleText() const;
    QString statusText() const;
    double progressValue() const;
    bool isProgressIndeterminate() const;

private:
    class Follower;
    friend class Follower;

    void showProgress(const QString& file = QString());
    void showConflicts(int count);
    void showError(const platform::Error& error);
    void answerConflicts(bool replace);

    std::shared_ptr<Follower> m_follower;
    platform::View* m_progressView = nullptr;
    platform::TextField* m_titleField = nullptr;
    platform::TextField* m_statusField = nullptr;
    platform::ProgressIndicator* m_progressBar = nullptr;
    platform::Button* m_stopButton = nullptr;
    platform::View* m_questionView = nullptr;
    platform::TextField* m_questionField = nullptr;
    platform::View* m_errorView = nullptr;
    platform::TextField* m_errorField = nullptr;
};
