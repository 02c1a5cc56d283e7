/*
 * Turns jobs into rows and keeps the window as tall as the rows together. An added job is matched
 * against the row kinds, its row goes in under the lowest one, and the window is refitted; a
 * removal refits it too unless no row is left, and then tells the delegate. No list of rows is
 * kept beside the subviews: itemViews sorts them by vertical position, so a row's frame decides
 * its rank. The origin is at the bottom left, so lower rows have smaller y.
 */
#include "shell/CVActivityView.h"

#include "exchange/CVFileCopyJob.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/window/Window.h"
#include "shell/CVActivityItemView.h"
#include "shell/CVDownloadActivityItemView.h"
#include "shell/CVWebThumbnailsActivityItemView.h"
#include "search/CVIndexUpdateOperation.h"
#include "shell/CVFileCopyActivityItemView.h"
#include "shell/CVIndexActivityItemView.h"
#include "shell/CVSyncActivityItemView.h"
#include "exchange/CVISyncOperation.h"
#include "shell/CVOpenMetaActivityItemView.h"
#include "search/CVOpenMetaLibraryUpdateOperation.h"
#include "search/CVTaggingOperation.h"
#include "shell/CVTaggingActivityItemView.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

using namespace platform;

QList<CVActivityView::RowKind>& CVActivityView::rowKinds()
{
    // Built on the first call and handed out by reference, so kinds that owners append last for
    // the whole run. Appended kinds are tested after these, and cannot take a job that one of
    // these accepts.
    static QList<RowKind> kinds{
        {QStringLiteral("CVFileCopyActivityItemView"),
         [](const Object* job) { return dynamic_cast<const CVFileCopyJob*>(job) != nullptr; },
         [](const QRectF& frame) -> CVActivityItemView* { return new CVFileCopyActivityItemView(frame); }},
        {QStringLiteral("CVDownloadActivityItemView"),
         [](const Object* job) { return dynamic_cast<const CVDownloadJob*>(job) != nullptr; },
         [](const QRectF& frame) -> CVActivityItemView* { return new CVDownloadActivityItemView(frame); }},
        {QStringLiteral("CVWebThumbnailsActivityItemView"),
         [](const Object* job) { return dynamic_cast<const CVGenerateWebThumbnailsJob*>(job) != nullptr; },
         [](const QRectF& frame) -> CVActivityItemView* { return new CVWebThumbnailsActivityItemView(frame); }},
        {QStringLiteral("CVIndexActivityItemView"),
         [](const Object* job) { return dynamic_cast<const CVIndexUpdateOperation*>(job) != nullptr; },
         [](const QRectF& frame) -> CVActivityItemView* { return new CVIndexActivityItemView(frame); }},
        {QStringLiteral("CVSyncActivityItemView"),
         [](const Object* job) { return dynamic_cast<const CVISyncOperation*>(job) != nullptr; },
         [](const QRectF& frame) -> CVActivityItemView* { return new CVSyncActivityItemView(frame); }},
        {QStringLiteral("CVOpenMetaActivityItemView"),
         [](const Object* job) { return dynamic_cast<const CVOpenMetaLibraryUpdateOperation*>(job) != nullptr; },
         [](const QRectF& frame) -> CVActivityItemView* { return new CVOpenMetaActivityItemView(frame); }},
        {QStringLiteral("CVTaggingActivityItemView"),
         [](const Object* job) { return dynamic_cast<const CVTaggingOperation*>(job) != nullptr; },
         [](const QRectF& frame) -> CVActivityItemView* { return new CVTaggingActivityItemView(frame); }},
    };
    return kinds;
}

