#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Extended attributes of a file, never following a symbolic link at the path. Names are full names
// with their namespace ("user.xdg.comment"); programs without root rights can use "user." only, and
// Linux refuses user attributes on symbolic links. Failures are errors in the POSIX domain with the
// system's errno as code; NoSuchAttribute tells a missing attribute from other failures.
class ExtendedAttributes {
public:
    static inline const QString ErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
    static const int NoSuchAttribute; // ENODATA
    static const int NotSupported;    // ENOTSUP

    // The value, or nullopt with an error. maxBytes >= 0 refuses a longer value (ERANGE) unread.
    static std::optional<QByteArray> value(const QString& path, const QString& name, Error* error = nullptr,
                                           qint64 maxBytes = -1);
    static bool setValue(const QString& path, const QString& name, const QByteArray& value, Error* error = nullptr);
    // Removing an attribute that is not there succeeds.
    static bool remove(const QString& path, const QString& name, Error* error = nullptr);
    // Names of every attribute the caller may read, sorted; nullopt with an error.
    static std::optional<QStringList> names(const QString& path, Error* error = nullptr);
    // Whether the file system holding path keeps user attributes.
    static bool isSupported(const QString& path);

    static Error posixError(int code, const QString& path, const QString& name = {});
};

} // namespace platform
