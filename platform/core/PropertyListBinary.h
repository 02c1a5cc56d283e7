#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QVariant>

namespace platform {

// The binary (bplist00) form of property lists; PropertyList chooses it, callers use PropertyList.
class PropertyListBinary {
public:
    static bool isBinary(const QByteArray& data);
    static QVariant read(const QByteArray& data, Error* error);
    static QByteArray write(const QVariant& plist, Error* error);
};

} // namespace platform
