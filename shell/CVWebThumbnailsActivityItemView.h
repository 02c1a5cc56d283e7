#pragma once

#include "shell/CVActivityItemView.h"
#include "shell/CVGenerateWebThumbnailsJob.h"

namespace platform {
class ProgressIndicator;
class TextField;
} // namespace platform

// The activity row of a web thumbnails job: "Preparing to generate thumbnails..." until the job counts
// its items, then "Creating thumbnail for "%@"" with "Completed %1$.0lf of %2$.0lf items" under a
// determinate bar that counts every item (skipped ones too). Stop cancels the job and shows
// "Cancelling..." over a spinning bar until the row goes. Adding such a row never brings the activity
// window forward.
//
// A row kind of CVActivityView; it is the job's delegate while it shows it, and does not answer the
// job's end (the activity view removes the row when the cache announces it).
class CVWebThumbnailsActivityItemView : public CVActivityItemView, public CVWebThumbnailsJobDelegate {
    Q_OBJECT

public:
    explicit CVWebThumbnailsActivityItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVWebThumbnailsActivityItemView() override;

    bool automaticallyShowActivityWindow() const override { return false; }
    void setJob(platform::Object* job) override;
    CVGenerateWebThumbnailsJob* thumbnailsJob() const;

    QString titleMessage() const { return m_titleMessage; }
    void setTitleMessage(const QString& message);
    QString informationMessage() const { return m_informationMessage; }
    void setInformationMessage(const QString& message);
    platform::ProgressIndicator* generateProgress() const { return m_generateProgress; }
    platform::View* progressView() const { return m_progressView; }

    Q_INVOKABLE void stopJob(QObject* sender);

    // CVWebThumbnailsJobDelegate: every call but the job's end.
    bool answersCallback(Callback callback) const override;
    void webThumbnailsJobWillProcessItems(CVGenerateWebThumbnailsJob* job, qsizetype count) override;
    void webThumbnailsJobDidStartThumbnailForItem(CVGenerateWebThumbnailsJob* job, CVItem* item) override;
    void webThumbnailsJobDidFinishThumbnailForItem(CVGenerateWebThumbnailsJob* job, CVItem* item) override;

private:
    void awakeFromNib();
    void showPrepareMessage();
    void updateInformationMessage();

    platform::View* m_progressView = nullptr;
    platform::ProgressIndicator* m_generateProgress = nullptr;
    platform::TextField* m_titleField = nullptr;
    platform::TextField* m_informationField = nullptr;
    QString m_titleMessage;
    QString m_informationMessage;
};
