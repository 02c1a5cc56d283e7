/*
 * Shows the progress of an OpenMeta tag export as an activity row. setJob makes a Follower the
 * job's delegate, and the job's callbacks pass through it to the row's private methods: preparing,
 * item count, one title and one bar step per item, then finishing. The Stop button goes the other
 * way, from the row to the job's cancel.
 */
#include "shell/CVOpenMetaActivityItemView.h"

#include "model/CVItem.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "search/CVOpenMetaLibraryUpdateOperation.h"
#include "search/CVOpenMetaLibraryUpdateOperationDelegate.h"
#include "shell/CVActivityView.h"

#include <QPointer>

using namespace platform;

// The job keeps its delegate alive; the row may go first, so the job talks to this follower, which
// forwards to the row while it exists.
class CVOpenMetaActivityItemView::Follower : public CVOpenMetaLibraryUpdateOperationDelegate {
public:
    // The row is held by a QPointer, which becomes null when the row is destroyed, so each
    // callback tests it before forwarding.
    explicit Follower(CVOpenMetaActivityItemView* row) : m_row(row) {}

    void openMetaLibraryUpdateOperationWillStart(CVOpenMetaLibraryUpdateOperation*) override
    {
        if (m_row)
            m_row->showPrepareMessage();
    }
    void openMetaLibraryUpdateOperationWillUpdateItems(CVOpenMetaLibraryUpdateOperation*, int count) override
    {
        if (m_row)
            m_row->willUpdateItems(count);
    }
    void openMetaLibraryUpdateOperationWillUpdateItem(CVOpenMetaLibraryUpdateOperation*, CVItem* item) override
    {
        if (m_row)
            m_row->willUpdateItem(item);
    }
    void openMetaLibraryUpdateOperationDidUpdateItem(CVOpenMetaLibraryUpdateOperation*, CVItem*) override
    {
        if (m_row)
            m_row->didUpdateItem();
    }
    void openMetaLibraryUpdateOperationDidEnd(CVOpenMetaLibraryUpdateOperation*) override
    {
        if (m_row)
            m_row->didEnd();
    }

private:
    QPointer<CVOpenMetaActivityItemView> m_row;
};

CVOpenMetaActivityItemView::CVOpenMetaActivityItemView(const QRectF& frame, QWidget* parent)
    : CVProgressActivityItemView(frame, parent, StopButton::Shown)
{
    // Gives the row a text before it has a job; the same message is set again when the job reports
    // its start.
    showPrepareMessage();
}

CVOpenMetaActivityItemView::~CVOpenMetaActivityItemView() = default;

CVOpenMetaLibraryUpdateOperation* CVOpenMetaActivityItemView::exportJob() const
{
    // Null when there is no job or the job is of another kind, so callers have to test the result.
    return dynamic_cast<CVOpenMetaLibraryUpdateOperation*>(job());
}

void CVOpenMetaActivityItemView::setJob(Object* job)
{
    // The base class must store the job first, because exportJob reads it back through job(). The
    // follower is shared between row and job, so it survives whichever of them lets go first.
    CVProgressActivityItemView::setJob(job);
    if (CVOpenMetaLibraryUpdateOperation* exportJob = this->exportJob()) {
        m_follower = std::make_shared<Follower>(this);
        exportJob->setDelegate(m_follower);
    }
}

void CVOpenMetaActivityItemView::showPrepareMessage()
{
    showPreparing(localizedString(QStringLiteral("Preparing to update OpenMeta tags...")));
}

void CVOpenMetaActivityItemView::willUpdateItems(int count)
{
    // The count becomes the bar's full length and didUpdateItem adds 1 per item, so with 4 items
    // the bar needs four steps. The percentage is refreshed here as well, to show the starting
    // state.
    showDeterminateProgress(count);
    showPercentComplete();
}

void CVOpenMetaActivityItemView::willUpdateItem(CVItem* item)
{
    if (item)
        setTitleMessage(formatString(localizedString(QStringLiteral("Updating OpenMeta tags for \"%@\"")), item->name()));
}

void CVOpenMetaActivityItemView::didUpdateItem()
{
    updateProgress()->incrementBy(1);
    showPercentComplete();
}

void CVOpenMetaActivityItemView::didEnd()
{
    // The bar turns indeterminate because the remaining work is no longer counted in items.
    setTitleMessage(localizedString(QStringLiteral("Finishing updating OpenMeta tags...")));
    showIndeterminateProgress();
}

void CVOpenMetaActivityItemView::stopJob(QObject*)
{
    // Cancelling only asks the job to stop. The row stays and shows a bar without a measure, as
    // the number of items left no longer tells when the job will end.
    if (CVOpenMetaLibraryUpdateOperation* job = exportJob())
        job->cancel();
    showIndeterminateProgress();
    setInformationMessage(localizedString(QStringLiteral("Cancelling...")));
}
