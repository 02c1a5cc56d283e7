/*
 * Translates between attribute types and their names in model files, and fits values to a type.
 * Both name lookups scan one shared table, so a new type needs one row there to work in both
 * directions. coerceValue rewrites the variant in place to the form used for m_type and answers
 * false when its kind or range does not fit.
 */
#include "platform/store/AttributeDescription.h"

#include <QDateTime>
#include <QHash>

namespace platform {

namespace {
const QList<QPair<QString, AttributeType>>& typeNames()
{
    static const QList<QPair<QString, AttributeType>> names = {
        {QStringLiteral("integer 16"), AttributeType::Integer16},
        {QStringLiteral("integer 32"), AttributeType::Integer32},
        {QStringLiteral("integer 64"), AttributeType::Integer64},
        {QStringLiteral("double"), AttributeType::Double},
        {QStringLiteral("float"), AttributeType::Float},
        {QStringLiteral("string"), AttributeType::String},
        {QStringLiteral("boolean"), AttributeType::Boolean},
        {QStringLiteral("date"), AttributeType::Date},
        {QStringLiteral("binary"), AttributeType::Binary},
        {QStringLiteral("transformable"), AttributeType::Transformable},
    };
    return names;
}
} // namespace

AttributeType AttributeDescription::typeFromName(const QString& name)
{
    // The table is compared in lower case, so its texts must stay lower case: " Integer 32 " is
    // found as "integer 32".
    const QString lower = name.trimmed().toLower();
    for (const auto& [text, type] : typeNames()) {
        if (text == lower)
            return type;
    }
    return AttributeType::Undefined;
}

QString AttributeDescription::nameOfType(AttributeType type)
{
    for (const auto& [text, candidate] : typeNames()) {
        if (candidate == type)
            return text;
    }
    // This name has no row in the table, yet typeFromName still takes it back to Undefined through
    // its own fallback.
    return QStringLiteral("undefined");
}

bool AttributeDescription::coerceValue(QVariant& value) const
{
    // Null fits every type. A typed null is flattened to an invalid QVariant, so later code has
    // one form to test.
    if (!value.isValid() || value.isNull()) {
        value = QVariant();
        return true;
    }
    const int id = value.metaType().id();
    switch (m_type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64: {
        // Text, bytes and dates are refused instead of being parsed: "12" does not become 12.
        if (id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QDateTime)
            return false;
        bool ok = false;
        qint64 number = 0;
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            number = static_cast<qint64>(d);
            ok = true;
        } else {
            number = value.toLongLong(&ok);
        }
        if (!ok)
            return false;
        // The range is tested on the 64-bit number: 40000 fails as Integer16 but passes as
        // Integer32.
        if (m_type == AttributeType::Integer16 && (number < -32768 || number > 32767))
            return false;
        if (m_type == AttributeType::Integer32 && (number < INT32_MIN || number > INT32_MAX))
            return false;
        // The three widths share qint64 as their value type; the width only limits the range.
        value = QVariant::fromValue<qint64>(number);
        return true;
    }
    case AttributeType::Double:
    case AttributeType::Float: {
        if (id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QDateTime)
            return false;
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return false;
        // Going through float drops the extra precision now, so 0.1 becomes about 0.100000001 and
        // the value matches what a float can hold.
        value = m_type == AttributeType::Float ? QVariant(static_cast<double>(static_cast<float>(d))) : QVariant(d);
        return true;
    }
    case AttributeType::Boolean:
        if (id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QDateTime)
            return false;
        value = QVariant(value.toBool());
        return true;
    case AttributeType::String:
        if (id == QMetaType::QString)
            return true;
        // Byte arrays are refused explicitly, because QVariant would otherwise convert them to
        // text.
        if (id == QMetaType::QByteArray || !value.canConvert<QString>())
            return false;
        value = value.toString();
        return true;
    case AttributeType::Date:
        if (id != QMetaType::QDateTime)
            return false;
        return true;
    case AttributeType::Binary:
        if (id != QMetaType::QByteArray)
            return false;
        return true;
    case AttributeType::Transformable:
    case AttributeType::Undefined:
        return true;
    }
    return true;
}

} // namespace platform
