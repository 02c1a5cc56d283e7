/*
 * Turns the callbacks of a sync session into the texts and the bar of one activity row. setJob
 * hands the session a Follower, which passes each callback to one of the row's private methods on
 * the main thread, at once or queued. The bar is indeterminate while preparing, waiting, pulling
 * and cancelling, and has a scale only for the push and for a success that still has something to
 * tell. didEnd decides whether the outcome stays readable; m_showsOutcome then turns stopJob from
 * cancelling the session into closing the row.
 */
#include "shell/CVSyncActivityItemView.h"

#include "exchange/CVISyncManager.h"
#include "exchange/CVISyncOperation.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "shell/CVActivityView.h"

#include <QPointer>

#include <cmath>

using namespace platform;

// The session keeps its delegate; the row may go first, so the session talks to this follower, which
// forwards to the row while it exists, on the main thread.
class CVSyncActivityItemView::Follower : public CVISyncOperationDelegate {
public:
    explicit Follower(CVSyncActivityItemView* row) : m_row(row) {}

    void syncOperationDidStart(CVISyncOperation*) override { forward([](auto* row) { row->didStart(); }); }
    void syncOperationWillStartPushing(CVISyncOperation*, unsigned count) override
    {
        forward([count](auto* row) { row->willStartPushing(count); });
    }
    void syncOperationWillStartPushingChangesForEntityName(CVISyncOperation*, const QString& entityName) override
    {
        // Captured by value, since a queued call runs after this callback has returned and the
        // reference may be gone.
        forward([entityName](auto* row) { row->willStartPushingEntity(entityName); });
    }
    void syncOperationDidPushPercentageOfChanges(CVISyncOperation*, double share, const QString& entityName) override
    {
        forward([share, entityName](auto* row) { row->didPushPercentage(share, entityName); });
    }
    void syncOperationDidFinishPushingChangesForEntityName(CVISyncOperation*, const QString&) override
    {
        forward([](auto* row) { row->didFinishPushingEntity(); });
    }
    void syncOperationDidFinishPushingChanges(CVISyncOperation*) override { forward([](auto* row) { row->didFinishPushing(); }); }
    void syncOperationWillStartPullingChanges(CVISyncOperation*) override { forward([](auto* row) { row->willStartPulling(); }); }
    void syncOperationWillCancel(CVISyncOperation*) override { forward([](auto* row) { row->willCancel(); }); }
    void syncOperationDidEnd(CVISyncOperation*) override { forward([](auto* row) { row->didEnd(); }); }

private:
    // On the main thread the row has changed by the time the session goes on; from another thread
    // the call is queued and the session does not wait for it.
    template <class F>
    void forward(F call)
    {
        if (MainThread::isMainThread()) {
            if (m_row)
                call(m_row.data());
            return;
        }
        // The queued call holds its own QPointer instead of this, so it needs no living follower,
        // and it tests the pointer again because the row can be deleted while the call waits.
        QPointer<CVSyncActivityItemView> row = m_row;
        MainThread::performLater([row, call] {
            if (row)
                call(row.data());
        });
    }

    QPointer<CVSyncActivityItemView> m_row;
};

CVSyncActivityItemView::CVSyncActivityItemView(const QRectF& frame, QWidget* parent)
    : CVActivityItemView(frame, parent)
{
    // At least 300, because an empty default frame would give negative widths below. At 300 the
    // bar is 170 wide and ends at 190, leaving 10 before the button, which starts at 200.
    const double width = std::max(frame.width(), 300.0);
    m_syncView = new View(QRectF(0, 0, width, CVActivityItemViewHeight));
    const auto label = [&](const QRectF& box, double size, bool bold) {
        TextField* field = TextField::labelWithString(QString());
        field->setFrame(box);
        field->setFont(bold ? TextAttributes::boldSystemFont(size) : TextAttributes::systemFont(size));
        field->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
        m_syncView->addSubview(field);
        return field;
    };
    m_titleField = label(QRectF(20, 58, width - 40, 18), TextAttributes::systemFontSize(), true);
    m_syncProgress = new ProgressIndicator(QRectF(20, 38, width - 40 - 90, 14));
    m_syncProgress->setStyle(ProgressIndicator::Style::Bar);
    m_syncProgress->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    m_syncProgress->setUsesThreadedAnimation(true);
    m_syncView->addSubview(m_syncProgress);
    m_informationField = label(QRectF(20, 14, width - 40 - 90, 16), TextAttributes::smallSystemFontSize(), false);
    auto* button = new Button(QRectF(width - 20 - 80, 10, 80, 24));
    button->setTitle(localizedString(QStringLiteral("Stop")));
    button->setTarget(this);
    button->setAction(QStringLiteral("stopJob:"));
    button->setAutoresizingMask(View::MinXMargin | View::MaxYMargin);
    m_syncView->addSubview(button);
    m_syncView->setParent(this);
    m_syncView->hide();
    setContentView(m_syncView);
    showPrepareToSync();
}

