/*
 * Turns an arbitrary zoom factor into a place in a fixed ascending list and moves it from there by
 * one step at a time. The stepping and pinch functions all rest on positionOf, so they agree on
 * the current step. Nothing is stored between calls.
 */
#include "content/CVTextZoom.h"

namespace CVTextZoom {

const QStringList& labels()
{
    static const QStringList list = {QStringLiteral("10%"),  QStringLiteral("25%"),  QStringLiteral("50%"),
                                     QStringLiteral("75%"),  QStringLiteral("100%"), QStringLiteral("125%"),
                                     QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("400%"),
                                     QStringLiteral("800%"), QStringLiteral("1600%")};
    return list;
}

const QList<double>& factors()
{
    // Must stay ascending, as the searches take the first match, and parallel to labels.
    static const QList<double> list = {0.1, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 4.0, 8.0, 16.0};
    return list;
}

int positionOf(double scaleFactor)
{
    const QList<double>& steps = factors();
    for (int i = 0; i < steps.size(); ++i) {
        // For 0.6 the limit is 0.594, so the position is 3 (0.75): one step in gives 1.0, one step
        // out 0.5.
        if (steps[i] > 0.99 * scaleFactor)
            return i;
    }
    return -1;
}

double snapped(double scaleFactor)
{
    for (double step : factors()) {
        if (step >= 0.99 * scaleFactor)
            return step;
    }
    return factors().last();
}

bool canZoomIn(double scaleFactor)
{
    const int position = positionOf(scaleFactor);
    return position >= 0 && position + 1 < factors().size();
}

bool canZoomOut(double scaleFactor)
{
    return positionOf(scaleFactor) > 0;
}

double stepIn(double scaleFactor)
{
    return canZoomIn(scaleFactor) ? factors()[positionOf(scaleFactor) + 1] : scaleFactor;
}

double stepOut(double scaleFactor)
{
    return canZoomOut(scaleFactor) ? factors()[positionOf(scaleFactor) - 1] : scaleFactor;
}

bool canZoomByFactor(double scaleFactor, double magnification)
{
    if (positionOf(scaleFactor) < 0)
        return false;
    // With eleven steps this is about 0.0909: zooming in needs more than 0.09, zooming out less
    // than -0.0909.
    const double step = 1.0 / double(factors().size());
    if (magnification > 0)
        return canZoomIn(scaleFactor) && magnification > 0.99 * step;
    return canZoomOut(scaleFactor) && magnification < -step;
}

double zoomedByFactor(double scaleFactor, double magnification)
{
    if (magnification > 0)
        return stepIn(scaleFactor);
    if (magnification < 0)
        return stepOut(scaleFactor);
    return scaleFactor;
}

} // namespace CVTextZoom
