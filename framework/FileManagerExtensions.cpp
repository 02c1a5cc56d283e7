#include "framework/FileManagerExtensions.h"

#include "framework/DataExtensions.h"

#include "platform/data/FileManager.h"
#include "platform/data/FileWrapper.h"
#include "platform/data/Packages.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

namespace HVNExtensions {
namespace {

enum class EntryKind { Missing, Folder, File, Other };

// Follows symbolic links, so a link to a folder counts as the folder.
EntryKind entryKind(const QByteArray& path)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return EntryKind::Missing;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    return S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Other;
}

} // namespace

bool createDirectoryRecursivelyAtPath(const QString& path)
{
    return platform::FileManager::defaultManager().createDirectory(path, true);
}

std::optional<QByteArray> checksumForFileAtPath(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    switch (entryKind(native)) {
    case EntryKind::Missing:
        return std::nullopt;
    case EntryKind::Folder: {
        // A package is compared as a whole: its serialized file wrapper holds every file's contents.
        if (!platform::Packages::isPackage(path))
            return std::nullopt;
        const std::optional<platform::FileWrapper> wrapper = platform::FileWrapper::fromPath(path);
        if (!wrapper)
            return std::nullopt;
        return MD5Checksum(wrapper->serializedRepresentation());
    }
    case EntryKind::Other:
        // A named pipe or a device has no contents to compare, and reading one may never end.
        return std::nullopt;
    case EntryKind::File:
        break;
    }
    // Streamed rather than read whole: the result is the same MD5 and a large movie never sits in memory.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result();
}

} // namespace HVNExtensions
