#pragma once

#include "shell/CVActivityItemView.h"

#include <memory>

class CVItem;
class CVOpenMetaLibraryUpdateOperation;

namespace platform {
class Button;
class ProgressIndicator;
class TextField;
} // namespace platform

// The activity row of the library-wide tag export (CVOpenMetaLibraryUpdateOperation): "Preparing to update
// OpenMeta tags...", then "Updating OpenMeta tags for "%@"" per item with a bar and "%.0lf%% complete",
// and "Finishing updating OpenMeta tags..." at the end. The row always brings the activity window forward;
// its Stop button cancels the export ("Cancelling...").
//
// It becomes the job's delegate through a follower, so the job may outlive the row.
class CVOpenMetaActivityItemView : public CVActivityItemView {
    Q_OBJECT

public:
    explicit CVOpenMetaActivityItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVOpenMetaActivityItemView() override;

    void setJob(platform::Object* job) override;
    CVOpenMetaLibraryUpdateOperation* exportJob() const;
    bool automaticallyShowActivityWindow() const override { return true; }

    platform::View* progressView() const { return m_progressView; }
    platform::ProgressIndicator* updateProgress() const { return m_updateProgress; }
    platform::Button* stopButton() const { return m_stopButton; }
    QString titleMessage() const;
    void setTitleMessage(const QString& message);
    QString informationMessage() const;
    void setInformationMessage(const QString& message);

    Q_INVOKABLE void stopJob(QObject* sender);

private:
    class Follower;
    friend class Follower;

    void showPrepareMessage();
    void updateProgressMessage();
    void willUpdateItems(int count);
    void willUpdateItem(CVItem* item);
    void didUpdateItem();
    void didEnd();

    std::shared_ptr<Follower> m_follower;
    platform::View* m_progressView = nullptr;
    platform::ProgressIndicator* m_updateProgress = nullptr;
    platform::TextField* m_titleField = nullptr;
    platform::TextField* m_informationField = nullptr;
    platform::Button* m_stopButton = nullptr;
};
