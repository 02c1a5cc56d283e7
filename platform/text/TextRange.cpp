#include "platform/text/TextRange.h"

namespace platform {

QString TextRange::toString() const
{
    return QStringLiteral("{%1, %2}").arg(location).arg(length);
}

TextRange TextRange::fromString(const QString& text)
{
    // Lenient like the archive readers that wrote these: the first two unsigned numbers, whatever
    // separates them; a missing second number is 0.
    qsizetype numbers[2] = {0, 0};
    int found = 0;
    qsizetype i = 0;
    while (i < text.size() && found < 2) {
        if (!text.at(i).isDigit()) {
            ++i;
            continue;
        }
        qsizetype value = 0;
        while (i < text.size() && text.at(i).isDigit()) {
            if (value < (qsizetype(1) << 53))
                value = value * 10 + text.at(i).digitValue();
            ++i;
        }
        numbers[found++] = value;
    }
    return TextRange(numbers[0], numbers[1]);
}

} // namespace platform