CVActivityView::CVActivityView(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

CVActivityView::~CVActivityView() { m_delegate = nullptr; }

QList<CVActivityItemView*> CVActivityView::itemViews() const
{
    QList<CVActivityItemView*> rows;
    for (View* view : subviews())
        if (auto* row = qobject_cast<CVActivityItemView*>(view))
            rows.append(row);
    // Topmost first; equal origins keep the order they were added in.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CVActivityItemView* a, const CVActivityItemView* b) { return a->frame().y() > b->frame().y(); });
    return rows;
}

CVActivityItemView* CVActivityView::itemViewForJob(const Object* job) const
{
    // Without this test a null job would match a row whose own job is null.
    if (!job)
        return nullptr;
    for (CVActivityItemView* row : itemViews())
        if (row->job() == job)
            return row;
    return nullptr;
}

void CVActivityView::addJob(Object* job)
{
    // A job announced twice keeps its one row.
    if (job && !itemViewForJob(job))
        addItemViewForJob(job);
}

void CVActivityView::addItemViewForJob(Object* job)
{
    const QList<CVActivityItemView*> rows = itemViews();
    const QRectF box = bounds();
    // The new row must lie below the others, because itemViews ranks by y. With bounds starting at
    // 0, the first row goes to y 0, the second below a row at 0 to -88. That may be outside the
    // bounds, but adjustWindowToFit lays the rows out afresh.
    const double y = rows.isEmpty() ? box.y() : rows.last()->frame().y() - CVActivityItemViewHeight;
    const QRectF frame(box.x(), y, box.width(), CVActivityItemViewHeight);
    for (const RowKind& kind : rowKinds()) {
        if (!kind.accepts(job))
            continue;
        CVActivityItemView* row = kind.make(frame);
        // The flexible margin is the one below the row, so rows hold their distance from the top
        // edge while the view's height changes.
        row->setAutoresizingMask(WidthSizable | MinYMargin);
        row->setJob(job);
        row->setActivityView(this);
        addSubview(row);
        row->show();
        break;
    }
    adjustWindowToFit();
}

void CVActivityView::removeJob(Object* job)
{
    // The job is found by comparing pointers; nothing here calls into it.
    CVActivityItemView* row = itemViewForJob(job);
    if (!row || row->staysAfterJobEnds())
        return;
    // Taken out first, so that itemViews no longer counts the row. The deletion waits for the
    // event loop because a row may itself have asked for the removal and still be running its own
    // code.
    row->removeFromSuperview();
    row->deleteLater();
    // When the last row goes the window keeps its size, and only a repaint is needed to bring up
    // the empty text.
    if (!itemViews().isEmpty())
        adjustWindowToFit();
    else
        setNeedsDisplay();
    // Told last, so a delegate that asks for itemViews sees the list without the row.
    if (m_delegate)
        m_delegate->activityViewDidRemoveRow(this);
}

void CVActivityView::requestUserAttention()
{
    Application::sharedApplication().requestUserAttention(Application::AttentionRequest::Critical);
    if (m_delegate)
        m_delegate->activityViewRequestsUserAttention(this);
}

void CVActivityView::layoutItemViews()
{
    const QRectF box = bounds();
    double y = box.y() + box.height();
    int position = 0;
    // The loop runs over a sorted copy, so moving rows does not disturb it. With a height of 176
    // and two rows of 88, the first goes to y 88 on the plain background and the second to y 0 on
    // the alternate one.
    for (CVActivityItemView* row : itemViews()) {
        y -= row->frame().height();
        row->setFrameOrigin(QPointF(row->frame().x(), y));
        row->setDrawsAlternateBackground(position % 2 == 1);
        ++position;
    }
}

void CVActivityView::adjustWindowToFit()
{
    double total = 0;
    for (CVActivityItemView* row : itemViews())
        total += row->frame().height();
    // Room for one row is kept even with none, which leaves space for the empty text.
    if (total <= 0)
        total = CVActivityItemViewHeight;
    Window* host = window();
    if (!host) {
        // Outside a window the view itself takes the rows' height, keeping its top.
        const QRectF old = frame();
        // For a frame at y 100 with height 88 and a total of 176, y becomes 188 - 176 = 12, so the
        // top stays at 188.
        setFrame(QRectF(old.x(), old.y() + old.height() - total, old.width(), total));
        layoutItemViews();
        return;
    }
    layoutItemViews();
    const QRectF old = host->frame();
    const QRectF content = host->contentRectForFrameRect(old);
    // Only the height follows the rows; the content width is kept, and the conversion adds the
    // window's own borders and title bar.
    const QSizeF size = host->frameRectForContentRect(QRectF(0, 0, content.width(), total)).size();
    const double x = old.x() + std::floor(0.5 * (old.width() - size.width()));
    // Keeps the top edge: a window at y 500 and 110 high that grows to 198 moves to y 412.
    double y = old.y() + old.height() - size.height();
    // The visible frame's bottom in the window's coordinates (origin at the primary screen's bottom left).
    if (const QScreen* screen = host->screen() ? host->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const QScreen* primary = QGuiApplication::primaryScreen();
        // Qt measures from the top of the primary screen downwards, hence the flip. On a primary
        // screen 1080 high whose available area starts at 0 and is 1040 high, the visible bottom
        // is 40. The + 1 is there because QRect's bottom() is the last row inside the rectangle.
        const double screenHeight = primary ? primary->geometry().height() : available.bottom() + 1;
        const double visibleBottom = screenHeight - (available.y() + available.height());
        // When this limit applies, the window is moved up, and its top edge rises instead of
        // staying put.
        y = std::max(y, visibleBottom);
    }
    host->setFrame(QRectF(x, y, size.width(), size.height()), true, true);
    // The content view follows the window; lay the rows out again against the new bounds.
    layoutItemViews();
}

void CVActivityView::drawRect(const QRectF& dirtyRect)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    context->fillRect(dirtyRect, Color::whiteColor());
    if (!itemViews().isEmpty())
        return;
    TextAttributes attributes;
    attributes.font = TextAttributes::systemFont(TextAttributes::smallSystemFontSize());
    attributes.foregroundColor = Color::grayColor();
    const QString text = localizedString(QStringLiteral("No Jobs"));
    const QSizeF size = GraphicsContext::sizeOfString(text, attributes);
    const QRectF box = bounds();
    // Centred, then rounded down to whole points: a text 41 wide in a box 300 wide starts at 129,
    // not 129.5.
    const QPointF origin(std::floor(box.x() + 0.5 * (box.width() - size.width())),
                         std::floor(box.y() + 0.5 * (box.height() - size.height())));
    context->drawString(text, origin, attributes);
}
