#include "platform/ui/print/PrintInfo.h"

#include <QPageSize>

namespace platform {

PrintInfo::PrintInfo()
    : m_paperSize(QPageSize(QPageSize::A4).size(QPageSize::Point))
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
    m_paperSize = m_orientation == Orientation::Landscape ? size.transposed() : size;
}

QRectF PrintInfo::pageRect() const
{
    const QSizeF paper = paperSize();
    return QRectF(0, 0, std::max(0.0, paper.width() - m_margins.left() - m_margins.right()),
                  std::max(0.0, paper.height() - m_margins.top() - m_margins.bottom()));
}

} // namespace platform
