/*
 * Shows one download as a row with two exchangeable content views, one for progress and one for a
 * failure. The row makes itself the delegate of its job, and the job's calls then drive the title,
 * the bar and the information line. The bar's value and maximum also serve as the row's only
 * record of bytes received and expected, from which the rate and the time left are worked out. The
 * flag m_showsError decides which view's texts are answered and whether the row stays after its
 * job has ended, so it has to change together with the content view.
 */
#include "shell/CVDownloadActivityItemView.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "shell/CVActivityView.h"
#include "util/CVStringExtensions.h"
#include "util/StringExtensions.h"
#include "web/CVDownloadManager.h"

#include <QDateTime>

#include <cmath>

using namespace platform;

namespace {

// The new label is empty and already added to parent; the caller keeps the pointer only to change
// its text.
TextField* rowLabel(View* parent, const QRectF& box, double size, bool bold)
{
    TextField* field = TextField::labelWithString(QString());
    field->setFrame(box);
    field->setFont(bold ? TextAttributes::boldSystemFont(size) : TextAttributes::systemFont(size));
    field->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    parent->addSubview(field);
    return field;
}

// The button keeps 20 points to the right edge. In a row 300 wide it starts at x 200, while the
// information line ends at 190, which leaves a gap of 10. The action is found by its name, so the
// text must keep matching the invokable stopJob.
Button* stopButton(View* parent, double width, QObject* target)
{
    auto* button = new Button(QRectF(width - 20 - 80, 10, 80, 24));
    button->setTitle(localizedString(QStringLiteral("Stop")));
    button->setTarget(target);
    button->setAction(QStringLiteral("stopJob:"));
    button->setAutoresizingMask(View::MinXMargin | View::MaxYMargin);
    parent->addSubview(button);
    return button;
}

} // namespace

CVDownloadActivityItemView::CVDownloadActivityItemView(const QRectF& frame, QWidget* parent)
    : CVActivityItemView(frame, parent)
{
    // The default frame is empty. Without the lower limit of 300 the widths below, such as width -
    // 130 for the bar, would be negative.
    const double width = std::max(frame.width(), 300.0);
    m_downloadView = new View(QRectF(0, 0, width, CVActivityItemViewHeight));
    m_titleField = rowLabel(m_downloadView, QRectF(20, 58, width - 40, 18), TextAttributes::systemFontSize(), true);
    m_downloadProgress = new ProgressIndicator(QRectF(20, 38, width - 40 - 90, 14));
    m_downloadProgress->setStyle(ProgressIndicator::Style::Bar);
    m_downloadProgress->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    m_downloadProgress->setUsesThreadedAnimation(true);
    m_downloadView->addSubview(m_downloadProgress);
    m_informationField = rowLabel(m_downloadView, QRectF(20, 14, width - 40 - 90, 16), TextAttributes::smallSystemFontSize(), false);
    stopButton(m_downloadView, width, this);

    m_errorView = new View(QRectF(0, 0, width, CVActivityItemViewHeight));
    m_errorTitleField = rowLabel(m_errorView, QRectF(20, 58, width - 40, 18), TextAttributes::systemFontSize(), true);
    m_errorInformationField = rowLabel(m_errorView, QRectF(20, 36, width - 40 - 90, 18), TextAttributes::smallSystemFontSize(), false);
    stopButton(m_errorView, width, this);

    // Only one of the two is the content view at a time. Having the row as parent keeps the other
    // one owned too, and both start hidden so that the unused one does not show.
    for (View* view : {m_downloadView, m_errorView}) {
        view->setParent(this);
        view->hide();
    }
    setContentView(m_downloadView);
    showPreparing();
}

// A job that lives on must not call a row that is gone. The delegate is cleared only if it is
// still this row, as another row may have taken the job over.
CVDownloadActivityItemView::~CVDownloadActivityItemView()
{
    if (CVDownloadJob* download = downloadJob(); download && download->delegate() == this)
        download->setDelegate(nullptr);
}

// Null when the row has no job and also when its job is of another kind, so callers have to test
// the answer.
CVDownloadJob* CVDownloadActivityItemView::downloadJob() const
{
    return dynamic_cast<CVDownloadJob*>(job());
}

void CVDownloadActivityItemView::setJob(Object* job)
{
    // The old job has to be released before the base class replaces it, because downloadJob()
    // answers the new one afterwards.
    if (CVDownloadJob* previous = downloadJob(); previous && previous->delegate() == this)
        previous->setDelegate(nullptr);
    CVActivityItemView::setJob(job);
    if (CVDownloadJob* download = downloadJob())
        download->setDelegate(this);
}

QString CVDownloadActivityItemView::titleMessage() const
{
    return m_showsError ? m_errorTitleField->stringValue() : m_titleField->stringValue();
}

QString CVDownloadActivityItemView::informationMessage() const
{
    return m_showsError ? m_errorInformationField->stringValue() : m_informationField->stringValue();
}

// Both setters reach the progress view only. The texts of the error view are set where the error
// arrives.
void CVDownloadActivityItemView::setTitleMessage(const QString& message) { m_titleField->setStringValue(message); }
void CVDownloadActivityItemView::setInformationMessage(const QString& message) { m_informationField->setStringValue(message); }

