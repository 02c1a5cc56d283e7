#include "shell/CVOpenMetaActivityItemView.h"

#include "model/CVItem.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "search/CVOpenMetaLibraryUpdateOperation.h"
#include "search/CVOpenMetaLibraryUpdateOperationDelegate.h"
#include "shell/CVActivityView.h"

#include <QPointer>

using namespace platform;

// The job keeps its delegate alive; the row may go first, so the job talks to this follower, which
// forwards to the row while it exists.
class CVOpenMetaActivityItemView::Follower : public CVOpenMetaLibraryUpdateOperationDelegate {
public:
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
    : CVActivityItemView(frame, parent)
{
    const double width = std::max(frame.width(), 300.0);
    const double buttonWidth = 80;
    m_progressView = new View(QRectF(0, 0, width, CVActivityItemViewHeight));
    const auto label = [&](const QRectF& box, double size, bool bold) {
        TextField* field = TextField::labelWithString(QString());
        field->setFrame(box);
        field->setFont(bold ? TextAttributes::boldSystemFont(size) : TextAttributes::systemFont(size));
        field->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
        m_progressView->addSubview(field);
        return field;
    };
    const double textWidth = width - 40 - buttonWidth;
    m_titleField = label(QRectF(20, 58, textWidth, 18), TextAttributes::systemFontSize(), true);
    m_updateProgress = new ProgressIndicator(QRectF(20, 38, textWidth, 14));
    m_updateProgress->setStyle(ProgressIndicator::Style::Bar);
    m_updateProgress->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    m_updateProgress->setUsesThreadedAnimation(true);
    m_progressView->addSubview(m_updateProgress);
    m_informationField = label(QRectF(20, 14, textWidth, 16), TextAttributes::smallSystemFontSize(), false);
    m_stopButton = new Button(QRectF(width - 20 - buttonWidth + 10, 32, buttonWidth - 10, 24));
    m_stopButton->setTitle(localizedString(QStringLiteral("Stop")));
    m_stopButton->setTarget(this);
    m_stopButton->setAction(QStringLiteral("stopJob:"));
    m_stopButton->setAutoresizingMask(View::MinXMargin | View::MaxYMargin);
    m_progressView->addSubview(m_stopButton);
    m_progressView->setParent(this);
    m_progressView->hide();
    setContentView(m_progressView);
    showPrepareMessage();
}

CVOpenMetaActivityItemView::~CVOpenMetaActivityItemView() = default;

CVOpenMetaLibraryUpdateOperation* CVOpenMetaActivityItemView::exportJob() const
{
    return dynamic_cast<CVOpenMetaLibraryUpdateOperation*>(job());
}

void CVOpenMetaActivityItemView::setJob(Object* job)
{
    CVActivityItemView::setJob(job);
    if (CVOpenMetaLibraryUpdateOperation* exportJob = this->exportJob()) {
        m_follower = std::make_shared<Follower>(this);
        exportJob->setDelegate(m_follower);
    }
}

QString CVOpenMetaActivityItemView::titleMessage() const { return m_titleField->stringValue(); }
QString CVOpenMetaActivityItemView::informationMessage() const { return m_informationField->stringValue(); }
void CVOpenMetaActivityItemView::setTitleMessage(const QString& message) { m_titleField->setStringValue(message); }
void CVOpenMetaActivityItemView::setInformationMessage(const QString& message) { m_informationField->setStringValue(message); }

void CVOpenMetaActivityItemView::showPrepareMessage()
{
    setTitleMessage(localizedString(QStringLiteral("Preparing to update OpenMeta tags...")));
    setInformationMessage(QString());
    m_updateProgress->setIndeterminate(true);
    m_updateProgress->setMinValue(0);
    m_updateProgress->setMaxValue(0);
    m_updateProgress->setDoubleValue(0);
    m_updateProgress->startAnimation(this);
}

void CVOpenMetaActivityItemView::updateProgressMessage()
{
    const double maximum = m_updateProgress->maxValue();
    const double percent = maximum > 0 ? m_updateProgress->doubleValue() / maximum * 100.0 : 0.0;
    setInformationMessage(formatString(localizedString(QStringLiteral("%.0lf%% complete")), percent));
}

void CVOpenMetaActivityItemView::willUpdateItems(int count)
{
    m_updateProgress->stopAnimation(this);
    m_updateProgress->setIndeterminate(false);
    m_updateProgress->setMinValue(0);
    m_updateProgress->setMaxValue(count);
    m_updateProgress->setDoubleValue(0);
    updateProgressMessage();
}

void CVOpenMetaActivityItemView::willUpdateItem(CVItem* item)
{
    if (item)
        setTitleMessage(formatString(localizedString(QStringLiteral("Updating OpenMeta tags for \"%@\"")), item->name()));
}

void CVOpenMetaActivityItemView::didUpdateItem()
{
    m_updateProgress->incrementBy(1);
    updateProgressMessage();
}

void CVOpenMetaActivityItemView::didEnd()
{
    setTitleMessage(localizedString(QStringLiteral("Finishing updating OpenMeta tags...")));
    m_updateProgress->setIndeterminate(true);
    m_updateProgress->startAnimation(this);
}

void CVOpenMetaActivityItemView::stopJob(QObject*)
{
    if (CVOpenMetaLibraryUpdateOperation* job = exportJob())
        job->cancel();
    m_updateProgress->setIndeterminate(true);
    m_updateProgress->startAnimation(this);
    setInformationMessage(localizedString(QStringLiteral("Cancelling...")));
}