CVSyncActivityItemView::~CVSyncActivityItemView() = default;

// Null without a job or with a job of another kind, so callers test it.
CVISyncOperation* CVSyncActivityItemView::syncJob() const
{
    return dynamic_cast<CVISyncOperation*>(job());
}

void CVSyncActivityItemView::setJob(Object* job)
{
    CVActivityItemView::setJob(job);
    if (CVISyncOperation* session = syncJob()) {
        m_follower = std::make_shared<Follower>(this);
        session->setDelegate(m_follower);
    }
}

QString CVSyncActivityItemView::titleMessage() const { return m_titleField->stringValue(); }
QString CVSyncActivityItemView::informationMessage() const { return m_informationField->stringValue(); }
void CVSyncActivityItemView::setTitleMessage(const QString& message) { m_titleField->setStringValue(message); }
void CVSyncActivityItemView::setInformationMessage(const QString& message) { m_informationField->setStringValue(message); }

QString CVSyncActivityItemView::displayNameForSyncEntityName(const QString& syncEntityName)
{
    // Drops the client identifier and the one separator after it: with an identifier of 3
    // characters, "a.b.Item" loses 4 and leaves "Item", the key looked up in the Schema table. The
    // prefix is not checked, so the name must carry it.
    const QString name = syncEntityName.mid(CVISyncManager::CVAppSyncClientIdentifier.size() + 1);
    return localizedString(name, QStringLiteral("Schema"));
}

void CVSyncActivityItemView::showPrepareToSync()
{
    setTitleMessage(localizedString(QStringLiteral("Preparing to sync...")));
    m_syncProgress->setMinValue(0);
    // No count is known yet, so the range stays empty until willStartPushing sets it.
    m_syncProgress->setMaxValue(0);
    m_syncProgress->setDoubleValue(0);
    m_syncProgress->setIndeterminate(true);
    m_syncProgress->startAnimation(this);
}

void CVSyncActivityItemView::showMinglingMessage()
{
    setTitleMessage(localizedString(QStringLiteral("Waiting for the sync server to process the changes...")));
    setInformationMessage(QString());
    m_syncProgress->setIndeterminate(true);
    m_syncProgress->startAnimation(this);
}

// Leaves the bar alone: it keeps the indeterminate motion begun by showPrepareToSync until there
// is a count.
void CVSyncActivityItemView::didStart()
{
    setTitleMessage(localizedString(QStringLiteral("Syncing")));
    setInformationMessage(QString());
}

void CVSyncActivityItemView::willStartPushing(unsigned count)
{
    setTitleMessage(localizedString(QStringLiteral("Syncing")));
    setInformationMessage(QString());
    m_syncProgress->stopAnimation(this);
    m_syncProgress->setIndeterminate(false);
    m_syncProgress->setMinValue(0);
    m_syncProgress->setDoubleValue(0);
    m_syncProgress->setMaxValue(count);
}

void CVSyncActivityItemView::willStartPushingEntity(const QString& entityName)
{
    setTitleMessage(localizedString(QStringLiteral("Syncing")));
    setInformationMessage(formatString(localizedString(QStringLiteral("Sending %@ changes")), displayNameForSyncEntityName(entityName)));
}

void CVSyncActivityItemView::didPushPercentage(double share, const QString& entityName)
{
    // share is added to the bar, not set as its value, and the text shows the fraction of the sum:
    // from 2.0 a share of 0.25 gives 2.25 and "25%", another 0.25 gives 2.5 and "50%".
    m_syncProgress->incrementBy(share);
    const double value = m_syncProgress->doubleValue();
    setInformationMessage(formatString(localizedString(QStringLiteral("Sending %@ changes - %.0lf%%")),
                                       displayNameForSyncEntityName(entityName), (value - std::floor(value)) * 100.0));
}

