#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform {

// Turns the values of transformable attributes into stored bytes and back. An attribute names a coder by
// its transformer name; the unnamed default keeps any QVariant that QDataStream can write.
class TransformableCoder {
public:
    using Encoder = std::function<QByteArray(const QVariant&)>;
    using Decoder = std::function<QVariant(const QByteArray&)>;

    // Registering under an existing name replaces it. Thread-safe.
    static void registerCoder(const QString& name, Encoder encoder, Decoder decoder);
    static bool hasCoder(const QString& name);

    // A null value is stored as null, so these never see one. Unknown names use the default coder.
    static QByteArray encode(const QString& name, const QVariant& value);
    static QVariant decode(const QString& name, const QByteArray& data);
};

} // namespace platform
