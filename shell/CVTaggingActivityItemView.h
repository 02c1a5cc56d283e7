#pragma once

#include "shell/CVProgressActivityItemView.h"

#include <memory>

class CVTaggingOperation;

// The activity row of the automatic-tagging jobs: "Preparing...", then a bar of two steps per item (its
// text extracted, then trained or tagged) under "Extracting text from documents...", "Analyzing text..."
// or "Tagging items...", with "%.0lf%% complete", and "Finishing..." at the end. Only a training job of
// more than five items brings the activity window forward; the row has no Stop button (the tagging
// manager alone cancels its jobs).
//
// It becomes the job's delegate through a follower, so the job may outlive the row.
class CVTaggingActivityItemView : public CVProgressActivityItemView {
    Q_OBJECT

public:
    explicit CVTaggingActivityItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVTaggingActivityItemView() override;

    void setJob(platform::Object* job) override;
    CVTaggingOperation* taggingJob() const;
    bool automaticallyShowActivityWindow() const override;

private:
    class Follower;
    friend class Follower;

    void showPrepareMessage();
    void willProcessItems(int count);
    void step();
    void didEnd();

    std::shared_ptr<Follower> m_follower;
};