void CVSyncActivityItemView::didFinishPushingEntity()
{
    m_syncProgress->incrementBy(1.0);
}

void CVSyncActivityItemView::didFinishPushing()
{
    showMinglingMessage();
}

void CVSyncActivityItemView::willStartPulling()
{
    setTitleMessage(localizedString(QStringLiteral("Syncing")));
    setInformationMessage(localizedString(QStringLiteral("Applying changes")));
    // No callback handled here tells how far the pull is, so the bar can only show that work goes
    // on.
    m_syncProgress->setIndeterminate(true);
    m_syncProgress->startAnimation(this);
}

void CVSyncActivityItemView::willCancel()
{
    setTitleMessage(localizedString(QStringLiteral("Cancelling sync...")));
    setInformationMessage(QString());
    m_syncProgress->setIndeterminate(true);
    m_syncProgress->startAnimation(this);
}

void CVSyncActivityItemView::didEnd()
{
    m_syncProgress->stopAnimation(this);
    CVISyncOperation* session = syncJob();
    // Cancelling is tested before success, so a cancelled session is not described as a failed
    // one.
    if (!session || session->isCancelled() || !staysAfterJobEnds())
        return;
    // How the session ended stays in the row while there is something to read.
    if (!session->succeeded()) {
        const Error error = session->error();
        setTitleMessage(localizedString(QStringLiteral("Unable to sync")));
        // The most specific text wins: the error's own reason, then the underlying error's
        // description, and the general description when both are empty.
        QString reason = error.localizedFailureReason();
        if (reason.isEmpty() && error.underlyingError())
            reason = error.underlyingError()->localizedDescription();
        setInformationMessage(reason.isEmpty() ? error.localizedDescription() : reason);
        m_showsOutcome = true;
        return;
    }
    const QList<SyncConflict> conflicts = session->conflicts();
    const QList<SyncProblem> problems = session->problems();
    // With both lists empty this point is reached only if m_showsOutcome was already set, as
    // staysAfterJobEnds is otherwise false for a success with nothing to tell.
    if (conflicts.isEmpty() && problems.isEmpty())
        return;
    setTitleMessage(localizedString(QStringLiteral("Synced")));
    QStringList lines;
    if (!conflicts.isEmpty()) {
        const SyncConflict& first = conflicts.first();
        lines << formatString(localizedString(QStringLiteral("%ld changes lost to newer ones made on another computer, such as %@ \"%@\" (\"%@\" was kept)")),
                              qint64(conflicts.size()), first.propertyName, first.losingValue.toString(), first.winningValue.toString());
    }
    if (!problems.isEmpty())
        lines << formatString(localizedString(QStringLiteral("%ld records from the sync folder were refused: %@")), qint64(problems.size()),
                              problems.first().reason);
    setInformationMessage(lines.join(QStringLiteral("; ")));
    // Pulling left the bar indeterminate, so it gets its scale back and is filled to the top.
    m_syncProgress->setIndeterminate(false);
    m_syncProgress->setDoubleValue(m_syncProgress->maxValue());
    m_showsOutcome = true;
}

bool CVSyncActivityItemView::staysAfterJobEnds() const
{
    if (m_showsOutcome)
        return true;
    // Worked out from the session as well, because didEnd may still be queued and the flag unset
    // when this is asked.
    CVISyncOperation* session = syncJob();
    if (!session || session->isCancelled())
        return false;
    return !session->succeeded() || !session->conflicts().isEmpty() || !session->problems().isEmpty();
}

void CVSyncActivityItemView::stopJob(QObject*)
{
    CVISyncOperation* session = syncJob();
    // isFinished covers the time between the session's end and a queued didEnd, and a finished
    // session without an outcome; in these cases there is nothing left to cancel.
    if (m_showsOutcome || !session || session->isFinished()) {
        m_showsOutcome = false;
        if (CVActivityView* view = activityView())
            view->removeJob(job());
        return;
    }
    // A willCancel that arrives inside cancel() has its title replaced by the one below; a queued
    // one arrives later and replaces this one.
    session->cancel();
    m_syncProgress->setIndeterminate(true);
    m_syncProgress->startAnimation(this);
    setTitleMessage(localizedString(QStringLiteral("Cancelling...")));
    setInformationMessage(QString());
}
