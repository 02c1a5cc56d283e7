/*
 * Makes system fonts by resizing Qt's general font through setFontSize; the bold variant starts
 * from that result and changes only the weight.
 */
#include "platform/ui/drawing/TextAttributes.h"

#include "platform/data/FontSize.h"

#include <QFontDatabase>

namespace platform {

QFont TextAttributes::systemFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    setFontSize(font, pointSize);
    return font;
}

QFont TextAttributes::boldSystemFont(double pointSize)
{
    QFont font = systemFont(pointSize);
    font.setBold(true);
    return font;
}

} // namespace platform
