/*
 * Lays out a progress row by hand and switches its bar between a running state and a measured one.
 * A subclass would typically call showPreparing, then showDeterminateProgress with its number of
 * steps, and showPercentComplete as the work goes on. Nothing here advances the bar: the subclass
 * does that through updateProgress(), and the percentage is read back from the bar itself.
 */
#include "shell/CVProgressActivityItemView.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "shell/CVActivityView.h"

#include <algorithm>

using namespace platform;

CVProgressActivityItemView::CVProgressActivityItemView(const QRectF& frame, QWidget* parent, StopButton stopButton)
    : CVActivityItemView(frame, parent)
{
    // Narrower frames are laid out as if 300 wide. With a Stop button, a 250 wide frame gives text
    // 180 wide, from 20 to 200, and a button from 210 to 280, which leaves a margin of 20 on the
    // right.
    const double width = std::max(frame.width(), 300.0);
    const double buttonWidth = stopButton == StopButton::Shown ? 80 : 0;
    m_progressView = new View(QRectF(0, 0, width, CVActivityItemViewHeight));
    // Adds each field to m_progressView, which therefore has to exist before the first call.
    const auto label = [&](const QRectF& box, double size, bool bold) {
        TextField* field = TextField::labelWithString(QString());
        field->setFrame(box);
        field->setFont(bold ? TextAttributes::boldSystemFont(size) : TextAttributes::systemFont(size));
        field->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
        m_progressView->addSubview(field);
        return field;
    };
    const double textWidth = width - 40 - buttonWidth;
    // Y grows upward: the title at 58 is above the bar at 38, and the information line at 14 is
    // below both.
    m_titleField = label(QRectF(20, 58, textWidth, 18), TextAttributes::systemFontSize(), true);
    m_updateProgress = new ProgressIndicator(QRectF(20, 38, textWidth, 14));
    m_updateProgress->setStyle(ProgressIndicator::Style::Bar);
    m_updateProgress->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    m_updateProgress->setUsesThreadedAnimation(true);
    m_progressView->addSubview(m_updateProgress);
    m_informationField = label(QRectF(20, 14, textWidth, 16), TextAttributes::smallSystemFontSize(), false);
    if (stopButton == StopButton::Shown) {
        m_stopButton = new Button(QRectF(width - 20 - buttonWidth + 10, 32, buttonWidth - 10, 24));
        m_stopButton->setTitle(localizedString(QStringLiteral("Stop")));
        m_stopButton->setTarget(this);
        m_stopButton->setAction(QStringLiteral("stopJob:"));
        m_stopButton->setAutoresizingMask(View::MinXMargin | View::MaxYMargin);
        m_progressView->addSubview(m_stopButton);
    }
    m_progressView->setParent(this);
    m_progressView->hide();
    setContentView(m_progressView);
}

CVProgressActivityItemView::~CVProgressActivityItemView() = default;

QString CVProgressActivityItemView::titleMessage() const { return m_titleField->stringValue(); }
QString CVProgressActivityItemView::informationMessage() const { return m_informationField->stringValue(); }
void CVProgressActivityItemView::setTitleMessage(const QString& message) { m_titleField->setStringValue(message); }
void CVProgressActivityItemView::setInformationMessage(const QString& message) { m_informationField->setStringValue(message); }

void CVProgressActivityItemView::showPreparing(const QString& title)
{
    setTitleMessage(title);
    setInformationMessage(QString());
    m_updateProgress->setIndeterminate(true);
    m_updateProgress->setMinValue(0);
    // A maximum of 0 means no measure yet, so showPercentComplete reports 0 until
    // showDeterminateProgress sets a count.
    m_updateProgress->setMaxValue(0);
    m_updateProgress->setDoubleValue(0);
    m_updateProgress->startAnimation(this);
}

// Leaves the bar's range, its value and both texts untouched, so the last message stays readable
// while the bar runs.
void CVProgressActivityItemView::showIndeterminateProgress()
{
    m_updateProgress->setIndeterminate(true);
    m_updateProgress->startAnimation(this);
}

// Starts the measure afresh each time, dropping any earlier value.
void CVProgressActivityItemView::showDeterminateProgress(double count)
{
    m_updateProgress->stopAnimation(this);
    m_updateProgress->setIndeterminate(false);
    m_updateProgress->setMinValue(0);
    m_updateProgress->setMaxValue(count);
    m_updateProgress->setDoubleValue(0);
}

void CVProgressActivityItemView::showPercentComplete()
{
    const double maximum = m_updateProgress->maxValue();
    // The test avoids dividing by zero for a job with no steps or no count yet. For 30 of 120
    // steps the result is 25, and the doubled percent sign in the format prints as one: "25%
    // complete".
    const double percent = maximum > 0 ? m_updateProgress->doubleValue() / maximum * 100.0 : 0.0;
    setInformationMessage(formatString(localizedString(QStringLiteral("%.0lf%% complete")), percent));
}
