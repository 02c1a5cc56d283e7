#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// How the engine reaches its sync folder. Paths are relative to the folder, made by the engine from
// components it has checked ("clients/<uuid>/<n>.changes", "blobs/<digest>"). A file is written once:
// writeOnce puts the data under a temporary name first and then gives it its name, and refuses a name
// that exists, so nothing in the folder is ever rewritten in place and a half-written file is never read
// under its name.
class SyncTransport {
public:
    static inline const QString ErrorDomain = QStringLiteral("SyncFolder");
    enum ErrorCode {
        NotFoundError = 1,
        AlreadyExistsError = 2,
        TooLargeError = 3,
        ReadError = 4,
        WriteError = 5,
        UnreachableError = 6,
        AuthenticationError = 7,
        BadNameError = 8,
    };

    virtual ~SyncTransport() = default;

    // The names of the entries in folder (temporary files left out); an absent folder lists nothing.
    virtual bool list(const QString& folder, QStringList* names, Error* error) = 0;
    // The file's contents; NotFoundError when absent, TooLargeError above maximumBytes.
    virtual bool read(const QString& path, qint64 maximumBytes, QByteArray* data, Error* error) = 0;
    virtual bool exists(const QString& path, bool* exists, Error* error) = 0;
    virtual bool writeOnce(const QString& path, const QByteArray& data, Error* error) = 0;
    // As writeOnce, but the new name may be made durable only at the next syncWritten: for many files of
    // which none is referred to before that call.
    virtual bool writeOnceDeferringName(const QString& path, const QByteArray& data, Error* error)
    {
        return writeOnce(path, data, error);
    }
    virtual bool syncWritten(Error* error)
    {
        Q_UNUSED(error);
        return true;
    }
    // Makes folder and the folders above it; an existing folder is fine.
    virtual bool makeFolder(const QString& folder, Error* error) = 0;
    // Where the folder is, as the user would name it.
    virtual QString location() const = 0;

    // Whether path is made of components the engine writes: no empty, "." or ".." component, no
    // backslash, no control character, no leading "/".
    static bool isSafeRelativePath(const QString& path);
};

} // namespace platform
