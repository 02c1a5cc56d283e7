#pragma once

#include "shell/CVActivityItemView.h"

#include <memory>

class CVIndexUpdateOperation;

namespace platform {
class ProgressIndicator;
class TextField;
} // namespace platform

// The activity row of an index update job: what it does (preparing, indexing an item by name, removing
// deleted items), a bar and how many items are done. Index jobs never bring the activity window
// forward by themselves.
//
// A row kind of CVActivityView; it becomes the job's CVIndexUpdateOperationDelegate through a follower, as
// the file-copy rows do. Texts: "Preparing to index...", then "Indexing "%@"" with a bar and "%1$ld of %2$ld
// items indexed...", "Removing deleted items...".
class CVIndexActivityItemView : public CVActivityItemView {
    Q_OBJECT

public:
    explicit CVIndexActivityItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVIndexActivityItemView() override;

    // The row becomes the job's delegate.
    void setJob(platform::Object* job) override;
    CVIndexUpdateOperation* indexJob() const;
    bool automaticallyShowActivityWindow() const override { return false; }

    platform::View* progressView() const { return m_progressView; }
    platform::ProgressIndicator* updateProgress() const { return m_updateProgress; }
    QString titleMessage() const;
    QString informationMessage() const;

private:
    class Follower;
    friend class Follower;

    void setTitleMessage(const QString& message);
    void setInformationMessage(const QString& message);
    void refreshInformation();
    void willIndexItems(int count);
    void willIndexItem(const QString& name);
    void didIndexItem();
    void willRemoveDeletedItems();
    void didEnd();

    std::shared_ptr<Follower> m_follower;
    platform::View* m_progressView = nullptr;
    platform::ProgressIndicator* m_updateProgress = nullptr;
    platform::TextField* m_titleField = nullptr;
    platform::TextField* m_informationField = nullptr;
};
