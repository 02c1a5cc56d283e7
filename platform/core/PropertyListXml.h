#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QVariant>

namespace platform {

// The XML form of property lists; PropertyList chooses it, callers use PropertyList.
class PropertyListXml {
public:
    static QVariant read(const QByteArray& data, Error* error);
    static QByteArray write(const QVariant& plist, Error* error);
};

} // namespace platform
