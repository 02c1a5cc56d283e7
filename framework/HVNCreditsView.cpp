/*
 * Scrolls a rich-text document up through a view, driven by a repeating timer. Starting loads the
 * text once, wraps it to the view's width, places it below the bottom edge and creates the timer;
 * each tick moves it and asks for a redraw. The timer pointer also serves as the running state, so
 * drawing shows the text only while it is set.
 */
#include "framework/HVNCreditsView.h"

#include "platform/core/Timer.h"
#include "platform/text/AttributedString.h"
#include "platform/text/RtfReader.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <QFile>
#include <QTextDocument>

HVNCreditsView::HVNCreditsView(const QRectF& frame, QWidget* parent)
    : View(frame, parent)
{
}

HVNCreditsView::~HVNCreditsView()
{
    // The timer's callback holds this view's raw pointer, so it must not fire after destruction.
    if (m_textTimer)
        m_textTimer->invalidate();
}

QStringList HVNCreditsView::creditsResourcePaths()
{
    return {QStringLiteral(":/Credits.rtf"), QStringLiteral(":/MAS-Credits.rtf")};
}

double HVNCreditsView::textHeight() const
{
    return m_creditsText ? m_creditsText->size().height() : 0;
}

void HVNCreditsView::loadCredits()
{
    // Created before any file is read: if none can be used, the document stays empty but not null,
    // and later starts do not try again.
    m_creditsText = std::make_unique<QTextDocument>();
    m_creditsText->setDocumentMargin(0);
    for (const QString& path : creditsResourcePaths()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        platform::AttributedString text;
        if (platform::RtfReader::read(file.readAll(), &text)) {
            platform::TextDocumentBridge::toTextDocument(text, m_creditsText.get());
            break;
        }
    }
}

void HVNCreditsView::placeBelowView()
{
    // Puts the top edge of the text on the bottom edge of the view. This needs the final text
    // width, because wrapping decides the height.
    m_textLocation = QPointF(0, bounds().y() - textHeight());
}

void HVNCreditsView::startAnimation()
{
    if (m_textTimer)
        return;
    if (!m_creditsText)
        loadCredits();
    // The paragraphs run the view's width.
    m_creditsText->setTextWidth(bounds().width());
    placeBelowView();
    m_textTimer = platform::Timer::scheduledTimer(TimeInterval, true, [this](platform::Timer&) { incrementTextLocation(); });
}

void HVNCreditsView::incrementTextLocation()
{
    m_textLocation.ry() += 1;
    // Starts over once the bottom of the text has passed the top edge. With a view 200 high and
    // text 300 high, y runs from -300 to 200: 500 ticks, or 25 seconds.
    if (m_textLocation.y() >= bounds().height() + bounds().y())
        placeBelowView();
    setNeedsDisplay(true);
}

void HVNCreditsView::stopAnimation()
{
    // The text is kept for the next start; the redraw then leaves a plain white view.
    if (m_textTimer) {
        m_textTimer->invalidate();
        m_textTimer.reset();
    }
    setNeedsDisplay(true);
}

void HVNCreditsView::drawRect(const QRectF&)
{
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    const QRectF box = bounds();
    context->fillRect(box, Qt::white);
    if (!m_textTimer || !m_creditsText)
        return;
    // Saving the state confines the clip to the text; the fade is drawn after it is restored.
    context->saveGraphicsState();
    context->clipToRect(box);
    context->drawTextDocument(*m_creditsText, QRectF(m_textLocation, QSizeF(box.width(), textHeight())));
    context->restoreGraphicsState();
    // Opaque at the top edge, fading out downwards.
    platform::Gradient(QColor(255, 255, 255, 255), QColor(255, 255, 255, 0))
        .drawInRect(QRectF(box.x(), box.y() + box.height() - FadeHeight, box.width(), FadeHeight), 270);
}
