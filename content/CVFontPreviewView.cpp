/*
 * Draws a centred sample of a font setting and lets the font panel change it. showFontPanel()
 * hands the current font to the shared font manager, and changeFont() later takes the manager's
 * converted font, stores its family and size, and tells the delegate. Name and size are stored
 * separately, and shownFont() puts them together afresh for the drawing, the sample text and the
 * font panel alike. The setters ask for a redraw after storing.
 */
#include "content/CVFontPreviewView.h"

#include "platform/core/Accessors.h"
#include "platform/data/FontSize.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/panel/FontManager.h"
#include "platform/ui/window/Window.h"

#include <QFontDatabase>
#include <QPainter>

#include <cmath>

CVFontPreviewView::CVFontPreviewView(const QRectF& frame, QWidget* parent)
    : platform::View(frame, parent), m_fontName(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()),
      m_textColor(platform::Color::textColor()), m_backgroundColor(Qt::white)
{
    setFocusPolicy(Qt::ClickFocus);
}

CVFontPreviewView::~CVFontPreviewView() = default;

const platform::KeyValueAccessors* CVFontPreviewView::accessors() const
{
    using platform::Accessors;
    // Built on the first call and shared by all instances; it extends the table of View, so the
    // inherited keys stay reachable.
    static const Accessors<CVFontPreviewView> table =
        Accessors<CVFontPreviewView>(View::accessors())
            .property("fontName", &CVFontPreviewView::fontName, &CVFontPreviewView::setFontName)
            .property("fontSize", &CVFontPreviewView::fontSize, &CVFontPreviewView::setFontSize)
            .property("textColor", &CVFontPreviewView::textColor, &CVFontPreviewView::setTextColor)
            .property("backgroundColor", &CVFontPreviewView::backgroundColor, &CVFontPreviewView::setBackgroundColor);
    return &table;
}

void CVFontPreviewView::setFontName(const QString& name)
{
    changeValue(m_fontName, name, QStringLiteral("fontName"));
    setNeedsDisplay();
}

void CVFontPreviewView::setFontSize(double size)
{
    // A size nobody can read (none, zero, not a number) keeps the one shown.
    if (!std::isfinite(size) || size <= 0)
        return;
    changeValue(m_fontSize, size, QStringLiteral("fontSize"));
    setNeedsDisplay();
}

void CVFontPreviewView::setTextColor(const QColor& color)
{
    changeValue(m_textColor, color, QStringLiteral("textColor"));
    setNeedsDisplay();
}

void CVFontPreviewView::setBackgroundColor(const QColor& color)
{
    changeValue(m_backgroundColor, color, QStringLiteral("backgroundColor"));
    setNeedsDisplay();
}

QFont CVFontPreviewView::shownFont() const
{
    // A missing font is replaced only in the result. The stored name stays as it was and is used
    // again once a font of that name is installed; case does not matter in the match.
    QFont font = QFontDatabase::families().contains(m_fontName, Qt::CaseInsensitive)
        ? QFont(m_fontName) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    platform::setFontSize(font, m_fontSize);
    return font;
}

QString CVFontPreviewView::sampleText() const
{
    // Names the family of the font shown, so with a missing font the sample says the system font's
    // name, not the stored one. One decimal is always written: 13 gives "13.0".
    return QStringLiteral("%1 %2").arg(shownFont().family()).arg(m_fontSize, 0, 'f', 1);
}

void CVFontPreviewView::showFontPanel(QObject*)
{
    platform::FontManager& manager = platform::FontManager::sharedFontManager();
    manager.setSelectedFont(shownFont(), false);
    // The view may not be in a window yet, in which case there is no responder to set.
    if (platform::Window* own = window())
        own->makeFirstResponder(this);
    manager.orderFrontFontPanel(this);
}

void CVFontPreviewView::changeFont(QObject*)
{
    // Conversion starts from the font shown, so when the stored name has no font, the system font
    // is what gets converted.
    const QFont font = platform::FontManager::sharedFontManager().convertFont(shownFont());
    setFontName(font.family());
    setFontSize(platform::fontSize(font));
    // Told last, so a delegate that reads the view's properties finds the new values there.
    if (m_delegate)
        m_delegate->fontPreviewView(this, font);
}

void CVFontPreviewView::drawRect(const QRectF&)
{
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context)
        return;
    const QRectF rect = bounds();
    if (QPainter* painter = context->painter()) {
        painter->fillRect(rect, m_backgroundColor.isValid() ? m_backgroundColor : QColor(Qt::white));
        painter->setPen(QColor(0x9a, 0x9a, 0x9a));
        painter->setBrush(Qt::NoBrush);
        // The half-unit inset puts the one-unit line on pixel centres and inside the view: in a
        // width of 100 the outline runs from 0.5 to 99.5.
        painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    platform::TextAttributes attributes;
    attributes.font = shownFont();
    attributes.foregroundColor = m_textColor.isValid() ? m_textColor : QColor(Qt::black);
    const QString text = sampleText();
    const QSizeF size = platform::GraphicsContext::sizeOfString(text, attributes);
    // The origin is rounded down and the size up, so the text starts on whole units and is not
    // cut. A text 61.4 wide in a view of 200 starts at floor(69.3) = 69 and gets 62 + 1 = 63
    // units. Text wider than the view gets a negative origin and overhangs on both sides.
    context->drawString(text, QRectF(std::floor((rect.width() - size.width()) / 2), std::floor((rect.height() - size.height()) / 2),
                                     std::ceil(size.width()) + 1, std::ceil(size.height())), attributes);
}
