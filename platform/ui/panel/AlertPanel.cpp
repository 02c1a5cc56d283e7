/*
 * Builds the views of an alert's window and places them from what the alert holds. The constructor
 * creates the fixed views, while buttons and the suppression checkbox are added on request. layOut
 * then reads the alert afresh, stacks everything from the top down in a list of placements, sizes
 * the window to the result and only then sets the frames. It can run repeatedly, so content
 * changed between runs is picked up.
 */
#include "platform/ui/panel/AlertPanel.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ImageView.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/panel/Alert.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr double margin = 20.0;
constexpr double iconSide = 64.0;
// With the icon column this gives the narrowest content: 20 + 64 + 16 + 300 + 20 = 420.
constexpr double minimumTextWidth = 300.0;
constexpr double spacing = 8.0;

// The height a label needs for its text in the given width, measured in the width its cell draws the text in
// (narrower than the label by the cell's insets), so a line that just fits the label still shows whole.
double wrappedHeight(const QString& text, const TextField* label, double width)
{
    // Empty text takes no room at all; without this it would still get the 2 added below.
    if (text.isEmpty())
        return 0.0;
    // The height of 1e5 stands for unlimited, so only the width restricts the text.
    const double textWidth = label->cell()->titleRectForBounds(QRectF(0, 0, width, 1e5)).width();
    // Rounded up with 2 to spare: a measured 31.2 becomes 34.
    return std::ceil(QFontMetricsF(label->font()).boundingRect(QRectF(0, 0, textWidth, 1e5), Qt::TextWordWrap, text).height()) + 2;
}
} // namespace

AlertPanel::AlertPanel(Alert* alert)
    : Panel(QRectF(0, 0, 420, 150), Titled), m_alert(alert), m_icon(new ImageView()),
      m_message(TextField::labelWithString(QString())), m_informative(TextField::labelWithString(QString()))
{
    m_message->setFont(TextAttributes::boldSystemFont(13));
    m_message->cell()->setLineBreakMode(LineBreakMode::WordWrapping);
    m_informative->setFont(TextAttributes::systemFont(11));
    m_informative->cell()->setLineBreakMode(LineBreakMode::WordWrapping);
    m_icon->setImageScaling(ImageCell::ImageScaling::ProportionallyUpOrDown);
    contentView()->addSubview(m_icon);
    contentView()->addSubview(m_message);
    contentView()->addSubview(m_informative);
}

Button* AlertPanel::makeButton(const QString& title)
{
    auto* button = new Button();
    button->setTitle(title);
    // The button has no place yet; layOut finds it through the alert's list of buttons and sets
    // its frame.
    contentView()->addSubview(button);
    return button;
}

Button* AlertPanel::suppressionButton()
{
    // Created at the first request and then kept, so its tick survives later layouts and it can be
    // set up before it is shown.
    if (!m_suppression) {
        m_suppression = new Button();
        m_suppression->setButtonType(ButtonCell::ButtonType::Switch);
        m_suppression->setTitle(localizedString(QStringLiteral("Do not show this message again")));
        m_suppression->setFont(TextAttributes::systemFont(11));
        contentView()->addSubview(m_suppression);
    }
    return m_suppression;
}

void AlertPanel::layOut()
{
    // The alert's own icon wins; otherwise the application's style supplies one to suit the alert
    // style.
    Image icon = m_alert->icon();
    if (icon.isNull())
        icon = Image(QApplication::style()
                         ->standardIcon(m_alert->alertStyle() == Alert::Style::Informational ? QStyle::SP_MessageBoxInformation
                                        : m_alert->alertStyle() == Alert::Style::Critical  ? QStyle::SP_MessageBoxCritical
                                                                                            : QStyle::SP_MessageBoxWarning)
                         .pixmap(64, 64)
                         .toImage());
    m_icon->setImage(icon);
    m_message->setStringValue(m_alert->messageText());
    m_informative->setStringValue(m_alert->informativeText());

    // Laid out top-down in a flipped sense, then turned into the content view's upward coordinates.
    const double textX = margin + iconSide + 16;
    // The text column widens to hold an accessory wider than it, which would otherwise stick out.
    View* accessory = m_alert->accessoryView();
    // An accessory 380 wide makes the column 380 and the content 100 + 380 + 20 = 500 wide.
    const double textWidth = std::max(minimumTextWidth, accessory ? accessory->frame().width() : 0.0);
    // The running distance from the top edge; each view placed moves it down by its height.
    double y = margin;
    struct Placement {
        View* view;
        QRectF rect;
    };
    QList<Placement> placements;
    const double messageHeight = wrappedHeight(m_alert->messageText(), m_message, textWidth);
    placements.append({m_message, QRectF(textX, y, textWidth, messageHeight)});
    y += messageHeight;
    if (!m_alert->informativeText().isEmpty()) {
        y += spacing;
        const double height = wrappedHeight(m_alert->informativeText(), m_informative, textWidth);
        placements.append({m_informative, QRectF(textX, y, textWidth, height)});
        y += height;
    }
    // Set in both directions, so text removed since the last layout disappears and new text shows
    // again.
    m_informative->setHidden(m_alert->informativeText().isEmpty());
    if (accessory) {
        // Added at the first layout only; the accessory keeps the size it came with.
        if (accessory->superview() != contentView())
            contentView()->addSubview(accessory);
        y += spacing;
        placements.append({accessory, QRectF(textX, y, accessory->frame().width(), accessory->frame().height())});
        y += accessory->frame().height();
    }
    if (m_alert->showsSuppressionButton()) {
        Button* suppression = suppressionButton();
        // Undoes the hiding done by an earlier layout without the checkbox.
        suppression->setHidden(false);
        const QSize size = suppression->sizeHint();
        y += spacing;
        placements.append({suppression, QRectF(textX, y, size.width(), size.height())});
        y += size.height();
    } else if (m_suppression) {
        m_suppression->setHidden(true);
    }
    // The buttons start below the icon even when the text is short: y is at least 20 + 64 = 84,
    // and 100 after the gap.
    y = std::max(y, margin + iconSide);
    y += 16;
    double right = textX + textWidth;
    double buttonHeight = 0;
    // Buttons run from right to left, so the first one, the default, is rightmost. With the right
    // edge at 400 and widths of 82, the first spans 318 to 400 and, after a gap of 12, the second
    // spans 224 to 306.
    for (Button* button : m_alert->buttons()) {
        const QSize size = button->sizeHint();
        const double width = std::max(82.0, double(size.width()));
        right -= width;
        placements.append({button, QRectF(right, y, width, size.height())});
        right -= 12;
        // The tallest button decides the height of the row.
        buttonHeight = std::max(buttonHeight, double(size.height()));
    }
    const double height = y + buttonHeight + margin;
    const double width = textX + textWidth + margin;
    // The final height must be known before any frame is set, because the turn below measures from
    // it.
    setContentSize(QSizeF(width, height));
    contentView()->setFrame(QRectF(0, 0, width, height));
    placements.append({m_icon, QRectF(margin, margin, iconSide, iconSide)});
    // Turns distances from the top into upward coordinates. In a content 144 high, the icon's
    // rectangle from 20 to 84 gets y = 144 - 84 = 60, so its top edge at 124 is still 20 below the
    // upper border.
    for (const Placement& placement : placements)
        placement.view->setFrame(QRectF(placement.rect.x(), height - placement.rect.bottom(), placement.rect.width(),
                                        placement.rect.height()));
}

} // namespace platform
