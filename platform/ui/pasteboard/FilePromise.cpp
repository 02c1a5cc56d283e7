/*
 * Writes file promises to a pasteboard and turns promises into real files. If the pasteboard has a
 * provider, it writes straight into the destination folder; otherwise the promised URLs are copied
 * there. Staging instead lets a provider write into a temporary folder and returns the URLs of the
 * files. Names from a provider are returned only when they are plain file names and the file can
 * be found inside the folder.
 */
#include "platform/ui/pasteboard/FilePromise.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/pasteboard/FilePromiseProvider.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

const QString ErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr qint64 FileWriteUnknownError = 512;
constexpr qint64 FileReadNoSuchFileError = 260;

QString& stagingPath()
{
    static QString path;
    return path;
}

// Takes no arguments because qAddPostRoutine accepts a bare function; the path therefore lives in
// the static behind stagingPath().
void removeStaging()
{
    if (!stagingPath().isEmpty())
        QDir(stagingPath()).removeRecursively();
}

// Whether path lies inside folder, comparing whole components of canonical paths.
bool isInside(const QString& folder, const QString& path)
{
    // canonicalFilePath resolves links and is empty for a path that does not exist, so a missing
    // file counts as not inside. The added slash keeps "/tmp/ab/x" from matching the folder
    // "/tmp/a".
    const QString base = QFileInfo(folder).canonicalFilePath();
    const QString target = QFileInfo(path).canonicalFilePath();
    return !base.isEmpty() && !target.isEmpty() && target.startsWith(base + QLatin1Char('/'));
}

bool copyRecursively(const QString& source, const QString& target)
{
    const QFileInfo info(source);
    // Links come first because isDir() follows them: a link to a folder would otherwise be copied
    // as the folder's whole contents, and a link to its own parent would recurse without end.
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), target);
    if (!info.isDir())
        return QFile::copy(source, target);
    // mkdir fails on an existing folder, so nothing is merged into one. After a failure further
    // down, what was already copied stays in place.
    if (!QDir().mkdir(target))
        return false;
    const QStringList entries = QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (!copyRecursively(source + QLatin1Char('/') + entry, target + QLatin1Char('/') + entry))
            return false;
    return true;
}

} // namespace

bool FilePromise::writePromise(Pasteboard& pasteboard, const QStringList& fileTypes, FilePromiseProvider* provider)
{
    pasteboard.addTypes({ PasteboardType::FilesPromise }, nullptr);
    pasteboard.setFilePromiseProvider(provider);
    return pasteboard.setPropertyList(QVariant(fileTypes), PasteboardType::FilesPromise);
}

QStringList FilePromise::promisedFileTypes(const Pasteboard& pasteboard)
{
    QStringList types;
    // toList() also converts the string list that writePromise stores.
    for (const QVariant& type : pasteboard.propertyListForType(PasteboardType::FilesPromise).toList())
        types.append(type.toString());
    return types;
}

QString FilePromise::sanitizedFileName(const QString& name)
{
    // Keeps what follows the last slash: "../x/a.txt" gives "a.txt", while "a/" gives an empty
    // name. Callers either use the result or compare it with the input to refuse a name that had
    // to change.
    QString result = name.section(QLatin1Char('/'), -1);
    result.replace(QChar(0), QLatin1Char('_'));
    result = result.trimmed();
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        return {};
    return result;
}

QString FilePromise::uniqueFileName(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    // exists() follows links and answers false for one whose target is gone, so links are tested
    // separately; the name is taken either way.
    if (!QFileInfo::exists(dir.filePath(name)) && !QFileInfo(dir.filePath(name)).isSymLink())
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "report.txt" splits into "report" and ".txt" and becomes "report 2.txt". The test for a dot
    // beyond position 0 keeps ".profile" whole, giving ".profile 2".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2%3").arg(stem).arg(n).arg(extension);
        if (!QFileInfo::exists(dir.filePath(candidate)) && !QFileInfo(dir.filePath(candidate)).isSymLink())
            return candidate;
    }
}

