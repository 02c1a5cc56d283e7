/*
 * Steps through a list of images on a repeating timer and paints the current one. The timer
 * pointer doubles as the running flag: startAnimation() sets it, stopAnimation() clears it, and
 * drawRect() paints nothing without it. Frames have to be loaded first, as starting with none does
 * nothing.
 */
#include "shelf/CVHUDProgressIndicator.h"

#include "platform/core/Timer.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "shelf/CVHUDImages.h"


using namespace platform;

CVHUDProgressIndicator::CVHUDProgressIndicator(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

CVHUDProgressIndicator::~CVHUDProgressIndicator()
{
    if (m_animationTimer)
        m_animationTimer->invalidate();
}

void CVHUDProgressIndicator::awakeFromNib()
{
    View::awakeFromNib();
    loadImages(CVHUDImages::imageNamed);
}

void CVHUDProgressIndicator::loadImages(const ImageLookup& lookup)
{
    m_images.clear();
    // No frame count is assumed: the loop ends only at a null image, so lookup must answer one at
    // some number.
    for (long number = 1;; ++number) {
        const Image image = lookup(QStringLiteral("HUDProgress%1").arg(number, 2, 10, QLatin1Char('0')));
        if (image.isNull())
            break;
        m_images.append(image);
    }
}

void CVHUDProgressIndicator::startAnimation(QObject*)
{
    if (m_images.isEmpty() || m_animationTimer)
        return;
    m_imageIndex = 0;
    // The timer's callback holds a guarded pointer, so a tick after the view is gone does nothing.
    QPointer<CVHUDProgressIndicator> guard(this);
    m_animationTimer = Timer::scheduledTimer(frameIntervalMs / 1000.0, true, [guard](Timer&) {
        if (guard)
            guard->animationTick();
    });
    setNeedsDisplay(true);
}

void CVHUDProgressIndicator::animationTick()
{
    if (m_images.isEmpty())
        return;
    // With 12 frames, 11 is followed by 0.
    m_imageIndex = (m_imageIndex + 1) % unsigned(m_images.size());
    setNeedsDisplay(true);
}

void CVHUDProgressIndicator::stopAnimation(QObject*)
{
    if (m_animationTimer)
        m_animationTimer->invalidate();
    m_animationTimer.reset();
    setNeedsDisplay(true);
}

void CVHUDProgressIndicator::drawRect(const QRectF&)
{
    // Reloading fewer frames leaves the index as it was, so it is checked against the list.
    if (!isAnimating() || m_imageIndex >= unsigned(m_images.size()))
        return;
    if (GraphicsContext* context = GraphicsContext::current())
        context->drawImage(m_images.at(int(m_imageIndex)).resized(bounds().size()), bounds());
}
