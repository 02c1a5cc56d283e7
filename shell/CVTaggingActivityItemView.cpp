/*
 * Shows the phases of a tagging job in one activity row with a bar and no stop button. setJob
 * hands the job a Follower, whose callbacks set a title as each phase starts and move the bar one
 * step for each item done. The follower calls the row directly, with no move to the main thread,
 * so the job has to make these calls there.
 */
#include "shell/CVTaggingActivityItemView.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "search/CVTaggingOperation.h"
#include "shell/CVActivityView.h"

#include <QPointer>

using namespace platform;

// The job keeps its delegate alive; the row may go first, so the job talks to this follower, which
// forwards to the row while it exists.
class CVTaggingActivityItemView::Follower : public CVTaggingOperationDelegate {
public:
    explicit Follower(CVTaggingActivityItemView* row) : m_row(row) {}

    void taggingOperationWillStart(CVTaggingOperation*) override
    {
        if (m_row)
            m_row->showPrepareMessage();
    }
    void taggingOperationWillProcessItems(CVTaggingOperation*, int count) override
    {
        if (m_row)
            m_row->willProcessItems(count);
    }
    void taggingOperationDidStartIndexPhase(CVTaggingOperation*) override
    {
        if (m_row)
            m_row->setTitleMessage(localizedString(QStringLiteral("Extracting text from documents...")));
    }
    void taggingOperationDidFinishIndexForItem(CVTaggingOperation*, CVItem*) override
    {
        if (m_row)
            m_row->step();
    }
    void tagMapUpdateOperationDidStartMapUpdatePhase(CVTagMapUpdateOperation*) override
    {
        if (m_row)
            m_row->setTitleMessage(localizedString(QStringLiteral("Analyzing text...")));
    }
    void tagMapUpdateOperationDidFinishUpdateForItem(CVTagMapUpdateOperation*, CVItem*) override
    {
        if (m_row)
            m_row->step();
    }
    void autoTagItemsOperationDidStartTaggingPhase(CVAutoTagItemsOperation*) override
    {
        if (m_row)
            m_row->setTitleMessage(localizedString(QStringLiteral("Tagging items...")));
    }
    void autoTagItemsOperationDidTagItem(CVAutoTagItemsOperation*, CVItem*) override
    {
        if (m_row)
            m_row->step();
    }
    void taggingOperationDidEnd(CVTaggingOperation*) override
    {
        if (m_row)
            m_row->didEnd();
    }

private:
    QPointer<CVTaggingActivityItemView> m_row;
};

CVTaggingActivityItemView::CVTaggingActivityItemView(const QRectF& frame, QWidget* parent)
    : CVProgressActivityItemView(frame, parent, StopButton::None)
{
    // Shown here too, as the row can be seen before the job starts and taggingOperationWillStart
    // comes.
    showPrepareMessage();
}

CVTaggingActivityItemView::~CVTaggingActivityItemView() = default;

CVTaggingOperation* CVTaggingActivityItemView::taggingJob() const { return dynamic_cast<CVTaggingOperation*>(job()); }

void CVTaggingActivityItemView::setJob(Object* job)
{
    // The base goes first, since taggingJob reads the job through job().
    CVProgressActivityItemView::setJob(job);
    if (CVTaggingOperation* tagging = taggingJob()) {
        m_follower = std::make_shared<Follower>(this);
        tagging->setDelegate(m_follower);
    }
}

bool CVTaggingActivityItemView::automaticallyShowActivityWindow() const
{
    // Null without a job or with another kind, which answers false; a map update with 5 items
    // stays in the background, one with 6 brings the window forward.
    auto* training = dynamic_cast<CVTagMapUpdateOperation*>(job());
    return training && training->itemIDs().size() > 5;
}

void CVTaggingActivityItemView::showPrepareMessage() { showPreparing(localizedString(QStringLiteral("Preparing..."))); }

// Leaves room for two steps an item, one for its text and one for its analysis or tagging: 10
// items give a top of 20, and the bar is half full when the texts are done.
void CVTaggingActivityItemView::willProcessItems(int count) { showDeterminateProgress(2.0 * count); }

void CVTaggingActivityItemView::step()
{
    // The bar moves first, so the percentage includes this step.
    updateProgress()->incrementBy(1);
    showPercentComplete();
}

void CVTaggingActivityItemView::didEnd()
{
    setTitleMessage(localizedString(QStringLiteral("Finishing...")));
    setInformationMessage(QString());
}