QString FilePromise::stagingFolder(Error* error)
{
    static std::mutex mutex;
    // The lock spans both the check and the creation, so two threads cannot each make a staging
    // folder.
    std::lock_guard lock(mutex);
    // The folder is reused as long as it exists; if something removed it, a new one is made below.
    if (!stagingPath().isEmpty() && QFileInfo(stagingPath()).isDir())
        return stagingPath();
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QDir::tempPath();
    // mkdtemp overwrites the X characters in place, so the template must be a writable buffer, and
    // the real path is read back from it.
    QByteArray templ = QFile::encodeName(base + QStringLiteral("/Corvale-promises-XXXXXX"));
    // mkdtemp makes the folder with mode 0700 and a name nobody could have prepared.
    if (!::mkdtemp(templ.data())) {
        setError(error, Error::make(ErrorDomain, FileWriteUnknownError,
                                    localizedString(QStringLiteral("The promised files could not be prepared.")),
                                    QString::fromLocal8Bit(std::strerror(errno))));
        return {};
    }
    stagingPath() = QFile::decodeName(templ);
    static bool cleanupRegistered = false;
    // The flag prevents a second registration when the folder is made anew. removeStaging reads
    // the path when it runs, so it deletes the latest folder.
    if (!cleanupRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(removeStaging);
        cleanupRegistered = true;
    }
    return stagingPath();
}

QList<QUrl> FilePromise::stagePromisedFiles(FilePromiseProvider* provider, Error* error)
{
    if (!provider)
        return {};
    const QString staging = stagingFolder(error);
    if (staging.isEmpty())
        return {};
    // A subfolder for each call keeps equal file names from two drops apart.
    QByteArray templ = QFile::encodeName(staging + QStringLiteral("/drop-XXXXXX"));
    if (!::mkdtemp(templ.data())) {
        setError(error, Error::make(ErrorDomain, FileWriteUnknownError,
                                    localizedString(QStringLiteral("The promised files could not be prepared."))));
        return {};
    }
    const QString folder = QFile::decodeName(templ);
    QList<QUrl> urls;
    for (const QString& name : provider->namesOfPromisedFilesDroppedAtDestination(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        // The provider has already been asked to write by now, so isInside also drops names for
        // which no file appeared.
        if (sanitizedFileName(name) == name && isInside(folder, path))
            urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

QStringList FilePromise::receivePromisedFiles(Pasteboard& pasteboard, const QString& destinationFolder, Error* error)
{
    if (!QFileInfo(destinationFolder).isDir()) {
        setError(error, Error::make(ErrorDomain, FileReadNoSuchFileError,
                                    localizedString(QStringLiteral("The folder for the promised files does not exist.")),
                                    destinationFolder));
        return {};
    }
    QStringList names;
    // A provider writes into the destination itself, so this branch neither copies nor picks a
    // unique name.
    if (FilePromiseProvider* provider = pasteboard.filePromiseProvider()) {
        for (const QString& name : provider->namesOfPromisedFilesDroppedAtDestination(destinationFolder))
            if (sanitizedFileName(name) == name && isInside(destinationFolder, destinationFolder + QLatin1Char('/') + name))
                names.append(name);
        return names;
    }
    for (const QUrl& url : pasteboard.promisedFileUrls()) {
        if (!url.isLocalFile())
            continue;
        const QString source = url.toLocalFile();
        const QString name = sanitizedFileName(QFileInfo(source).fileName());
        if (name.isEmpty() || !QFileInfo::exists(source))
            continue;
        // A second "a.txt" arrives as "a 2.txt", because QFile::copy and mkdir both refuse an
        // existing target.
        const QString unique = uniqueFileName(destinationFolder, name);
        const QString target = QDir(destinationFolder).filePath(unique);
        // One failed copy does not stop the rest, so the caller can get both names and an error;
        // after several failures the last one is reported.
        if (!copyRecursively(source, target)) {
            setError(error, Error::make(ErrorDomain, FileWriteUnknownError,
                                        localizedString(QStringLiteral("A promised file could not be received.")),
                                        source));
            continue;
        }
        // A copied link resolves to its target here, so one that points outside the folder is left
        // out of the names.
        if (isInside(destinationFolder, target))
            names.append(unique);
    }
    // The isNull test keeps the more precise error of a failed copy from being replaced by this
    // general one.
    if (names.isEmpty() && error && error->isNull())
        setError(error, Error::make(ErrorDomain, FileReadNoSuchFileError,
                                    localizedString(QStringLiteral("No promised file arrived."))));
    return names;
}

} // namespace platform
