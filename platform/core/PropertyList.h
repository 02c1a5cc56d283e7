#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace platform {

enum class PropertyListFormat { Xml, Binary };

// A keyed archive's object reference; only binary property lists have a native form for it, XML writes
// it as a one-entry dictionary {"CF$UID": n}, which reads back as a UID.
struct PropertyListUid {
    quint64 value = 0;
    bool operator==(const PropertyListUid&) const = default;
};

// Property lists in XML and binary (version 1.0) form.
//
// Values: string - QString, integer - qint64 (quint64 above the signed range), real - double,
// boolean - bool, date - QDateTime (UTC), data - QByteArray, array - QVariantList, dictionary -
// QVariantMap, UID - PropertyListUid. Writing also takes the other integer types, float, QStringList and
// QVariantHash.
//
// Input may come from anywhere, so reading checks every offset, length and reference against the data,
// refuses reference cycles, bounds nesting at MaximumDepth and decodes an object shared by several
// references once (a small file cannot blow up into an exponentially large value).
class PropertyList {
public:
    static inline const QString ErrorDomain = QStringLiteral("NSCocoaErrorDomain");
    // The codes callers can tell apart, as the platform numbers them.
    enum ErrorCode {
        FileNoSuchFileError = 4,
        FileReadUnknownError = 256,
        FileReadNoPermissionError = 257,
        FileReadNoSuchFileError = 260,
        FileReadTooLargeError = 263,
        FileWriteUnknownError = 512,
        FileWriteNoPermissionError = 513,
        ReadCorruptError = 3840,
        ReadUnknownVersionError = 3841,
        WriteInvalidError = 3852,
    };
    static constexpr int MaximumDepth = 512;

    static QVariant fromData(const QByteArray& data, PropertyListFormat* formatRead = nullptr, Error* error = nullptr);
    // maxBytes >= 0 refuses a larger file (FileReadTooLargeError) instead of reading it.
    static QVariant fromFile(const QString& path, PropertyListFormat* formatRead = nullptr, Error* error = nullptr,
                             qint64 maxBytes = -1);
    static QByteArray toData(const QVariant& plist, PropertyListFormat format, Error* error = nullptr);
    static bool writeToFile(const QVariant& plist, const QString& path, PropertyListFormat format, bool atomically,
                            Error* error = nullptr);
};

} // namespace platform

Q_DECLARE_METATYPE(platform::PropertyListUid)
