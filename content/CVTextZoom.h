#pragma once

#include <QList>
#include <QStringList>

// The zoom steps of the rich-text editors (notes and text documents): eleven steps from 10 % to
// 1600 %, 100 % the default. The current step of a factor is the first step above 0.99 times it; a
// factor taken from a document snaps to the first step at least 0.99 times it. A pinch makes one step
// once its summed magnification passes one eleventh (0.99 of it going in).
namespace CVTextZoom {

const QStringList& labels();
const QList<double>& factors();
inline constexpr int DefaultIndex = 4;

// The index of the current step, or -1 for a factor above every step.
int positionOf(double scaleFactor);
// The step a factor from a document or setting shows at: the last step when none is large enough.
double snapped(double scaleFactor);
bool canZoomIn(double scaleFactor);
bool canZoomOut(double scaleFactor);
// The factor one step in or out; the factor itself at either end.
double stepIn(double scaleFactor);
double stepOut(double scaleFactor);
// Pinch: whether the summed magnification is enough for one step, and the factor after that step.
bool canZoomByFactor(double scaleFactor, double magnification);
double zoomedByFactor(double scaleFactor, double magnification);

} // namespace CVTextZoom
