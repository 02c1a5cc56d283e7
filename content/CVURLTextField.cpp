/*
 * Draws and handles a line edit that carries an icon at its left and a progress bar behind its
 * text. The static frame functions give the geometry used by both painting and hit testing, so the
 * icon is grabbed where it is drawn. A left press on the icon is held back from the line edit
 * until the mouse either moves far enough to start a drag or is released, when the press is
 * replayed as a click.
 */
#include "content/CVURLTextField.h"

#include "platform/core/PropertyList.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include <QApplication>
#include <QDrag>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

CVURLTextField::CVURLTextField(QWidget* parent)
    : QLineEdit(parent)
{
    // The text starts after the icon.
    setTextMargins(19, 0, 0, 0);
}

CVURLTextField::~CVURLTextField() = default;

void CVURLTextField::setIconImage(const QIcon& icon)
{
    m_iconImage = icon;
    update();
}

void CVURLTextField::setEstimatedProgress(double progress)
{
    // The clamp keeps the bar within the field's share; at 0 paintEvent draws no bar.
    m_estimatedProgress = std::clamp(progress, 0.0, 1.0);
    update();
}

QRect CVURLTextField::iconFrameForRect(const QRect& rect)
{
    // For a rect at y 0 of height 21 the offset is 2.5, floored to 2. The x position is fixed and
    // does not follow rect.x().
    return QRect(3, int(std::floor((rect.y() + rect.height() - 16) * 0.5)), 16, 16);
}

QRect CVURLTextField::textFrameForRect(const QRect& rect)
{
    return QRect(19, rect.y(), rect.width() - 19, rect.height());
}

QRectF CVURLTextField::progressFrameForRect(const QRect& rect, double progress)
{
    return QRectF(rect.x() + 1, rect.y() + 1, progress * rect.width(), rect.height() - 2);
}

QIcon CVURLTextField::defaultFavicon()
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("text-html"));
    // Without an icon theme the lookup gives a null icon, so the style's file icon takes its
    // place.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

void CVURLTextField::paintEvent(QPaintEvent* event)
{
    // The bar goes first, so that the text lands on top of it. Its painter ends with this block,
    // because a widget can have only one active painter and QLineEdit opens its own.
    if (m_estimatedProgress > 0) {
        QPainter painter(this);
        const QRectF bar = progressFrameForRect(rect(), m_estimatedProgress);
        QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
        gradient.setColorAt(0, QColor::fromRgbF(0.76f, 0.865f, 1.0f));
        gradient.setColorAt(0.5, QColor::fromRgbF(0.37f, 0.667f, 1.0f));
        gradient.setColorAt(1, QColor::fromRgbF(0.76f, 0.865f, 1.0f));
        painter.fillRect(bar, gradient);
    }
    // The text over the bar: the field's own background is off while the bar shows.
    QPalette shown = palette();
    if (m_estimatedProgress > 0)
        shown.setBrush(QPalette::Base, Qt::transparent);
    setPalette(shown);
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    const QIcon icon = m_iconImage.isNull() ? defaultFavicon() : m_iconImage;
    icon.paint(&painter, iconFrameForRect(rect()));
}

QMimeData* CVURLTextField::mimeDataForDrag() const
{
    using namespace platform;
    auto* data = new QMimeData;
    data->setText(text());
    data->setUrls({QUrl(text())});
    // Two parallel lists, addresses and then titles, matched by position. A page without a title
    // uses its address in that place.
    const QVariantList titled{QVariantList{text()}, QVariantList{m_title.isEmpty() ? text() : m_title}};
    data->setData(PasteboardTypes::mimeTypeForType(PasteboardType::WebUrlsWithTitles),
                  PropertyList::toData(titled, PropertyListFormat::Binary));
    return data;
}

void CVURLTextField::mousePressEvent(QMouseEvent* event)
{
    // An empty field has nothing to drag, so a press on its icon goes straight to the line edit.
    m_pressedOnIcon = !text().isEmpty() && event->button() == Qt::LeftButton
        && iconFrameForRect(rect()).contains(event->position().toPoint());
    m_pressPoint = event->position().toPoint();
    if (!m_pressedOnIcon)
        QLineEdit::mousePressEvent(event);
}

void CVURLTextField::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedOnIcon) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    if ((event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag runs, so that a later release is not replayed as a click.
    m_pressedOnIcon = false;
    QPixmap image(size());
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setOpacity(0.5);
        (m_iconImage.isNull() ? defaultFavicon() : m_iconImage).paint(&painter, iconFrameForRect(rect()));
        painter.setOpacity(1);
        painter.drawText(QRect(22, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeDataForDrag());
    drag->setPixmap(image);
    // The image has the size of the field, so the press point serves unchanged as the hot spot and
    // the image starts out exactly over the field.
    drag->setHotSpot(m_pressPoint);
    drag->exec(Qt::CopyAction | Qt::LinkAction);
}

void CVURLTextField::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressedOnIcon) {
        // A press on the icon without a drag is an ordinary click.
        m_pressedOnIcon = false;
        // A release event no longer lists its button among the pressed ones, so it is added back
        // for the replayed press.
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->globalPosition(), event->button(),
                          event->buttons() | event->button(), event->modifiers());
        QLineEdit::mousePressEvent(&press);
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CVURLTextField::changeEvent(QEvent* event)
{
    // The focus ring lies partly outside the field.
    if (event->type() == QEvent::ActivationChange && parentWidget())
        parentWidget()->update();
    QLineEdit::changeEvent(event);
}
