#pragma once

#include <QMetaType>
#include <QVariant>

namespace platform {

// The markers a controller's selection answers instead of a value: several selected objects disagree,
// nothing is selected, or the selected object has no such key. Views test for them (or receive the
// placeholder a binding names for them).
struct BindingMarker {
    enum class Kind { MultipleValues = 1, NoSelection = 2, NotApplicable = 3 };
    Kind kind = Kind::NoSelection;
    bool operator==(const BindingMarker&) const = default;
};

QVariant multipleValuesMarker();
QVariant noSelectionMarker();
QVariant notApplicableMarker();
bool isMarker(const QVariant& value);
bool isMultipleValuesMarker(const QVariant& value);
bool isNoSelectionMarker(const QVariant& value);
bool isNotApplicableMarker(const QVariant& value);

// A value that a binding shows as null: invalid, a null QVariant or a null object pointer.
bool isNullValue(const QVariant& value);

} // namespace platform

Q_DECLARE_METATYPE(platform::BindingMarker)
