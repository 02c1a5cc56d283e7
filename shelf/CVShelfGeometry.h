#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// Where the shelf goes: the docking edge and screen, the docked window frame for every edge, tab position
// and size, and the layout of the shelf view (tab, content, resize handle). Frames are in the platform's
// screen points (origin at the primary screen's bottom left, y up). Everything here is a pure function of
// the screens and the settings, so the window and the tests compute the same frames.
namespace CVShelfGeometry {

// Width of the tab strip (the part of the closed shelf left on screen).
constexpr double TabControlHeight = 28.0;
constexpr double WindowCornerRadius = 6.0;
constexpr double MinShelfWidth = 220.0;
constexpr double MaxShelfWidth = 450.0;
constexpr double MinShelfHeight = 300.0;
constexpr double ResizeViewIndent = 8.0;
// Seconds: the hover delays, the repositioning animation and the re-placement after a bounds change.
constexpr double TabOpenCloseDelay = 0.333;
constexpr double RepositionDuration = 0.1;
constexpr double ReplacementDelay = 1.0;

// Docking edges ("ShelfScreenEdge" 0 means opposite the panel, the Dock's stand-in).
enum Edge { LeftEdge = 1, RightEdge = 2 };
// Panel (Dock) edges, numbered like rectangle edges.
enum DockEdge { DockLeft = 0, DockBottom = 1, DockRight = 2, DockTop = 3 };
// "ShelfTabPosition".
enum TabPosition { TabTop = 0, TabMiddle = 1, TabBottom = 2 };

struct Screen {
    QRectF frame;
    QRectF visibleFrame; // the frame less the panels
};

// The edge the shelf docks to: the setting when it is 1 or 2; otherwise the left edge when the panel is
// on the right, the right edge in every other case.
int screenEdge(qint64 setting, int dockEdge);
// The panel's edge, read from where the reference screen's visible area leaves its widest gap; the
// bottom when there is none.
int dockEdge(const Screen& reference);
// The screen with the strictly smallest left end (or largest right end), starting from the reference;
// ties keep the reference, then the earlier screen. -1 for no screens.
int leftmostScreen(const QList<Screen>& screens, int reference);
int rightmostScreen(const QList<Screen>& screens, int reference);

// What the docked frame depends on.
struct Docking {
    QRectF screenFrame;       // S: the docking screen's frame
    QRectF referenceVisible;  // V: the reference (primary) screen's visible frame
    int edge = RightEdge;
    int tabPosition = TabMiddle;
    bool hideTab = false;
};
// The docking of screens (reference: the primary screen's index, or the first screen when negative).
std::optional<Docking> docking(const QList<Screen>& screens, int reference, int edge, qint64 tabPosition, bool hideTab);

// The room for the window's height at a tab position; none for an unknown position.
std::optional<double> heightCap(const Docking& docking);
// The docked frame for a wanted frame: height capped, x at the edge (open: all on screen; closed: only
// the tab strip, one point more with the tab hidden), y by the tab position.
QRectF windowFrameForFrame(const Docking& docking, const QRectF& wanted, bool open);
// x of the open and of the closed window of width w.
double openX(const Docking& docking, double width);
double closedX(const Docking& docking, double width);

// The shelf view's layout in its bounds, for a tab of the given cell length and a handle of the given
// size. tabFrame is the tab's frame before its rotation (as the tab control keeps it); tabRect is the
// area it covers once turned (-90 degrees at the left edge, +90 at the right).
struct ViewLayout {
    QRectF tabFrame;
    double tabRotation = 0.0;
    QRectF tabRect;
    QRectF contentFrame;
    QRectF resizeFrame;
    QString resizeImage;
};
ViewLayout viewLayout(const QRectF& bounds, int edge, qint64 tabPosition, double tabLength, const QSizeF& handleSize);
// The tab's length for a title of the given width in a view of the given height.
double tabLength(double titleWidth, double viewHeight);

// One event of a resize drag: the size so far, the mouse-down point start and the event's point (both in
// the handle's coordinates, which move with the window), kept within the width limits and between the
// minimum height and the screen's visible height. start moves by what a limit took, so the handle stays
// under the pointer and a drag turned back inward shrinks the window again at once.
struct ResizeStep {
    double width;
    double height;
    QPointF start;
};
ResizeStep resizeStep(double width, double height, const QPointF& start, const QPointF& point, int edge, qint64 tabPosition,
                      double visibleHeight);

// The frame that fits the drop list of rows rows of rowHeight on the window's screen (S, V as above);
// x and width stay; the height is at least four corner radii plus the tab's length.
QRectF frameFittingDropList(const Docking& docking, const QRectF& current, double rows, double rowHeight, double tabLength);

} // namespace CVShelfGeometry
