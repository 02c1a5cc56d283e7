/*
 * Keeps a process-wide table of named encoder and decoder pairs and uses it to turn values into
 * bytes and back. Both directions look the name up under a lock, copy the function out and run it
 * after the lock is released. An empty or unknown name, or an entry holding an empty function,
 * falls through to the keyed archive.
 */
#include "platform/store/TransformableCoder.h"

#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"

#include <QHash>

#include <mutex>

namespace platform {

namespace {
struct Registry {
    std::mutex mutex;
    QHash<QString, std::pair<TransformableCoder::Encoder, TransformableCoder::Decoder>> coders;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

Error codingError(const QString& reason)
{
    return Error::make(QStringLiteral("NSCocoaErrorDomain"), 1550, QStringLiteral("The value is not in a form that can be stored."), reason);
}
} // namespace

void TransformableCoder::registerCoder(const QString& name, Encoder encoder, Decoder decoder)
{
    std::lock_guard lock(registry().mutex);
    registry().coders.insert(name, {std::move(encoder), std::move(decoder)});
}

bool TransformableCoder::hasCoder(const QString& name)
{
    std::lock_guard lock(registry().mutex);
    return registry().coders.contains(name);
}

QByteArray TransformableCoder::encode(const QString& name, const QVariant& value, Error* error)
{
    if (!name.isEmpty()) {
        // Running a copy outside the lock lets an encoder call registerCoder or hasCoder without
        // deadlocking, and keeps it usable if its entry is replaced meanwhile.
        Encoder encoder;
        {
            std::lock_guard lock(registry().mutex);
            auto it = registry().coders.constFind(name);
            if (it != registry().coders.constEnd())
                encoder = it->first;
        }
        if (encoder) {
            QByteArray data = encoder(value);
            // Null bytes signal failure; an empty but non-null array is accepted as an encoding.
            if (data.isNull())
                setError(error, codingError(QStringLiteral("The transformer \"%1\" cannot archive the value.").arg(name)));
            return data;
        }
    }
    return KeyedArchiver::archivedDataWithRootObject(value, error);
}

QVariant TransformableCoder::decode(const QString& name, const QByteArray& data, const QStringList& allowedClasses,
                                    Error* error)
{
    if (!name.isEmpty()) {
        Decoder decoder;
        {
            std::lock_guard lock(registry().mutex);
            auto it = registry().coders.constFind(name);
            if (it != registry().coders.constEnd())
                decoder = it->second;
        }
        if (decoder) {
            QVariant value = decoder(data);
            // An invalid variant signals failure, while a typed null counts as a value. The
            // allowed classes play no part on this path.
            if (!value.isValid())
                setError(error, codingError(QStringLiteral("The transformer \"%1\" cannot read the stored value.").arg(name)));
            return value;
        }
    }
    return KeyedUnarchiver::unarchiveObjectWithData(data, KeyedUnarchiver::valueClasses() + allowedClasses, error);
}

} // namespace platform
