#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace platform {

// Turns the values of transformable attributes into stored bytes and back. An attribute names a coder by
// its transformer name; the unnamed default writes a keyed archive of the value and reads it back with
// an allow-list: the value classes plus the classes the attribute names in the model.
class TransformableCoder {
public:
    using Encoder = std::function<QByteArray(const QVariant&)>;
    using Decoder = std::function<QVariant(const QByteArray&)>;

    // Registering under an existing name replaces it. Thread-safe.
    static void registerCoder(const QString& name, Encoder encoder, Decoder decoder);
    static bool hasCoder(const QString& name);

    // A null value is stored as null, so these never see one. Unknown names use the default coder.
    // encode answers empty bytes with an error when the value cannot be archived; decode a null value
    // with an error when the bytes do not read back as an allowed value.
    static QByteArray encode(const QString& name, const QVariant& value, Error* error = nullptr);
    static QVariant decode(const QString& name, const QByteArray& data, const QStringList& allowedClasses = {},
                           Error* error = nullptr);
};

} // namespace platform
