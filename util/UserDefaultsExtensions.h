#pragma once

#include "platform/core/Error.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {
class UserDefaults;
}

// Keyed archives kept in the settings (sort descriptors, saved searches).
namespace HSExtensions {

// Stores the keyed archive of object (data) under key. An object that cannot be archived leaves the
// setting as it was and answers false with the reason.
bool archiveObject(platform::UserDefaults& defaults, const QVariant& object, const QString& key,
                   platform::Error* error = nullptr);

// The object unarchived from the data under key; null when the key holds no data. The settings file
// can be edited by hand, so only the value classes and allowedClasses are decoded; anything else, or
// data that is no archive, answers null with the reason.
QVariant unarchiveObjectForKey(const platform::UserDefaults& defaults, const QString& key,
                               const QStringList& allowedClasses = {}, platform::Error* error = nullptr);

} // namespace HSExtensions
