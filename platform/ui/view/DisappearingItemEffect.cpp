/*
 * Plays a short cloud animation in a window of its own. show() creates and places the widget, then
 * an animation drives the progress property from 0 to 1; each step schedules a repaint, and
 * paintEvent() derives the whole picture from progress alone.
 */
#include "platform/ui/view/DisappearingItemEffect.h"

#include "platform/ui/view/ScreenOverlay.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QRadialGradient>

#include <array>

namespace platform {

DisappearingItemEffect::DisappearingItemEffect(const QSize& size)
    : QWidget(nullptr, ScreenOverlayFlags)
{
    makeScreenOverlay(*this);
    resize(size);
}

DisappearingItemEffect* DisappearingItemEffect::show(const QPoint& screenCentre, const QSize& size,
                                                     std::function<void()> didEnd)
{
    // A size with either side zero or less is replaced by 48 by 48; centred on (100, 100), that
    // puts the top left corner at (76, 76).
    const QSize side = size.isEmpty() ? QSize(DefaultSide, DefaultSide) : size;
    auto* effect = new DisappearingItemEffect(side);
    effect->move(screenCentre - QPoint(side.width() / 2, side.height() / 2));
    effect->QWidget::show();
    // The name must match the Q_PROPERTY, as the animation writes through it. The effect is also
    // the parent, so the animation is destroyed along with it.
    auto* animation = new QPropertyAnimation(effect, "progress", effect);
    animation->setDuration(DurationMsecs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    connect(animation, &QPropertyAnimation::finished, effect, [effect, didEnd = std::move(didEnd)] {
        effect->close();
        if (didEnd)
            didEnd();
    });
    animation->start();
    return effect;
}

void DisappearingItemEffect::setProgress(double progress)
{
    m_progress = progress;
    update();
}

void DisappearingItemEffect::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Five puffs around the centre drift outwards and grow while the cloud fades.
    const QPointF centre = QRectF(rect()).center();
    const double reach = std::min(width(), height()) / 2.0;
    // For a 48 pixel square at progress 0.5, reach is 24, radius 12, spread 4.8 and alpha 100. At
    // the end the outer puffs reach 0.7 * 9.6 + 15.6 = 22.32 from the centre along an axis, so
    // they still fit.
    const double radius = reach * (0.35 + 0.3 * m_progress);
    const double spread = reach * 0.4 * m_progress;
    const int alpha = int(200 * (1 - m_progress));
    static constexpr std::array<QPointF, 5> directions { QPointF(0, 0), QPointF(-0.7, -0.5), QPointF(0.7, -0.5),
                                                         QPointF(-0.5, 0.7), QPointF(0.5, 0.7) };
    for (const QPointF& direction : directions) {
        const QPointF at = centre + direction * spread;
        QRadialGradient gradient(at, radius);
        gradient.setColorAt(0, QColor(235, 235, 235, alpha));
        gradient.setColorAt(1, QColor(200, 200, 200, 0));
        painter.setBrush(gradient);
        painter.drawEllipse(at, radius, radius);
    }
}

} // namespace platform
