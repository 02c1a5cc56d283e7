/*
 * Writes objects to the settings as keyed archives and reads them back, with one key holding one
 * archive.
 */
#include "util/UserDefaultsExtensions.h"

#include "platform/core/UserDefaults.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"

namespace HSExtensions {

bool archiveObject(platform::UserDefaults& defaults, const QVariant& object, const QString& key, platform::Error* error)
{
    platform::Error failure;
    const QByteArray data = platform::KeyedArchiver::archivedDataWithRootObject(object, &failure);
    // Empty data is the sign of failure; returning before setObject is what keeps the old setting.
    if (data.isEmpty()) {
        platform::setError(error, failure);
        return false;
    }
    defaults.setObject(data, key);
    return true;
}

QVariant unarchiveObjectForKey(const platform::UserDefaults& defaults, const QString& key,
                               const QStringList& allowedClasses, platform::Error* error)
{
    const QByteArray data = defaults.dataForKey(key);
    // A key without data returns before error is touched, which tells it apart from a failed
    // decode.
    if (data.isEmpty())
        return {};
    return platform::KeyedUnarchiver::unarchiveObjectWithData(
        data, platform::KeyedUnarchiver::valueClasses() + allowedClasses, error);
}

} // namespace HSExtensions
