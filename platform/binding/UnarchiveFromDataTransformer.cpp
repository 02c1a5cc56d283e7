/*
 * Turns archived bytes into an object and an object back into bytes, reporting failures on stderr.
 * Decoding is given the class names that allowedClasses() joins from the unarchiver's value
 * classes and a process-wide list. That list is shared by all instances and guarded by its own
 * mutex.
 */
#include "platform/binding/UnarchiveFromDataTransformer.h"

#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/binding/BindingMarker.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

struct AllowList {
    std::mutex mutex;
    QStringList extra;
};

AllowList& allowList()
{
    static AllowList instance;
    return instance;
}

} // namespace

QVariant UnarchiveFromDataTransformer::transformedValue(const QVariant& value) const
{
    // toByteArray would also convert a string, so the type is tested exactly and other types give
    // null.
    if (isNullValue(value) || value.metaType().id() != QMetaType::QByteArray)
        return {};
    const QByteArray data = value.toByteArray();
    if (data.isEmpty())
        return {};
    Error error;
    const QVariant object = KeyedUnarchiver::unarchiveObjectWithData(data, allowedClasses(), &error);
    if (!error.isNull())
        std::fprintf(stderr, "NSUnarchiveFromData: archived value not read: %s\n", qPrintable(error.localizedDescription()));
    return object;
}

QVariant UnarchiveFromDataTransformer::reverseTransformedValue(const QVariant& value) const
{
    if (isNullValue(value))
        return {};
    Error error;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(value, &error);
    // Empty data is what counts as failure here; error only supplies the text.
    if (data.isEmpty()) {
        std::fprintf(stderr, "NSUnarchiveFromData: value not archived: %s\n", qPrintable(error.localizedDescription()));
        return {};
    }
    return data;
}

void UnarchiveFromDataTransformer::addAllowedClasses(const QStringList& classNames)
{
    std::lock_guard lock(allowList().mutex);
    for (const QString& name : classNames)
        if (!allowList().extra.contains(name))
            allowList().extra.append(name);
}

QStringList UnarchiveFromDataTransformer::allowedClasses()
{
    QStringList classes = KeyedUnarchiver::valueClasses();
    std::lock_guard lock(allowList().mutex);
    // The joined list is a new one, built before the lock is released, so callers hold no
    // reference into the shared list.
    return classes + allowList().extra;
}

} // namespace platform
