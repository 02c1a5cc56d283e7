/*
 * Works out one pair of frames for the table and the path bar from the bounds and a shown flag,
 * then animates to them or sets them at once. Resizing and replacing either view lay out again
 * from the remembered flag.
 */
#include "items/CVWhereView.h"

#include "platform/ui/animation/ViewAnimation.h"
#include "util/ui/CVPathView.h"

using namespace platform;

CVWhereView::CVWhereView(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

CVWhereView::~CVWhereView() = default;

void CVWhereView::setTableView(View* view)
{
    m_tableView = view;
    resizeSubviewsWithOldSize(bounds().size());
}

void CVWhereView::setPathView(CVPathView* view)
{
    m_pathView = view;
    resizeSubviewsWithOldSize(bounds().size());
}

void CVWhereView::targetFrames(bool shown, QRectF* table, QRectF* bar) const
{
    const QRectF all = bounds();
    const double height = m_pathView ? m_pathView->frame().height() : PathViewHeight;
    const double x = m_pathView ? m_pathView->frame().x() : all.x();
    // Unflipped: y 0 is the bottom edge.
    *bar = QRectF(x, shown ? 0 : -height, all.width(), height);
    // The table starts where the bar ends. In a view 200 high with a 22 high bar, a shown bar
    // leaves the table 178 from y 22; a hidden bar lies at y -22 and the table gets all 200.
    const double top = bar->y() + height;
    *table = QRectF(all.x(), top, all.width(), std::max(0.0, all.height() - top));
}

void CVWhereView::slide(bool shown)
{
    QRectF table, bar;
    targetFrames(shown, &table, &bar);
    if (window() && m_tableView && m_pathView) {
        // The old animation is stopped first, so two never drive the same frames; the new one
        // starts from wherever the views are now.
        if (m_animation)
            m_animation->stopAnimation();
        m_animation = std::make_unique<ViewAnimation>(QList<ViewAnimation::Target>{
            {m_tableView, m_tableView->frame(), table}, {m_pathView, m_pathView->frame(), bar}});
        m_animation->setDuration(SlideDuration);
        m_animation->setAnimationBlockingMode(ViewAnimation::BlockingMode::Nonblocking);
        m_animation->startAnimation();
    } else {
        if (m_tableView)
            m_tableView->setFrame(table);
        if (m_pathView)
            m_pathView->setFrame(bar);
    }
    // Set in both branches, so the next resize keeps the bar where this slide puts it.
    m_pathViewVisible = shown;
}

void CVWhereView::showPathView() { slide(true); }

void CVWhereView::hidePathView() { slide(false); }

void CVWhereView::resizeSubviewsWithOldSize(const QSizeF&)
{
    QRectF table, bar;
    targetFrames(m_pathViewVisible, &table, &bar);
    if (m_pathView)
        m_pathView->setFrame(bar);
    if (m_tableView)
        m_tableView->setFrame(table);
}
