#include "platform/store/TransformableCoder.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>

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

const QByteArray defaultMagic = QByteArrayLiteral("CVQV1");

QByteArray defaultEncode(const QVariant& value)
{
    QByteArray data = defaultMagic;
    QDataStream stream(&data, QIODevice::Append);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << value;
    return data;
}

QVariant defaultDecode(const QByteArray& data)
{
    if (!data.startsWith(defaultMagic))
        return {};
    QDataStream stream(data.mid(defaultMagic.size()));
    stream.setVersion(QDataStream::Qt_6_4);
    QVariant value;
    stream >> value;
    return stream.status() == QDataStream::Ok ? value : QVariant();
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

QByteArray TransformableCoder::encode(const QString& name, const QVariant& value)
{
    if (!name.isEmpty()) {
        Encoder encoder;
        {
            std::lock_guard lock(registry().mutex);
            auto it = registry().coders.constFind(name);
            if (it != registry().coders.constEnd())
                encoder = it->first;
        }
        if (encoder)
            return encoder(value);
    }
    return defaultEncode(value);
}

QVariant TransformableCoder::decode(const QString& name, const QByteArray& data)
{
    if (!name.isEmpty()) {
        Decoder decoder;
        {
            std::lock_guard lock(registry().mutex);
            auto it = registry().coders.constFind(name);
            if (it != registry().coders.constEnd())
                decoder = it->second;
        }
        if (decoder)
            return decoder(data);
    }
    return defaultDecode(data);
}

} // namespace platform
