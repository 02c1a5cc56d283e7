#include "shell/CVIndexActivityItemView.h"

#include "model/CVItem.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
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
    QPointer<CVIndexActivityItemView> m_row;
};

CVIndexActivityItemView::CVIndexActivityItemView(const QRectF& frame, QWidget* parent)
    : CVActivityItemView(frame, parent)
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
    m_titleField = label(QRectF(20, 58, width - 40, 18), TextAttributes::systemFontSize(), true);
    m_updateProgress = new ProgressIndicator(QRectF(20, 38, width - 40, 14));
    m_updateProgress->setStyle(ProgressIndicator::Style::Bar);
    m_updateProgress->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    m_updateProgress->setUsesThreadedAnimation(true);
    m_updateProgress->setIndeterminate(true);
    m_updateProgress->setMinValue(0);
    m_updateProgress->setMaxValue(0);
    m_updateProgress->setDoubleValue(0);
    m_progressView->addSubview(m_updateProgress);
    m_informationField = label(QRectF(20, 14, width - 40, 16), TextAttributes::smallSystemFontSize(), false);
    m_progressView->setParent(this);
    m_progressView->hide();
    setContentView(m_progressView);
    m_updateProgress->startAnimation(this);
    setTitleMessage(localizedString(QStringLiteral("Preparing to index...")));
    setInformationMessage(QString());
}

CVIndexActivityItemView::~CVIndexActivityItemView() = default;

CVIndexUpdateOperation* CVIndexActivityItemView::indexJob() const
{
    return dynamic_cast<CVIndexUpdateOperation*>(job());
}

void CVIndexActivityItemView::setJob(Object* job)
{
    CVActivityItemView::setJob(job);
    if (CVIndexUpdateOperation* indexJob = this->indexJob()) {
        m_follower = std::make_shared<Follower>(this);
        indexJob->setDelegate(m_follower);
    }
}

QString CVIndexActivityItemView::titleMessage() const { return m_titleField->stringValue(); }
QString CVIndexActivityItemView::informationMessage() const { return m_informationField->stringValue(); }
void CVIndexActivityItemView::setTitleMessage(const QString& message) { m_titleField->setStringValue(message); }
void CVIndexActivityItemView::setInformationMessage(const QString& message) { m_informationField->setStringValue(message); }

void CVIndexActivityItemView::refreshInformation()
{
    setInformationMessage(formatString(localizedString(QStringLiteral("%1$ld of %2$ld items indexed...")),
                                       qint64(m_updateProgress->doubleValue()), qint64(m_updateProgress->maxValue())));
}

void CVIndexActivityItemView::willIndexItems(int count)
{
    m_updateProgress->stopAnimation(this);
    m_updateProgress->setIndeterminate(false);
    m_updateProgress->setDoubleValue(0);
    m_updateProgress->setMaxValue(count);
    refreshInformation();
}

void CVIndexActivityItemView::willIndexItem(const QString& name)
{
    setTitleMessage(formatString(localizedString(QStringLiteral("Indexing \"%@\"")), name));
}

void CVIndexActivityItemView::didIndexItem()
{
    m_updateProgress->incrementBy(1);
    refreshInformation();
}

void CVIndexActivityItemView::willRemoveDeletedItems()
{
    m_updateProgress->setIndeterminate(true);
    m_updateProgress->startAnimation(this);
    setTitleMessage(localizedString(QStringLiteral("Removing deleted items...")));
    setInformationMessage(QString());
}

void CVIndexActivityItemView::didEnd()
{
    m_updateProgress->stopAnimation(this);
}
