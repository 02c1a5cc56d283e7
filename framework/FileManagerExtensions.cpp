#include "framework/FileManagerExtensions.h"

#include "framework/DataExtensions.h"

#include "platform/data/FileWrapper.h"
#include "platform/data/Packages.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace HVNExtensions {
namespace {

enum class EntryKind { Missing, Folder, Other };

// Follows symbolic links, so a link to a folder counts as the folder.
EntryKind entryKind(const QByteArray& path)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return EntryKind::Missing;
    return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

} // namespace

bool createDirectoryRecursivelyAtPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString built = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& component : components) {
        if (!built.isEmpty() && !built.endsWith(QLatin1Char('/')))
            built += QLatin1Char('/');
        built += component;
        const QByteArray native = QFile::encodeName(built);
        switch (entryKind(native)) {
        case EntryKind::Folder:
            continue;
        case EntryKind::Other:
            return false;
        case EntryKind::Missing:
            // Another thread or process may create the same folder meanwhile: that is success too.
            if (::mkdir(native.constData(), 0777) != 0 && !(errno == EEXIST && entryKind(native) == EntryKind::Folder))
                return false;
            break;
        }
    }
    return true;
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
