/*
 * Draws a progress bar or a ring of spokes and steps its animation with a timer. Setters such as
 * setStyle and setDoubleValue store a value and ask for a repaint, and drawRect works out the
 * whole picture from the fields each time. While the timer runs, each tick adds one to m_step,
 * which turns the spinner or shifts the stripes of an indeterminate bar. m_animating is kept apart
 * from the timer, since it also decides whether an indicator hidden when stopped is drawn.
 */
#include "platform/ui/control/ProgressIndicator.h"

#include "platform/core/Accessors.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <QTimer>

#include <cmath>

namespace platform {

ProgressIndicator::ProgressIndicator(const QRectF& frame, QWidget* parent) : View(frame, parent), m_timer(new QTimer(this))
{
    // Integer division gives 33 ms, a little over 30 steps a second.
    m_timer->setInterval(1000 / 30);
    connect(m_timer, &QTimer::timeout, this, [this]() {
        ++m_step;
        update();
    });
}

ProgressIndicator::~ProgressIndicator() = default;

const KeyValueAccessors* ProgressIndicator::accessors() const
{
    static const Accessors<ProgressIndicator> table =
        Accessors<ProgressIndicator>(View::accessors())
            .property("doubleValue", &ProgressIndicator::doubleValue, &ProgressIndicator::setDoubleValue)
            .property("isIndeterminate", &ProgressIndicator::isIndeterminate, &ProgressIndicator::setIndeterminate)
            .property("maxValue", &ProgressIndicator::maxValue, &ProgressIndicator::setMaxValue);
    return &table;
}

void ProgressIndicator::setStyle(Style style)
{
    m_style = style;
    update();
}

void ProgressIndicator::setIndeterminate(bool flag)
{
    m_indeterminate = flag;
    update();
}

void ProgressIndicator::setMinValue(double value)
{
    m_minValue = value;
    update();
}

void ProgressIndicator::setMaxValue(double value)
{
    m_maxValue = value;
    update();
}

void ProgressIndicator::setDoubleValue(double value)
{
    willChangeValueForKey(QStringLiteral("doubleValue"));
    // Stored as given, even outside the range; drawRect limits the fraction when it draws.
    m_value = value;
    didChangeValueForKey(QStringLiteral("doubleValue"));
    update();
}

void ProgressIndicator::setDisplayedWhenStopped(bool flag)
{
    m_displayedWhenStopped = flag;
    update();
}

void ProgressIndicator::startAnimation(QObject*)
{
    if (m_animating)
        return;
    m_animating = true;
    // A determinate bar has nothing that moves, so it counts as animating without a running timer.
    if (m_indeterminate || m_style == Style::Spinning)
        m_timer->start();
    update();
}

void ProgressIndicator::stopAnimation(QObject*)
{
    if (!m_animating)
        return;
    m_animating = false;
    m_timer->stop();
    update();
}

void ProgressIndicator::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || (!m_animating && !m_displayedWhenStopped))
        return;
    const QRectF box = bounds();
    if (m_style == Style::Spinning) {
        const double side = std::min(box.width(), box.height());
        const QPointF centre = box.center();
        const int spokes = 12;
        for (int i = 0; i < spokes; ++i) {
            // The leading spoke is darkest; the others fade behind it.
            const int age = ((i - m_step) % spokes + spokes) % spokes;
            // Age 0 gives full opacity and age 11 about 0.22; a stopped spinner shows its spokes
            // at an even 0.35.
            const double alpha = m_animating ? 1.0 - age / double(spokes) * 0.85 : 0.35;
            // Spoke 0 points straight up, since y grows downwards in this flipped view, and each
            // further spoke lies 30 degrees clockwise.
            const double angle = -M_PI / 2 + i * 2 * M_PI / spokes;
            BezierPath spoke;
            spoke.setLineWidth(std::max(1.5, side / 10));
            spoke.setLineCapStyle(BezierPath::LineCap::Round);
            spoke.moveToPoint(centre + QPointF(std::cos(angle), std::sin(angle)) * side * 0.25);
            spoke.lineToPoint(centre + QPointF(std::cos(angle), std::sin(angle)) * side * 0.45);
            context->setStrokeColor(Color::calibratedWhite(0.2, alpha));
            context->strokePath(spoke);
        }
        return;
    }
    const double height = std::min(box.height(), m_controlSize == Cell::ControlSize::Regular ? 12.0 : 8.0);
    // Centres the track, rounding the offset down: a bar 12 high in a box 21 high starts 4 below
    // the top.
    const QRectF track(box.x(), box.y() + std::floor((box.height() - height) / 2), box.width(), height);
    BezierPath outline = BezierPath::bezierPathWithRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), height / 2, height / 2);
    context->setFillColor(Color::calibratedWhite(0.9));
    context->fillPath(outline);
    // The clip keeps the stripes and the square end of the fill inside the rounded outline.
    // Restoring the state before the last stroke lifts it, so the border is not cut in half.
    context->saveGraphicsState();
    outline.addClip();
    const QColor fill = Color::alternateSelectedControlColor();
    if (m_indeterminate) {
        // Diagonal stripes moving one point a step.
        context->setFillColor(Color::calibratedRGB(0.55, 0.7, 0.95));
        context->fillPath(outline);
        const double stripe = height;
        // Bands repeat every two stripe widths, so for a height of 12 the offset runs from 0 to 23
        // and starts over without a jump. Beginning two widths to the left keeps the slanted bands
        // covering the left end at each offset.
        for (double x = track.x() - 2 * stripe + std::fmod(m_step, 2 * stripe); x < track.right(); x += 2 * stripe) {
            BezierPath band;
            band.moveToPoint(QPointF(x, track.bottom()));
            band.lineToPoint(QPointF(x + stripe, track.bottom()));
            band.lineToPoint(QPointF(x + 2 * stripe, track.y()));
            band.lineToPoint(QPointF(x + stripe, track.y()));
            band.closePath();
            context->setFillColor(fill);
            context->fillPath(band);
        }
    } else {
        const double span = m_maxValue - m_minValue;
        // An empty or reversed range gives an empty bar instead of a division by zero. With a
        // range of 20 to 60, a value of 30 fills 10 / 40 = 0.25 of the track.
        const double fraction = span > 0 ? std::clamp((m_value - m_minValue) / span, 0.0, 1.0) : 0.0;
        context->fillRect(QRectF(track.x(), track.y(), track.width() * fraction, track.height()), fill);
    }
    context->restoreGraphicsState();
    context->setStrokeColor(Color::calibratedWhite(0.6));
    context->strokePath(outline);
}

} // namespace platform
