/*
 * Expands printf-style templates over QVariant arguments and renders single values as text. The
 * format function scans the template once, collects the pieces of a specifier in a Specifier and
 * hands it with its argument to fill, which converts the argument and prints it. For %@, fill
 * calls describe, whose recursive helper lays out nested lists and maps with four spaces per
 * level. A specifier that can't be filled comes back as nothing, and format then copies its
 * original text.
 */
#include "platform/core/Format.h"

#include "platform/core/Dates.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

#include <cstdio>
#include <optional>

namespace platform {

namespace {

QString describeIndented(const QVariant& value, int depth);

QString indent(int depth)
{
    return QString(depth * 4, QLatin1Char(' '));
}

QString describeIndented(const QVariant& value, int depth)
{
    if (!value.isValid() || value.isNull()) {
        // A null string shows as empty text, not "(null)". Null values of other types go on to the
        // branches below, so a null date reaches "(null)" through Dates.
        if (value.metaType().id() == QMetaType::QString)
            return QString();
        if (!value.isValid())
            return QStringLiteral("(null)");
    }
    if (Object* object = toObject(value))
        return object->description();
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        // This is the shortest text that reads back as the same double, so 0.1 stays "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return Dates::defaultDescription(value.toDateTime());
    case QMetaType::QUrl:
        return value.toUrl().toString();
    case QMetaType::QByteArray: {
        const QByteArray hex = value.toByteArray().toHex();
        QString text = QStringLiteral("<");
        // Eight hex digits are four bytes, so the bytes 01 02 03 04 05 give "<01020304 05>".
        for (qsizetype i = 0; i < hex.size(); i += 8) {
            if (i > 0)
                text += QLatin1Char(' ');
            text += QString::fromLatin1(hex.mid(i, 8));
        }
        return text + QLatin1Char('>');
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            return QStringLiteral("()");
        // The opening bracket gets no indent because the caller has already written the indent or
        // the key before it; the closing one is indented to this value's own depth.
        QString text = QStringLiteral("(\n");
        for (qsizetype i = 0; i < list.size(); ++i) {
            text += indent(depth + 1) + describeIndented(list.at(i), depth + 1);
            text += i + 1 < list.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        return text + indent(depth) + QLatin1Char(')');
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        if (map.isEmpty())
            return QStringLiteral("{\n}");
        QString text = QStringLiteral("{\n");
        // QVariantMap iterates in key order, so equal maps give equal text. The map {a: 1} prints
        // "a = 1;" on its own line, one level in.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            text += indent(depth + 1) + it.key() + QStringLiteral(" = ") + describeIndented(it.value(), depth + 1)
                    + QStringLiteral(";\n");
        return text + indent(depth) + QLatin1Char('}');
    }
    default:
        break;
    }
    // Integers and other types without a case above end here; a type with no string form shows its
    // type name in angle brackets.
    if (value.canConvert<QString>())
        return value.toString();
    return QStringLiteral("<%1>").arg(QString::fromLatin1(value.typeName()));
}

// One parsed specifier. Flags, width and precision stay as text so that fill can paste them into a
// printf format; position 0 means "take the next argument in sequence".
struct Specifier {
    int position = 0; // 1-based when positional
    QString flags;
    QString width;
    QString precision; // with its dot, or empty
    QString length;
    QChar conversion;
};

// The spec must end in an "ll" conversion to match the argument's type. Text beyond 127 characters
// is cut by snprintf.
QString printfNumber(const QByteArray& spec, qlonglong value)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, spec.constData(), value);
    return QString::fromLatin1(buffer);
}

QString printfUnsigned(const QByteArray& spec, qulonglong value)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, spec.constData(), value);
    return QString::fromLatin1(buffer);
}

QString printfDouble(const QByteArray& spec, double value)
{
    // The buffer is larger than for integers because %f writes out the whole integer part: the
    // largest double takes 309 digits, plus a point and six decimals.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, spec.constData(), value);
    return QString::fromLatin1(buffer);
}

QString pad(const QString& text, const Specifier& spec)
{
    // An absent width reads as 0, which leaves the text unchanged. The fill is spaces even with
    // the 0 flag, and "%-5@" with "ab" puts three of them after it.
    const int width = spec.width.toInt();
    if (width <= text.size())
        return text;
    const QString fill(width - text.size(), QLatin1Char(' '));
    return spec.flags.contains(QLatin1Char('-')) ? text + fill : fill + text;
}

