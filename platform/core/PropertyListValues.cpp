/*
 * Defines which QVariant types count as property list values and holds the conversions tied to
 * them. A writer calls kindOf to classify a value, then arrayOf or dictionaryOf to see the Qt
 * container variants in one shape. The date functions convert between QDateTime and seconds
 * counted from 2001, and the error functions give parsers and writers common codes and wording.
 * The functions keep no state.
 */
#include "platform/core/PropertyListValues.h"

#include "platform/core/PropertyList.h"

#include <QStringList>

#include <cmath>

namespace platform {

namespace {
// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 ReferenceDateMsecs = 978307200000LL;
// QDateTime's range is far wider; this keeps conversions clear of overflow (about +-290 million years).
constexpr double MaximumReferenceSeconds = 9.0e15;
} // namespace

PropertyListValues::Kind PropertyListValues::kindOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return Kind::String;
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return Kind::SignedInteger;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Kind::UnsignedInteger;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Real;
    case QMetaType::QDateTime:
        // A null or invalid date denotes no point in time, so it is rejected here before
        // secondsSinceReferenceDate could turn it into a number.
        return value.toDateTime().isValid() ? Kind::Date : Kind::Invalid;
    case QMetaType::QByteArray:
        return Kind::Data;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::Array;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return Kind::Dictionary;
    default:
        break;
    }
    // The id of a custom type is assigned at run time and cannot be a case label, so it is
    // compared after the switch.
    if (value.metaType() == QMetaType::fromType<PropertyListUid>())
        return Kind::Uid;
    return Kind::Invalid;
}

// Copying a hash into a map also replaces its unspecified iteration order with key order.
QVariantMap PropertyListValues::dictionaryOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return value.toMap();
}

QVariantList PropertyListValues::arrayOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList) {
        QVariantList list;
        for (const QString& string : value.toStringList())
            list.append(string);
        return list;
    }
    return value.toList();
}

double PropertyListValues::secondsSinceReferenceDate(const QDateTime& date)
{
    // The subtraction is done in integers, so only the division rounds. The Unix epoch gives
    // -978307200.0.
    return double(date.toMSecsSinceEpoch() - ReferenceDateMsecs) / 1000.0;
}

QDateTime PropertyListValues::dateFromReferenceSeconds(double seconds, bool* ok)
{
    // Must precede llround, whose result is unspecified for NaN or values out of range. At the
    // limit, 9.0e15 * 1000 is 9.0e18, and adding the reference date still stays below the qint64
    // maximum of about 9.22e18.
    if (!std::isfinite(seconds) || std::fabs(seconds) > MaximumReferenceSeconds) {
        *ok = false;
        return {};
    }
    *ok = true;
    // Rounds to the nearest millisecond: 0.5 seconds gives 978307200500. Finer fractions are lost.
    return QDateTime::fromMSecsSinceEpoch(ReferenceDateMsecs + std::llround(seconds * 1000.0), Qt::UTC);
}

Error PropertyListValues::corrupt(const QString& reason)
{
    return Error::make(PropertyList::ErrorDomain, PropertyList::ReadCorruptError,
                       QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format."), reason);
}

Error PropertyListValues::invalidForWriting(const QString& reason)
{
    return Error::make(PropertyList::ErrorDomain, PropertyList::WriteInvalidError,
                       QStringLiteral("The data couldn\u2019t be written because it isn\u2019t a valid property list."),
                       reason);
}

// Identifies a container by the address of its first element, which implicitly shared copies have
// in common; equal containers built separately differ. The address means something only while a
// copy keeps the contents alive, and empty containers give null.
const void* PropertyListValues::sharedContents(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        // Works on the stored list through const access, since a detach would create new contents
        // with another address.
        const auto* list = static_cast<const QVariantList*>(value.constData());
        return list->isEmpty() ? nullptr : list->constData();
    }
    case QMetaType::QStringList: {
        const auto* list = static_cast<const QStringList*>(value.constData());
        return list->isEmpty() ? nullptr : list->constData();
    }
    case QMetaType::QVariantMap: {
        const auto* map = static_cast<const QVariantMap*>(value.constData());
        // A map has no single block of elements, so the address of its first value stands for the
        // whole.
        return map->isEmpty() ? nullptr : &*map->constBegin();
    }
    case QMetaType::QVariantHash: {
        const auto* hash = static_cast<const QVariantHash*>(value.constData());
        return hash->isEmpty() ? nullptr : &*hash->constBegin();
    }
    default:
        return nullptr;
    }
}

} // namespace platform
