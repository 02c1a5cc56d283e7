/*
 * Turns archived bytes into a value and back through one process-wide pair of codec functions.
 * Each direction copies its function while holding the mutex and calls it after releasing the
 * lock, falling back to property lists when none is set. setArchiveCodec replaces both under that
 * lock, so a conversion already running finishes with the function it copied.
 */
#include "platform/ui/binding/UnarchiveFromDataTransformer.h"

#include "platform/core/PropertyList.h"
#include "platform/ui/binding/BindingMarker.h"

#include <mutex>

namespace platform {

namespace {

struct Codec {
    std::mutex mutex;
    UnarchiveFromDataTransformer::Decoder decoder;
    UnarchiveFromDataTransformer::Encoder encoder;
};

Codec& codec()
{
    static Codec instance;
    return instance;
}

QVariant defaultDecode(const QByteArray& data)
{
    return PropertyList::fromData(data);
}

QByteArray defaultEncode(const QVariant& value)
{
    return PropertyList::toData(value, PropertyListFormat::Binary);
}

} // namespace

QVariant UnarchiveFromDataTransformer::transformedValue(const QVariant& value) const
{
    if (isNullValue(value) || value.metaType().id() != QMetaType::QByteArray)
        return {};
    const QByteArray data = value.toByteArray();
    if (data.isEmpty())
        return {};
    // A decoder run outside the lock may itself use this transformer without deadlocking on the
    // non-recursive mutex.
    Decoder decoder;
    {
        std::lock_guard lock(codec().mutex);
        decoder = codec().decoder;
    }
    return decoder ? decoder(data) : defaultDecode(data);
}

QVariant UnarchiveFromDataTransformer::reverseTransformedValue(const QVariant& value) const
{
    if (isNullValue(value))
        return {};
    Encoder encoder;
    {
        std::lock_guard lock(codec().mutex);
        encoder = codec().encoder;
    }
    const QByteArray data = encoder ? encoder(value) : defaultEncode(value);
    // An empty encoding becomes a null value.
    return data.isEmpty() ? QVariant() : QVariant(data);
}

void UnarchiveFromDataTransformer::setArchiveCodec(Decoder decoder, Encoder encoder)
{
    std::lock_guard lock(codec().mutex);
    codec().decoder = std::move(decoder);
    codec().encoder = std::move(encoder);
}

} // namespace platform