// Fills one specifier, or answers nothing when the argument cannot be read as it asks.
std::optional<QString> fill(const Specifier& spec, const QVariant& arg)
{
    const QByteArray flags = spec.flags.toLatin1();
    const QByteArray width = spec.width.toLatin1();
    const QByteArray precision = spec.precision.toLatin1();
    const QChar c = spec.conversion;
    switch (c.unicode()) {
    case '@': {
        QString text = describe(arg);
        // The precision keeps its dot, so mid(1) skips it; a bare "." reads as 0 and gives empty
        // text, as in C.
        if (!spec.precision.isEmpty())
            text = text.left(spec.precision.mid(1).toInt());
        return pad(text, spec);
    }
    case 'd':
    case 'i': {
        bool ok = false;
        qlonglong value = arg.toLongLong(&ok);
        if (!ok && arg.metaType().id() == QMetaType::Bool) {
            value = arg.toBool();
            ok = true;
        }
        if (!ok)
            return std::nullopt;
        // The value is narrowed as C would do it: without a length letter, 4294967297 prints as 1,
        // and 300 with "hh" prints as 44. Other lengths such as "l" and "z" keep 64 bits.
        if (spec.length == QLatin1String("h"))
            value = static_cast<short>(value);
        else if (spec.length == QLatin1String("hh"))
            value = static_cast<signed char>(value);
        else if (spec.length.isEmpty())
            value = static_cast<int>(value);
        // The written length letters are dropped and "ll" is used instead, since the value passed
        // is a qlonglong whatever the template said.
        return printfNumber("%" + flags + width + precision + "lld", value);
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        bool ok = false;
        qulonglong value = arg.toULongLong(&ok);
        // A value that can't be read as unsigned is tried as signed and its bits reused; -1 then
        // prints as "ffffffff" with %x and as sixteen f's with %lx.
        if (!ok) {
            qlonglong signedValue = arg.toLongLong(&ok);
            value = static_cast<qulonglong>(signedValue);
        }
        if (!ok)
            return std::nullopt;
        if (spec.length.isEmpty())
            value = static_cast<unsigned int>(value);
        else if (spec.length == QLatin1String("h"))
            value = static_cast<unsigned short>(value);
        else if (spec.length == QLatin1String("hh"))
            value = static_cast<unsigned char>(value);
        return printfUnsigned("%" + flags + width + precision + "ll" + QByteArray(1, char(c.unicode())), value);
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
        bool ok = false;
        const double value = arg.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return printfDouble("%" + flags + width + precision + QByteArray(1, char(c.unicode())), value);
    }
    case 'c':
    case 'C': {
        // A string gives its first character; other arguments are read as a character code.
        if (arg.metaType().id() == QMetaType::QString)
            return pad(arg.toString().left(1), spec);
        bool ok = false;
        const uint code = arg.toUInt(&ok);
        if (!ok)
            return std::nullopt;
        // %c keeps the low byte, so 321 gives "A" (65), while %C takes the full number as a code
        // point and can yield a surrogate pair.
        if (c == QLatin1Char('c'))
            return pad(QString(QChar(char16_t(code & 0xFF))), spec);
        return pad(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1), spec);
    }
    case 's':
    case 'S': {
        if (!arg.isValid())
            return pad(QStringLiteral("(null)"), spec);
        QString text = arg.metaType().id() == QMetaType::QByteArray ? QString::fromUtf8(arg.toByteArray())
                                                                     : arg.toString();
        if (!spec.precision.isEmpty())
            text = text.left(spec.precision.mid(1).toInt());
        return pad(text, spec);
    }
    case 'p': {
        bool ok = false;
        const qulonglong value = arg.toULongLong(&ok);
        Object* object = toObject(arg);
        if (!ok && !object)
            return std::nullopt;
        // An object's address takes precedence over a numeric reading, and flags and width are not
        // applied.
        return QStringLiteral("0x") + QString::number(object ? reinterpret_cast<quintptr>(object) : value, 16);
    }
    default:
        return std::nullopt;
    }
}

bool isConversion(QChar c)
{
    // This set has to match the cases in fill: a letter missing here never reaches fill, and one
    // without a case there is left as written.
    return QStringLiteral("@diuxXofFeEgGaAcCsSp").contains(c);
}

} // namespace

QString describe(const QVariant& value)
{
    return describeIndented(value, 0);
}

QString format(const QString& templ, const QVariantList& args)
{
    QString out;
    out.reserve(templ.size() + 16 * args.size());
    int nextSequential = 0;
    const qsizetype n = templ.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = templ.at(i);
        if (ch != QLatin1Char('%')) {
            out += ch;
            ++i;
            continue;
        }
        if (i + 1 < n && templ.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i += 2;
            continue;
        }
        // %[n$][flags][width][.precision][length]conversion
        qsizetype j = i + 1;
        Specifier spec;
        qsizetype digitsEnd = j;
        while (digitsEnd < n && templ.at(digitsEnd).isDigit())
            ++digitsEnd;
        // The digits count as a position only when "$" follows. Otherwise j stays put and they are
        // read again, so "%05d" gives the flag "0" and the width "5".
        if (digitsEnd > j && digitsEnd < n && templ.at(digitsEnd) == QLatin1Char('$')) {
            spec.position = templ.mid(j, digitsEnd - j).toInt();
            j = digitsEnd + 1;
        }
        while (j < n && QStringLiteral("-+ #0'").contains(templ.at(j)))
            spec.flags += templ.at(j++);
        while (j < n && templ.at(j).isDigit())
            spec.width += templ.at(j++);
        if (j < n && templ.at(j) == QLatin1Char('.')) {
            spec.precision = QStringLiteral(".");
            ++j;
            while (j < n && templ.at(j).isDigit())
                spec.precision += templ.at(j++);
        }
        while (j < n && QStringLiteral("hlqLzjt").contains(templ.at(j)))
            spec.length += templ.at(j++);
        if (spec.length == QLatin1String("q"))
            spec.length = QStringLiteral("ll");
        // The original text, including the conversion letter if there is one, is kept for the
        // cases where nothing can be filled in.
        const QString written = templ.mid(i, (j < n ? j + 1 : j) - i);
        if (j >= n || !isConversion(templ.at(j))) {
            // Not a specifier we know: keep it as written.
            out += written;
            // An unknown specifier uses up no argument, so the following ones still line up.
            i = j < n ? j + 1 : j;
            continue;
        }
        spec.conversion = templ.at(j);
        // A positional specifier doesn't advance the sequence: "%2$@ %@" with a and b gives "b a".
        // A sequential one advances it even if its argument can't be read.
        const int index = spec.position > 0 ? spec.position - 1 : nextSequential++;
        std::optional<QString> filled;
        if (index >= 0 && index < args.size())
            filled = fill(spec, args.at(index));
        // Inserted text is not scanned again, so a "%" inside an argument stays literal.
        out += filled ? *filled : written;
        i = j + 1;
    }
    return out;
}

} // namespace platform
