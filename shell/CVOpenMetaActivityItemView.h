#pragma once

#include "shell/CVProgressActivityItemView.h"

#include <memory>

class CVItem;
class CVOpenMetaLibraryUpdateOperation;

// The activity row of the library-wide tag export (CVOpenMetaLibraryUpdateOperation): "Preparing to update
// OpenMeta tags...", then "Updating OpenMeta tags for "%@"" per item with a bar and "%.0lf%% complete",
// and "Finishing updating OpenMeta tags..." at the end. The row always brings the activity window forward;
// its Stop button cancels the export ("Cancelling...").
//
// It becomes the job's delegate through a follower, so the job may outlive the row.
class CVOpenMetaActivityItemView : public CVProgressActivityItemView {
    Q_OBJECT

public:
    explicit CVOpenMetaActivityItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVOpenMetaActivityItemView() override;

    void setJob(platform::Object* job) override;
    CVOpenMetaLibraryUpdateOperation* exportJob() const;
    bool automaticallyShowActivityWindow() const override { return true; }

    Q_INVOKABLE void stopJob(QObject* sender);

private:
    class Follower;
    friend class Follower;

    void showPrepareMessage();
    void willUpdateItems(int count);
    void willUpdateItem(CVItem* item);
    void didUpdateItem();
    void didEnd();

    std::shared_ptr<Follower> m_follower;
};
