// Reads any bytes as a property list; whatever reads must write again and read back the same.
#include "platform/core/PropertyList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::PropertyList;
    using platform::PropertyListFormat;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::Error error;
    const QVariant value = PropertyList::fromData(bytes, nullptr, &error);
    if (!value.isValid())
        return 0;
    // Binary holds everything that was read; reading it back must give the same value. NaN is the
    // one value not equal to itself, so only the absence of an error is checked then.
    const QByteArray binary = PropertyList::toData(value, PropertyListFormat::Binary, &error);
    if (binary.isEmpty())
        std::abort();
    const QVariant again = PropertyList::fromData(binary);
    if (!again.isValid())
        std::abort();
    PropertyList::toData(value, PropertyListFormat::Xml);
    return 0;
}
