/*
 * Holds the paper, margins and destination of a print job and derives the printable rect from
 * them. The paper size is stored as it reads in portrait and is swapped only on the way in or out,
 * so setOrientation has nothing else to update.
 */
#include "platform/ui/print/PrintInfo.h"

#include <QLocale>
#include <QPageSize>

namespace platform {

namespace {

// The locale's paper: Letter where it is the custom, A4 elsewhere.
QSizeF localPaperSize()
{
    const QLocale::Territory territory = QLocale().territory();
    const bool letter = territory == QLocale::UnitedStates || territory == QLocale::Canada || territory == QLocale::Mexico;
    return QPageSize(letter ? QPageSize::Letter : QPageSize::A4).size(QPageSize::Point);
}

} // namespace

PrintInfo::PrintInfo()
    : m_paperSize(localPaperSize())
    , m_margins(72, 90, 72, 90)
{
}

PrintInfo& PrintInfo::sharedPrintInfo()
{
    static PrintInfo shared;
    return shared;
}

QSizeF PrintInfo::paperSize() const
{
    return m_orientation == Orientation::Landscape ? m_paperSize.transposed() : m_paperSize;
}

void PrintInfo::setPaperSize(const QSizeF& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // In landscape, 792 x 612 is stored as 612 x 792 and reads back as 792 x 612.
    m_paperSize = m_orientation == Orientation::Landscape ? size.transposed() : size;
}

QRectF PrintInfo::pageRect() const
{
    const QSizeF paper = paperSize();
    // Margins wider than the paper give a zero side, not a negative one. Portrait Letter, 612 x
    // 792, leaves 468 x 612 with the initial margins.
    return QRectF(0, 0, std::max(0.0, paper.width() - m_margins.left() - m_margins.right()),
                  std::max(0.0, paper.height() - m_margins.top() - m_margins.bottom()));
}

} // namespace platform