void CVDownloadActivityItemView::showPreparing()
{
    setTitleMessage(localizedString(QStringLiteral("Preparing to download...")));
    setInformationMessage(QString());
    m_downloadProgress->setIndeterminate(true);
    m_downloadProgress->setMinValue(0);
    // A maximum of 0 stands for an unknown length; refreshInformation then shows the estimating
    // text and computes nothing.
    m_downloadProgress->setMaxValue(0);
    m_downloadProgress->setDoubleValue(0);
    m_downloadProgress->startAnimation(this);
}

// The outcome depends on the job's state. Without a download job only the row goes; an ended or
// cancelled job leaves the manager and its row goes; a job still running is cancelled and keeps
// its row for now.
void CVDownloadActivityItemView::stopJob(QObject*)
{
    CVDownloadJob* download = downloadJob();
    if (!download) {
        m_showsError = false;
        if (CVActivityView* view = activityView())
            view->removeJob(job());
        return;
    }
    // What the user has read goes with the job.
    const bool closes = m_showsError || download->isCancelled() || download->isFinished();
    // Cleared before anything is removed or cancelled, since staysAfterJobEnds answers this flag
    // and would otherwise hold the row. Its old value is already kept in closes.
    m_showsError = false;
    if (download->isCancelled() || download->isFinished()) {
        CVDownloadManager::sharedManager().removeJob(download);
        if (CVActivityView* view = activityView())
            view->removeJob(download);
        return;
    }
    // Skipped when an error is on show while the job has not ended yet: the progress view is not
    // the one visible then.
    if (!closes) {
        m_downloadProgress->setIndeterminate(true);
        m_downloadProgress->startAnimation(this);
        setTitleMessage(localizedString(QStringLiteral("Cancelling...")));
        setInformationMessage(QString());
    }
    download->cancel();
}

// Computes the average rate since the start. With 500000 of 2000000 bytes after 10 seconds the
// rate is 50000 bytes per second, and the remaining 1500000 bytes take 30 seconds.
void CVDownloadActivityItemView::refreshInformation()
{
    CVDownloadJob* download = downloadJob();
    const double value = m_downloadProgress->doubleValue();
    const double maximum = m_downloadProgress->maxValue();
    const double elapsed = download && download->startDate().isValid()
        ? download->startDate().msecsTo(QDateTime::currentDateTime()) / 1000.0 : 0.0;
    const QString estimating = localizedString(QStringLiteral("Estimating time remaining..."));
    if (value <= 0 || maximum <= 0 || elapsed <= 0) {
        setInformationMessage(estimating);
        return;
    }
    if (value >= maximum) {
        setInformationMessage(QString());
        return;
    }
    // Cut to whole bytes per second. Less than one byte per second becomes 0, and the test that
    // follows keeps it from being used as a divisor.
    const double rate = std::trunc(value / elapsed);
    if (rate <= 0) {
        setInformationMessage(estimating);
        return;
    }
    setInformationMessage(formatString(localizedString(QStringLiteral("%1$@ (%2$@) - %3$@")),
                                       CVExtensions::stringForBytesCompleted(qint64(value), qint64(maximum)),
                                       CVExtensions::stringForDataRate(rate),
                                       HSExtensions::stringForTimeInterval((maximum - value) / rate)));
}

void CVDownloadActivityItemView::downloadJobWillStart(CVDownloadJob* job)
{
    setTitleMessage(formatString(localizedString(QStringLiteral("Downloading \"%@\"")), job->downloadDisplayName()));
}

void CVDownloadActivityItemView::downloadJobWillDownloadDataOfLength(CVDownloadJob*, qint64 length)
{
    // With an unknown length the bar stays indeterminate and its maximum stays 0.
    if (length <= 0)
        return;
    m_downloadProgress->stopAnimation(this);
    m_downloadProgress->setIndeterminate(false);
    m_downloadProgress->setMinValue(0);
    m_downloadProgress->setMaxValue(double(length));
    m_downloadProgress->setDoubleValue(0);
}

void CVDownloadActivityItemView::downloadJobDidUpdateProgress(CVDownloadJob*, double bytes)
{
    // The argument is the number of bytes since the last call, not the total, so it is added to
    // the bar's value.
    m_downloadProgress->setDoubleValue(m_downloadProgress->doubleValue() + bytes);
    refreshInformation();
}

void CVDownloadActivityItemView::downloadJobDidEncounterError(CVDownloadJob* job, const Error& error)
{
    m_downloadProgress->stopAnimation(this);
    m_errorTitleField->setStringValue(
        formatString(localizedString(QStringLiteral("An error occurred downloading \"%@\"")), job->downloadDisplayName()));
    m_errorInformationField->setStringValue(error.localizedDescription());
    // The tool tip carries the whole reason, which may be too long for the single line.
    m_errorInformationField->setToolTip(error.localizedDescription());
    // From here on titleMessage and informationMessage answer the error texts, and the row
    // outlasts its job until stopJob clears the flag.
    m_showsError = true;
    setContentView(m_errorView);
}

void CVDownloadActivityItemView::downloadJobWillStartWritingFile(CVDownloadJob*)
{
    // The bar turns indeterminate again because writing the file reports no amount that could be
    // shown.
    m_downloadProgress->setIndeterminate(true);
    m_downloadProgress->startAnimation(this);
    setInformationMessage(localizedString(QStringLiteral("Saving File")));
}

void CVDownloadActivityItemView::downloadJobDidFinish(CVDownloadJob*)
{
    // Only the animation ends here; the row does not remove itself.
    m_downloadProgress->stopAnimation(this);
}
