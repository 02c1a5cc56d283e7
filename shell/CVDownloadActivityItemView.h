#pragma once

#include "shell/CVActivityItemView.h"
#include "web/CVDownloadJob.h"

class CVDownloadJob;

namespace platform {
class Button;
class ProgressIndicator;
class TextField;
} // namespace platform

// The activity row of a download job: a title ("Preparing to download...", then "Downloading "%@""), a bar
// and an information line (bytes of the total, the rate and the time left; "Saving File" while a page is
// written). A failed job shows "An error occurred downloading "%@"" and its reason until the user presses
// Stop. Stop cancels a running job; for a job already cancelled or ended it takes the job and the row away.
//
// A row kind of CVActivityView; it is the job's delegate while it shows it.
class CVDownloadActivityItemView : public CVActivityItemView, private CVDownloadJobDelegate {
    Q_OBJECT

public:
    explicit CVDownloadActivityItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVDownloadActivityItemView() override;

    void setJob(platform::Object* job) override;
    CVDownloadJob* downloadJob() const;
    // A failure stays shown after its job ended, until the user closes it with Stop.
    bool staysAfterJobEnds() const override { return m_showsError; }

    QString titleMessage() const;
    QString informationMessage() const;
    platform::ProgressIndicator* downloadProgress() const { return m_downloadProgress; }
    platform::View* downloadView() const { return m_downloadView; }
    platform::View* errorView() const { return m_errorView; }

    Q_INVOKABLE void stopJob(QObject* sender);

private:
    void setTitleMessage(const QString& message);
    void setInformationMessage(const QString& message);
    void showPreparing();
    void refreshInformation();

    // CVDownloadJobDelegate.
    void downloadJobWillStart(CVDownloadJob* job) override;
    void downloadJobWillDownloadDataOfLength(CVDownloadJob* job, qint64 length) override;
    void downloadJobDidUpdateProgress(CVDownloadJob* job, double bytes) override;
    void downloadJobDidEncounterError(CVDownloadJob* job, const platform::Error& error) override;
    void downloadJobWillStartWritingFile(CVDownloadJob* job) override;
    void downloadJobDidFinish(CVDownloadJob* job) override;

    platform::View* m_downloadView = nullptr;
    platform::View* m_errorView = nullptr;
    platform::ProgressIndicator* m_downloadProgress = nullptr;
    platform::TextField* m_titleField = nullptr;
    platform::TextField* m_informationField = nullptr;
    platform::TextField* m_errorTitleField = nullptr;
    platform::TextField* m_errorInformationField = nullptr;
    bool m_showsError = false;
};
