/*
 * Shows a file's icon and facts where there is no preview. setItem() and setPath() each gather the
 * icon, name, kind, size and date, and buildDescription() turns the facts into a text document,
 * which paintEvent() draws beside the icon in the rectangles from geometryForSize(). Separately,
 * layoutToVisibleArea() fits the widget to the viewport of its scroll view, prompted by events of
 * both widgets. While an item is set, the view observes that item's icon notification, and it ends
 * this before taking another subject.
 */
#include "content/QuickLookPlugIn/CVNoPreviewView.h"

#include "model/CVItem.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Workspace.h"
#include "util/CVDataSizeFormatter.h"
#include "util/FileManagerExtensions.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlockFormat>
#include <QTextCursor>

#include <cmath>

namespace {

QImage iconImageForFile(const QString& path)
{
    QIcon icon = platform::Workspace::iconForFile(path);
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    const int side = CVNoPreviewView::CVNoPreviewImageDimension;
    QImage image = icon.pixmap(side, side).toImage();
    // The pixmap can come in another size than asked for. Scaling keeps its proportions, so 64 by
    // 64 becomes 256 by 256, but 100 by 50 becomes 256 by 128.
    if (image.size() != QSize(side, side))
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

CVNoPreviewView::CVNoPreviewView(QWidget* parent) : QWidget(parent), m_descriptionText(std::make_unique<QTextDocument>())
{
    // Without a margin the document's measured size is that of the text alone, as
    // geometryForSize() needs it.
    m_descriptionText->setDocumentMargin(0);
    // The constants add up to 308 by 148.
    setMinimumSize(MinimumWidth, MinimumHeight);
}

// The registered callback captures this view, so it must be gone before the view is.
CVNoPreviewView::~CVNoPreviewView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void CVNoPreviewView::setItem(CVItem* item)
{
    // Removing first keeps the view registered for one item at a time. A null item stops here,
    // with the icon and text left as they were.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_item = item;
    if (!item)
        return;
    platform::NotificationCenter::defaultCenter().addObserver(this, CVItem::CVItemIconDidChangeNotification, item,
                                                              [this](const platform::Notification&) { itemIconDidChange(); });
    const QString path = item->absoluteFilename();
    m_icon = iconImageForFile(path);
    const std::optional<quint64> size = item->size();
    buildDescription(path, item->name(), item->kind(),
                     size ? CVDataSizeFormatter().stringForObjectValue(QVariant::fromValue(*size)) : QString(),
                     item->dateModified());
}

void CVNoPreviewView::setPath(const QString& path)
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // With no item, itemIconDidChange() returns without touching the icon read from the path.
    m_item = nullptr;
    const QFileInfo info(path);
    m_icon = iconImageForFile(path);
    QString kind = HSExtensions::kindStringForExtension(info.suffix().toLower());
    // An extension without a kind of its own falls back on the description of the file's MIME
    // type.
    if (kind.isEmpty())
        kind = QMimeDatabase().mimeTypeForFile(info).comment();
    buildDescription(path, info.fileName(), kind,
                     info.exists() ? CVDataSizeFormatter().stringForObjectValue(info.size()) : QString(),
                     info.exists() ? info.lastModified() : QDateTime());
}

void CVNoPreviewView::itemIconDidChange()
{
    // Reading an icon not read yet announces it again: that second call is this one's.
    if (!m_item || m_readingIcon)
        return;
    m_readingIcon = true;
    const QImage image = m_item->iconImage();
    m_readingIcon = false;
    // A null image keeps the icon shown so far.
    if (!image.isNull())
        m_icon = image.scaled(CVNoPreviewImageDimension, CVNoPreviewImageDimension, Qt::KeepAspectRatio,
                              Qt::SmoothTransformation);
    update();
}

void CVNoPreviewView::buildDescription(const QString& path, const QString& name, const QString& kind,
                                       const QString& size, const QDateTime& modified)
{
    m_descriptionText->clear();
    QTextCursor cursor(m_descriptionText.get());
    QFont titleFont = QApplication::font();
    titleFont.setPointSizeF(26);
    QTextCharFormat title;
    title.setFont(titleFont);
    cursor.insertText(name, title);
    QTextCharFormat details;
    details.setFont(QApplication::font());
    details.setForeground(Qt::darkGray);
    // Each fact brings its own blank line, so a missing one leaves no gap: the kind "Text" without
    // size or date, for a missing file, gives "Text", a blank line and the not-found message.
    QString text = QStringLiteral("\n\n%1\n\n").arg(kind);
    if (!size.isEmpty())
        text += size + QStringLiteral("\n\n");
    if (modified.isValid())
        text += platform::localizedString(QStringLiteral("Last Modified: %@"))
                    .replace(QStringLiteral("%@"), QLocale().toString(modified, QLocale::ShortFormat));
    else if (!QFileInfo::exists(path))
        text += platform::localizedString(QStringLiteral("The file cannot be found."));
    cursor.insertText(text, details);
    update();
}

QString CVNoPreviewView::descriptionString() const { return m_descriptionText->toPlainText(); }

CVNoPreviewView::Geometry CVNoPreviewView::geometryForSize(double w, double h) const
{
    Geometry geometry;
    double size = CVNoPreviewImageDimension;
    // The full icon needs a width of 436 (256 + 10 + 150 + 20). At 400 the side becomes 400 - 180
    // = 220, and at the minimum width of 308 it is 128.
    if (w < CVNoPreviewImageDimension + CVNoPreviewTextBorder + CVNoPreviewMinTextWidth + 2 * CVNoPreviewMinBorder)
        size = w - (2 * CVNoPreviewMinBorder + CVNoPreviewTextBorder + CVNoPreviewMinTextWidth);
    // The height can shrink the icon further: 148 leaves 128.
    if (h < 2 * CVNoPreviewMinBorder + size)
        size = h - 2 * CVNoPreviewMinBorder;
    // Views smaller than the borders would give a negative side; paintEvent() draws no icon at 0.
    size = std::max(0.0, size);
    geometry.imageSize = size;
    // The text wraps in the room beside the icon.
    QTextDocument measured;
    measured.setDocumentMargin(0);
    const double room = std::max(1.0, w - (2 * CVNoPreviewMinBorder + size + CVNoPreviewTextBorder));
    // The wrapping width is set on a copy, so measuring leaves the shared document unchanged.
    std::unique_ptr<QTextDocument> copy(m_descriptionText->clone());
    copy->setTextWidth(room);
    // Short text takes only the width it uses, so that icon and text are centred together as one
    // block.
    const double tw = std::min(room, copy->idealWidth());
    const double th = copy->size().height();
    // For a width of 600, a 256 icon and text 200 wide, the block takes 466, so the icon starts at
    // 67 and the text at 333.
    const double x0 = std::floor((w - (size + CVNoPreviewTextBorder + tw)) / 2);
    geometry.iconRect = QRectF(x0, std::floor((h - size) / 2), size, size);
    const double textX = x0 + size + CVNoPreviewTextBorder;
    // Text taller than the view starts at the top, so that its title stays visible.
    if (th <= h)
        geometry.textRect = QRectF(textX, std::floor((h - th) / 2), tw, th);
    else
        geometry.textRect = QRectF(textX, 0, tw, h);
    return geometry;
}

void CVNoPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Geometry geometry = geometryForSize(width(), height());
    if (!m_icon.isNull() && geometry.imageSize > 0)
        painter.drawImage(geometry.iconRect, m_icon);
    std::unique_ptr<QTextDocument> text(m_descriptionText->clone());
    text->setTextWidth(geometry.textRect.width());
    // The document draws from its own origin, so the painter moves to the text's corner and the
    // clip is given in the same shifted coordinates.
    painter.translate(geometry.textRect.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(QPointF(0, 0), geometry.textRect.size());
    text->documentLayout()->draw(&painter, context);
}

void CVNoPreviewView::layoutToVisibleArea()
{
    // The resize() below can come back here through resizeEvent(); the flag ends that nested call.
    if (m_layingOut)
        return;
    // A scroll area's widget is a child of the viewport, so the scroll area is the grandparent.
    // Hosted anywhere else, the view keeps its size.
    auto* scrollArea = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    if (!scrollArea)
        return;
    m_layingOut = true;
    const QSize visible = scrollArea->viewport()->size();
    int w = std::max(MinimumWidth, width());
    int h = std::max(MinimumHeight, height());
    // From a width of 500, a viewport of 600 gives 600 and one of 400 gives 400, but one of 200
    // stops at 308 and the rest is reached by scrolling.
    if (visible.width() > w || (visible.width() < w && w > MinimumWidth))
        w = std::max(MinimumWidth, visible.width());
    if (visible.height() > h || (visible.height() < h && h > MinimumHeight))
        h = std::max(MinimumHeight, visible.height());
    if (QSize(w, h) != size())
        resize(w, h);
    m_layingOut = false;
}

void CVNoPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutToVisibleArea();
}

void CVNoPreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutToVisibleArea();
}

CVNoPreviewScrollView::CVNoPreviewScrollView(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The view chooses its own size in layoutToVisibleArea(), so the scroll area must not impose
    // one. setWidget() below makes the scroll area its owner.
    setWidgetResizable(false);
    m_noPreviewView = new CVNoPreviewView;
    setWidget(m_noPreviewView);
}

void CVNoPreviewScrollView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    m_noPreviewView->layoutToVisibleArea();
}

void CVNoPreviewScrollView::resizeEvent(QResizeEvent* event)
{
    // The base class updates the scroll bars first, which can change the viewport size that the
    // layout reads.
    QScrollArea::resizeEvent(event);
    m_noPreviewView->layoutToVisibleArea();
}
