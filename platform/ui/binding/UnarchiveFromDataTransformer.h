#pragma once

#include "platform/ui/binding/ValueTransformer.h"

#include <QByteArray>

#include <functional>

namespace platform {

// "NSUnarchiveFromData": archived data to the object it holds, and back. The archive form is the
// program's: a binary property list unless an archive codec is installed (the keyed-archive layer
// installs its own, so settings written as keyed archives read back as their objects). Data that
// does not decode answers a null value; nothing from outside is trusted beyond what the codec checks.
class UnarchiveFromDataTransformer final : public ValueTransformer {
public:
    using Decoder = std::function<QVariant(const QByteArray&)>;
    using Encoder = std::function<QByteArray(const QVariant&)>;

    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;

    // Replaces the archive form for every use of the transformer; null functions restore the default.
    static void setArchiveCodec(Decoder decoder, Encoder encoder);
};

} // namespace platform
