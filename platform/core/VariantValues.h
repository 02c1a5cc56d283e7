#pragma once

#include <QMetaType>
#include <QVariant>

namespace platform {

// Whether a value is nothing: invalid or null.
inline bool isNilValue(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// Whether a value is a whole number (booleans and characters count, as numbers they are).
inline bool isIntegralValue(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Whether a value is a number of any kind, compared and summed as numbers.
inline bool isNumberValue(const QVariant& value)
{
    const int type = value.metaType().id();
    return isIntegralValue(value) || type == QMetaType::Double || type == QMetaType::Float;
}

} // namespace platform
