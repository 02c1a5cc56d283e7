#pragma once

#include "platform/binding/ValueTransformer.h"

#include <QStringList>

namespace platform {

// "NSUnarchiveFromData": a keyed archive (platform/data's KeyedArchiver form) to the object it holds,
// and back. Archived values come from settings files and so from outside: only the archive layer's value
// classes (strings, numbers, data, dates, collections, URLs, colours, fonts, ...) and the classes a
// program adds with addAllowedClasses are made. Data that does not decode answers a null value.
class UnarchiveFromDataTransformer final : public ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;

    // Classes with a registered archive coding that archived values may hold besides the value classes.
    static void addAllowedClasses(const QStringList& classNames);
    static QStringList allowedClasses();
};

} // namespace platform
