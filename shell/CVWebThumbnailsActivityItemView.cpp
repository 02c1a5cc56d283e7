/*
 * Lays out one activity row and moves it between a spinning bar and a counting one as the job
 * calls back. setJob() registers the row as the job's delegate, and the job's callbacks then drive
 * the title, the bar and the information line. The bar itself holds the count: the information
 * text is read back from its value and maximum, so the bar has to be changed before the text is
 * refreshed.
 */
#include "shell/CVActivityView.h"
#include "shell/CVWebThumbnailsActivityItemView.h"

#include "model/CVItem.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"

using namespace platform;

namespace {

// The label starts empty, stretches with the row's width and leaves the space below it flexible,
// as the bar does, so the three lines move together when the row is resized.
TextField* rowLabel(View* parent, const QRectF& box, double size, bool bold)
{
    TextField* field = TextField::labelWithString(QString());
    field->setFrame(box);
    field->setFont(bold ? TextAttributes::boldSystemFont(size) : TextAttributes::systemFont(size));
    field->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    parent->addSubview(field);
    return field;
}

} // namespace

// The layout "WebThumbnailsActivityItemView": title, bar, information line and the Stop button.
CVWebThumbnailsActivityItemView::CVWebThumbnailsActivityItemView(const QRectF& frame, QWidget* parent)
    : CVActivityItemView(frame, parent)
{
    // A narrower frame, such as the default empty one, is laid out at 300: the bar then runs from
    // 20 to 190 and the button from 200 to 280, so they don't overlap.
    const double width = std::max(frame.width(), 300.0);
    m_progressView = new View(QRectF(0, 0, width, CVActivityItemViewHeight));
    m_titleField = rowLabel(m_progressView, QRectF(20, 58, width - 40, 18), TextAttributes::systemFontSize(), true);
    m_generateProgress = new ProgressIndicator(QRectF(20, 38, width - 40 - 90, 14));
    m_generateProgress->setStyle(ProgressIndicator::Style::Bar);
    m_generateProgress->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    m_progressView->addSubview(m_generateProgress);
    m_informationField = rowLabel(m_progressView, QRectF(20, 14, width - 40 - 90, 16), TextAttributes::smallSystemFontSize(), false);
    auto* button = new Button(QRectF(width - 20 - 80, 10, 80, 24));
    button->setTitle(localizedString(QStringLiteral("Stop")));
    button->setTarget(this);
    button->setAction(QStringLiteral("stopJob:"));
    button->setAutoresizingMask(View::MinXMargin | View::MaxYMargin);
    m_progressView->addSubview(button);
    // Has to come last: it writes to the bar and both labels, which must exist by then.
    awakeFromNib();
}

CVWebThumbnailsActivityItemView::~CVWebThumbnailsActivityItemView()
{
    // The job may outlive the row, so it must not keep a pointer to it. The delegate is cleared
    // only while it is still this row; one set since by someone else stays.
    if (CVGenerateWebThumbnailsJob* job = thumbnailsJob(); job && job->delegate() == this)
        job->setDelegate(nullptr);
}

void CVWebThumbnailsActivityItemView::awakeFromNib()
{
    // The view was made without a parent in the constructor; from here its lifetime is tied to the
    // row.
    m_progressView->setParent(this);
    setContentView(m_progressView);
    m_generateProgress->setUsesThreadedAnimation(true);
    showPrepareMessage();
}

CVGenerateWebThumbnailsJob* CVWebThumbnailsActivityItemView::thumbnailsJob() const
{
    // Null both without a job and for a job of another kind, so callers test the result before
    // using it.
    return dynamic_cast<CVGenerateWebThumbnailsJob*>(job());
}

void CVWebThumbnailsActivityItemView::setJob(Object* job)
{
    // Done before the base class takes the new job, because thumbnailsJob() looks at the job held
    // now; afterwards the previous one could no longer be reached and would go on calling this
    // row.
    if (CVGenerateWebThumbnailsJob* previous = thumbnailsJob(); previous && previous->delegate() == this)
        previous->setDelegate(nullptr);
    CVActivityItemView::setJob(job);
    if (CVGenerateWebThumbnailsJob* thumbnails = thumbnailsJob())
        thumbnails->setDelegate(this);
}

void CVWebThumbnailsActivityItemView::setTitleMessage(const QString& message)
{
    m_titleMessage = message;
    m_titleField->setStringValue(message);
}

void CVWebThumbnailsActivityItemView::setInformationMessage(const QString& message)
{
    m_informationMessage = message;
    m_informationField->setStringValue(message);
}

void CVWebThumbnailsActivityItemView::showPrepareMessage()
{
    setTitleMessage(localizedString(QStringLiteral("Preparing to generate thumbnails...")));
    setInformationMessage(QString());
    m_generateProgress->setMinValue(0);
    // The range stays empty, 0 to 0, until the job reports its count in
    // webThumbnailsJobWillProcessItems().
    m_generateProgress->setMaxValue(0);
    m_generateProgress->setDoubleValue(0);
    m_generateProgress->setIndeterminate(true);
    m_generateProgress->startAnimation(this);
}

void CVWebThumbnailsActivityItemView::updateInformationMessage()
{
    // Both numbers are doubles printed without decimals: a value of 3 and a maximum of 12 give
    // "Completed 3 of 12 items".
    setInformationMessage(formatString(localizedString(QStringLiteral("Completed %1$.0lf of %2$.0lf items")),
                                       m_generateProgress->doubleValue(), m_generateProgress->maxValue()));
}

bool CVWebThumbnailsActivityItemView::answersCallback(Callback callback) const
{
    return callback != Callback::DidEnd;
}

void CVWebThumbnailsActivityItemView::webThumbnailsJobWillProcessItems(CVGenerateWebThumbnailsJob*, qsizetype count)
{
    m_generateProgress->setMinValue(0);
    m_generateProgress->setMaxValue(double(count));
    m_generateProgress->setDoubleValue(0);
    // Ends the animation begun by showPrepareMessage() before the bar turns determinate. The text
    // comes last, since it reads the new range: a count of 12 shows "Completed 0 of 12 items".
    m_generateProgress->stopAnimation(this);
    m_generateProgress->setIndeterminate(false);
    updateInformationMessage();
}

void CVWebThumbnailsActivityItemView::webThumbnailsJobDidStartThumbnailForItem(CVGenerateWebThumbnailsJob*, CVItem* item)
{
    // A null item leaves the quotes in the title empty. The count moves only when an item
    // finishes, so during the first one it still reads 0.
    setTitleMessage(formatString(localizedString(QStringLiteral("Creating thumbnail for \"%@\"")),
                                 item ? item->name() : QString()));
    updateInformationMessage();
}

void CVWebThumbnailsActivityItemView::webThumbnailsJobDidFinishThumbnailForItem(CVGenerateWebThumbnailsJob*, CVItem*)
{
    m_generateProgress->incrementBy(1);
    updateInformationMessage();
}

void CVWebThumbnailsActivityItemView::stopJob(QObject*)
{
    // Cancelled first, so that "Cancelling..." replaces whatever a callback made during cancel()
    // may have written.
    if (CVGenerateWebThumbnailsJob* job = thumbnailsJob())
        job->cancel();
    m_generateProgress->setIndeterminate(true);
    m_generateProgress->startAnimation(this);
    setTitleMessage(localizedString(QStringLiteral("Cancelling...")));
    setInformationMessage(QString());
}
