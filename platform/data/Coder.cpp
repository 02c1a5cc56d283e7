/*
 * Turns rectangles, points, sizes and ranges into text and back, on top of the virtual object
 * calls that an archiver or unarchiver supplies. Encoding formats the numbers and hands one string
 * to encodeObject; decoding takes the string from decodeObject and picks the numbers out by
 * position. Braces and commas are not checked, so malformed text yields zeros instead of an error.
 */
#include "platform/data/Coder.h"

#include <QRegularExpression>

namespace platform {

namespace {

QString number(double value)
{
    // Shortest form that parses back to the same double, so 0.1 is stored as 0.1 and still
    // round-trips exactly.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The numbers of a text form in order, as the platform's lenient readers take them.
QList<double> numbersIn(const QString& text, int count)
{
    // The exponent part is needed because number() writes large values such as 1e+20.
    static const QRegularExpression pattern(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QList<double> numbers;
    auto it = pattern.globalMatch(text);
    while (it.hasNext() && numbers.size() < count)
        numbers.append(it.next().captured().toDouble());
    // Padding lets callers index without a size check: "{3}" read as a point gives 3, 0.
    while (numbers.size() < count)
        numbers.append(0);
    return numbers;
}

} // namespace

Range Range::fromString(const QString& text)
{
    const QList<double> numbers = numbersIn(text, 2);
    // The limit lies below 2^64, so the cast stays defined. Out-of-range values become 0, not the
    // nearest bound: "{5, -1}" gives {5, 0}.
    auto clamp = [](double value) { return value > 0 && value < 1.8e19 ? quint64(value) : quint64(0); };
    return Range{clamp(numbers[0]), clamp(numbers[1])};
}

void Coder::encodeRect(const QRectF& rect, const QString& key)
{
    encodeObject(QStringLiteral("{{%1, %2}, {%3, %4}}")
                     .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height())),
                 key);
}

void Coder::encodePoint(const QPointF& point, const QString& key)
{
    encodeObject(QStringLiteral("{%1, %2}").arg(number(point.x()), number(point.y())), key);
}

void Coder::encodeSize(const QSizeF& size, const QString& key)
{
    encodeObject(QStringLiteral("{%1, %2}").arg(number(size.width()), number(size.height())), key);
}

void Coder::encodeRange(const Range& range, const QString& key)
{
    encodeObject(range.toString(), key);
}

QRectF Coder::decodeRect(const QString& key)
{
    const QList<double> n = numbersIn(decodeObject(key).toString(), 4);
    return QRectF(n[0], n[1], n[2], n[3]);
}

QPointF Coder::decodePoint(const QString& key)
{
    const QList<double> n = numbersIn(decodeObject(key).toString(), 2);
    return QPointF(n[0], n[1]);
}

QSizeF Coder::decodeSize(const QString& key)
{
    const QList<double> n = numbersIn(decodeObject(key).toString(), 2);
    return QSizeF(n[0], n[1]);
}

Range Coder::decodeRange(const QString& key)
{
    return Range::fromString(decodeObject(key).toString());
}

} // namespace platform
