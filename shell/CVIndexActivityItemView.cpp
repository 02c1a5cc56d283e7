/*
 * Shows the progress of an index update job in one activity row. setJob attaches a follower to the
 * job as its delegate; the job's callbacks go through the follower to the row, which changes its
 * title, its bar and its count line. The count is not stored apart: the bar's own value and
 * maximum are the only record, so the bar must change before the text is refreshed.
 */
#include "shell/CVIndexActivityItemView.h"

#include "model/CVItem.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "search/CVIndexUpdateOperation.h"
#include "search/CVIndexUpdateOperationDelegate.h"
#include "shell/CVActivityView.h"

#include <QPointer>

using namespace platform;

// The job keeps its delegate alive; the row may go first, so the job talks to this follower, which
// forwards to the row while it exists.
class CVIndexActivityItemView::Follower : public CVIndexUpdateOperationDelegate {
public:
    explicit Follower(CVIndexActivityItemView* row) : m_row(row) {}

    void indexUpdateOperationWillIndexItems(CVIndexUpdateOperation*, int count) override
    {
        if (m_row)
            m_row->willIndexItems(count);
    }
    // The item may be null; the title then keeps the text it had.
    void indexUpdateOperationWillIndexItem(CVIndexUpdateOperation*, CVItem* item) override
    {
        if (m_row && item)
            m_row->willIndexItem(item->name());
    }
    void indexUpdateOperationDidIndexItem(CVIndexUpdateOperation*, CVItem*) override
    {
        if (m_row)
            m_row->didIndexItem();
    }
    void indexUpdateOperationWillRemoveDeletedItems(CVIndexUpdateOperation*) override
    {
        if (m_row)
            m_row->willRemoveDeletedItems();
    }
    void indexUpdateOperationDidEnd(CVIndexUpdateOperation*) override
    {
        if (m_row)
            m_row->didEnd();
    }

private:
    // Becomes null by itself when the row is destroyed, which is why each callback tests it before
    // forwarding.
    QPointer<CVIndexActivityItemView> m_row;
};

CVIndexActivityItemView::CVIndexActivityItemView(const QRectF& frame, QWidget* parent)
    : CVProgressActivityItemView(frame, parent, StopButton::None)
{
    showPreparing(localizedString(QStringLiteral("Preparing to index...")));
}

CVIndexActivityItemView::~CVIndexActivityItemView() = default;

// Null when there is no job or the job is of another kind.
CVIndexUpdateOperation* CVIndexActivityItemView::indexJob() const
{
    return dynamic_cast<CVIndexUpdateOperation*>(job());
}

void CVIndexActivityItemView::setJob(Object* job)
{
    // The base class must store the job first, because indexJob() reads it back through job().
    CVProgressActivityItemView::setJob(job);
    if (CVIndexUpdateOperation* indexJob = this->indexJob()) {
        m_follower = std::make_shared<Follower>(this);
        indexJob->setDelegate(m_follower);
    }
}

// Reads the bar: with value 3 and maximum 12 the line says "3 of 12 items indexed...". The bar
// counts in doubles, so both are converted to the integers the format expects.
void CVIndexActivityItemView::refreshInformation()
{
    setInformationMessage(formatString(localizedString(QStringLiteral("%1$ld of %2$ld items indexed...")),
                                       qint64(updateProgress()->doubleValue()), qint64(updateProgress()->maxValue())));
}

void CVIndexActivityItemView::willIndexItems(int count)
{
    showDeterminateProgress(count);
    refreshInformation();
}

void CVIndexActivityItemView::willIndexItem(const QString& name)
{
    setTitleMessage(formatString(localizedString(QStringLiteral("Indexing \"%@\"")), name));
}

void CVIndexActivityItemView::didIndexItem()
{
    updateProgress()->incrementBy(1);
    refreshInformation();
}

void CVIndexActivityItemView::willRemoveDeletedItems()
{
    // The removal reports no count, so the bar stops measuring and the old count line is emptied
    // below.
    showIndeterminateProgress();
    setTitleMessage(localizedString(QStringLiteral("Removing deleted items...")));
    setInformationMessage(QString());
}

void CVIndexActivityItemView::didEnd()
{
    updateProgress()->stopAnimation(this);
}
