/*
 * Serializes the whole dictionary in memory first and opens the file only once that has succeeded,
 * so bad values never reach the disk. Both kinds of failure return false and go through setError,
 * but only a serialization failure is logged here.
 */
#include "util/DictionaryExtensions.h"

#include "platform/core/Format.h"
#include "platform/core/PropertyList.h"
#include "util/LogLine.h"

#include <QSaveFile>

namespace HSExtensions {

bool writeToBinaryPropertyListAtPath(const QVariantMap& dictionary, const QString& path, platform::Error* error)
{
    platform::Error serializationError;
    const QByteArray data = platform::PropertyList::toData(dictionary, platform::PropertyListFormat::Binary,
                                                           &serializationError);
    // Empty data counts as a failure even when no error was set, since even an empty dictionary
    // gives some bytes.
    if (data.isEmpty() || serializationError) {
        const QString reason = serializationError.localizedDescription();
        util::logLine(platform::formatString("Error writing property list: %@", reason));
        platform::setError(error, platform::Error::make(DictionaryErrorDomain, DictionarySerializationError, reason));
        return false;
    }

    QSaveFile file(path);
    // The steps run left to right and stop at the first failure. QSaveFile writes to a temporary
    // file and replaces path only in commit, so a short write leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        // A failure to open is reported as missing permission too; other failures, such as a full
        // disk during the write, give the unknown write error.
        const bool denied = file.error() == QFileDevice::OpenError || file.error() == QFileDevice::PermissionsError;
        platform::Error writeError = platform::Error::make(
            platform::PropertyList::ErrorDomain,
            denied ? platform::PropertyList::FileWriteNoPermissionError : platform::PropertyList::FileWriteUnknownError,
            platform::formatString("The file \"%@\" could not be saved.", path), file.errorString());
        writeError.setFilePath(path);
        platform::setError(error, writeError);
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace HSExtensions
