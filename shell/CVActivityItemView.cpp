/*
 * Holds what the activity rows share: the job a row follows, the one content view it shows at a
 * time, and its background, whose shade the activity view picks by position.
 */
#include "shell/CVActivityItemView.h"

#include "platform/core/Operation.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "shell/CVActivityView.h"

#include <QPalette>

using namespace platform;

CVActivityItemView::CVActivityItemView(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

CVActivityItemView::~CVActivityItemView() = default;

void CVActivityItemView::setContentView(View* view)
{
    if (view == m_contentView)
        return;
    if (m_contentView) {
        // Kept as a hidden child of the row so that it can come back.
        m_contentView->removeFromSuperview();
        m_contentView->setParent(this);
        m_contentView->hide();
    }
    m_contentView = view;
    if (view) {
        addSubview(view);
        view->setFrame(bounds());
        // The frame is set once; from here the mask keeps the content filling the row as the
        // window changes width.
        view->setAutoresizingMask(WidthSizable | HeightSizable);
        view->setHidden(false);
        view->show();
    }
}

void CVActivityItemView::setDrawsAlternateBackground(bool flag)
{
    if (m_drawsAlternateBackground == flag)
        return;
    m_drawsAlternateBackground = flag;
    setNeedsDisplay();
}

void CVActivityItemView::drawRect(const QRectF& dirtyRect)
{
    // The two alternating row backgrounds of the system's lists.
    const QPalette palette;
    const QColor color = m_drawsAlternateBackground ? palette.color(QPalette::AlternateBase) : palette.color(QPalette::Base);
    if (GraphicsContext* context = GraphicsContext::current())
        context->fillRect(dirtyRect, color);
}

void CVActivityItemView::setJob(Object* job)
{
    m_job = job;
    m_retainedJob.reset();
    // Only an operation can be shared, and it must already be owned by a shared pointer for this
    // to work. For other jobs the hold stays empty and m_job is merely borrowed.
    if (auto* operation = dynamic_cast<Operation*>(job))
        m_retainedJob = operation->shared_from_this();
}
