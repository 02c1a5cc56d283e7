/*
 * Maps a bound status number to a colour; a value that does not convert to an integer gets the
 * text colour.
 */
#include "items/CVFileStatusColorTransformer.h"

#include "platform/ui/drawing/Color.h"

#include <QColor>

QVariant CVFileStatusColorTransformer::transformedValue(const QVariant& value) const
{
    bool isNumber = false;
    const int status = value.toInt(&isNumber);
    if (isNumber && status == 1)
        return QColor(Qt::red);
    if (isNumber && status == 2)
        return platform::Color::grayColor();
    return platform::Color::textColor();
}
