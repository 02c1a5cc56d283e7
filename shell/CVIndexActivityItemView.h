#pragma once

#include "shell/CVProgressActivityItemView.h"

#include <memory>

class CVIndexUpdateOperation;

// The activity row of an index update job: what it does (preparing, indexing an item by name, removing
// deleted items), a bar and how many items are done. Index jobs never bring the activity window
// forward by themselves.
//
// A row kind of CVActivityView; it becomes the job's CVIndexUpdateOperationDelegate through a follower, as
// the file-copy rows do. Texts: "Preparing to index...", then "Indexing "%@"" with a bar and "%1$ld of %2$ld
// items indexed...", "Removing deleted items...".
class CVIndexActivityItemView : public CVProgressActivityItemView {
    Q_OBJECT

public:
    explicit CVIndexActivityItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVIndexActivityItemView() override;

    // The row becomes the job's delegate.
    void setJob(platform::Object* job) override;
    CVIndexUpdateOperation* indexJob() const;
    bool automaticallyShowActivityWindow() const override { return false; }

private:
    class Follower;
    friend class Follower;

    void refreshInformation();
    void willIndexItems(int count);
    void willIndexItem(const QString& name);
    void didIndexItem();
    void willRemoveDeletedItems();
    void didEnd();

    std::shared_ptr<Follower> m_follower;
};
