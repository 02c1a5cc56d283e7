#pragma once

#include <QMetaType>
#include <QVariantList>

namespace platform {

// A set of objects as archives carry it (NSSet), members in the order the archive holds them.
struct ArchivedSet {
    QVariantList objects;
    bool operator==(const ArchivedSet&) const = default;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ArchivedSet)
