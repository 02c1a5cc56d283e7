/*
 * Makes the selection markers by wrapping a BindingMarker in a QVariant and recognizes them by the
 * stored type, so that no ordinary string or number is taken for one.
 */
#include "platform/binding/BindingMarker.h"

#include "platform/core/Object.h"

namespace platform {

namespace {

QVariant marker(BindingMarker::Kind kind)
{
    return QVariant::fromValue(BindingMarker { kind });
}

bool isMarkerOf(const QVariant& value, BindingMarker::Kind kind)
{
    // The type is compared first because value() answers a default BindingMarker when it can't
    // convert, and the default kind is NoSelection; a plain number would otherwise pass as that
    // marker.
    return value.metaType() == QMetaType::fromType<BindingMarker>() && value.value<BindingMarker>().kind == kind;
}

} // namespace

QVariant multipleValuesMarker()
{
    return marker(BindingMarker::Kind::MultipleValues);
}

QVariant noSelectionMarker()
{
    return marker(BindingMarker::Kind::NoSelection);
}

QVariant notApplicableMarker()
{
    return marker(BindingMarker::Kind::NotApplicable);
}

bool isMarker(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<BindingMarker>();
}

bool isMultipleValuesMarker(const QVariant& value)
{
    return isMarkerOf(value, BindingMarker::Kind::MultipleValues);
}

bool isNoSelectionMarker(const QVariant& value)
{
    return isMarkerOf(value, BindingMarker::Kind::NoSelection);
}

bool isNotApplicableMarker(const QVariant& value)
{
    return isMarkerOf(value, BindingMarker::Kind::NotApplicable);
}

bool isNullValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    if (value.metaType() == QMetaType::fromType<Object*>())
        return value.value<Object*>() == nullptr;
    // Zero, false and the markers end here: they are values, not nulls.
    return false;
}

} // namespace platform
