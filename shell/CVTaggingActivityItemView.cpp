#include "shell/CVTaggingActivityItemView.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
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

CVTaggingActivityItemView::CVTaggingActivityItemView(const QRectF& frame, QWidget* parent) : CVActivityItemView(frame, parent)
{
    const double width = std::max(frame.width(), 300.0);
    m_progressView = new View(QRectF(0, 0, width, CVActivityItemViewHeight));
    const auto label = [&](const QRectF& box, double size, bool bold) {
        TextField* field = TextField::labelWithString(QString());
        field->setFrame(box);
        field->setFont(bold ? TextAttributes::boldSystemFont(size) : TextAttributes::systemFont(size));
        field->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
        m_progressView->addSubview(field);
        return field;
    };
    const double textWidth = width - 40;
    m_titleField = label(QRectF(20, 58, textWidth, 18), TextAttributes::systemFontSize(), true);
    m_updateProgress = new ProgressIndicator(QRectF(20, 38, textWidth, 14));
    m_updateProgress->setStyle(ProgressIndicator::Style::Bar);
    m_updateProgress->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    m_updateProgress->setUsesThreadedAnimation(true);
    m_progressView->addSubview(m_updateProgress);
    m_informationField = label(QRectF(20, 14, textWidth, 16), TextAttributes::smallSystemFontSize(), false);
    m_progressView->setParent(this);
    m_progressView->hide();
    setContentView(m_progressView);
    showPrepareMessage();
}

CVTaggingActivityItemView::~CVTaggingActivityItemView() = default;

CVTaggingOperation* CVTaggingActivityItemView::taggingJob() const { return dynamic_cast<CVTaggingOperation*>(job()); }

void CVTaggingActivityItemView::setJob(Object* job)
{
    CVActivityItemView::setJob(job);
    if (CVTaggingOperation* tagging = taggingJob()) {
        m_follower = std::make_shared<Follower>(this);
        tagging->setDelegate(m_follower);
    }
}

bool CVTaggingActivityItemView::automaticallyShowActivityWindow() const
{
    auto* training = dynamic_cast<CVTagMapUpdateOperation*>(job());
    return training && training->itemIDs().size() > 5;
}

QString CVTaggingActivityItemView::titleMessage() const { return m_titleField->stringValue(); }
QString CVTaggingActivityItemView::informationMessage() const { return m_informationField->stringValue(); }
void CVTaggingActivityItemView::setTitleMessage(const QString& message) { m_titleField->setStringValue(message); }
void CVTaggingActivityItemView::setInformationMessage(const QString& message) { m_informationField->setStringValue(message); }

void CVTaggingActivityItemView::showPrepareMessage()
{
    setTitleMessage(localizedString(QStringLiteral("Preparing...")));
    setInformationMessage(QString());
    m_updateProgress->setIndeterminate(true);
    m_updateProgress->setMinValue(0);
    m_updateProgress->setMaxValue(0);
    m_updateProgress->setDoubleValue(0);
    m_updateProgress->startAnimation(this);
}

void CVTaggingActivityItemView::updateProgressMessage()
{
    const double maximum = m_updateProgress->maxValue();
    const double percent = maximum > 0 ? m_updateProgress->doubleValue() / maximum * 100.0 : 0.0;
    setInformationMessage(formatString(localizedString(QStringLiteral("%.0lf%% complete")), percent));
}

void CVTaggingActivityItemView::willProcessItems(int count)
{
    m_updateProgress->stopAnimation(this);
    m_updateProgress->setIndeterminate(false);
    m_updateProgress->setMinValue(0);
    m_updateProgress->setMaxValue(2.0 * count);
    m_updateProgress->setDoubleValue(0);
}

void CVTaggingActivityItemView::step()
{
    m_updateProgress->incrementBy(1);
    updateProgressMessage();
}

void CVTaggingActivityItemView::didEnd()
{
    setTitleMessage(localizedString(QStringLiteral("Finishing...")));
    setInformationMessage(QString());
}
